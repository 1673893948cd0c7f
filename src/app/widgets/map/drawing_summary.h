#pragma once

#include "models/map_drawing.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

class AppLocalizations;
class QHBoxLayout;

// "Line" for a line, "Rectangle" for anything else.
QString drawingKindName(const AppLocalizations &l10n, const MapDrawing &drawing);
// The plural suffix of the drawing texts: "s" for more than one, nothing otherwise.
QString drawingPluralSuffix(int count);

// The header row of the drawing sheets: an icon in the primary colour and a bold title.
QHBoxLayout *drawingSheetHeader(const QString &iconName, const QString &title, QWidget *parent);

// A filled circle in a drawing's colour with a thin dark outline.
class ColorDot : public QWidget {
    Q_OBJECT
public:
    explicit ColorDot(QRgb color, int diameter = 12, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_diameter;
};

// One drawing at a glance, in a light grey rounded frame: its minimap preview, its kind in bold
// and, below, its colour dot and colour name. The drawing menu adds the shared mark and buttons at
// the right (trailingLayout()); the delete confirmation shows it as it is.
class DrawingSummaryCard : public QFrame {
    Q_OBJECT
public:
    DrawingSummaryCard(const MapDrawing &drawing, const AppLocalizations &l10n, QWidget *parent = nullptr);

    const MapDrawing &drawing() const { return m_drawing; }
    // The row under the kind name, after the colour name.
    QHBoxLayout *detailsRow() const { return m_details; }
    // The right end of the card.
    QHBoxLayout *trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MapDrawing m_drawing;
    QHBoxLayout *m_details = nullptr;
    QHBoxLayout *m_trailing = nullptr;
};
