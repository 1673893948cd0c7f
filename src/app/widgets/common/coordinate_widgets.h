#pragma once

#include "ui/typography.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace bw::ui {
class PlainLabel;
}

// What the coordinate formats share on screen: the font of coordinate texts, the copy action and
// the labelled row with a copy button of the contact details.

// The style's size in the "monospace" family at `weight` (500 medium, 600 semi-bold).
QFont coordinateFont(bw::ui::TextStyle style, int weight);

// Puts `value` on the clipboard and says so in a transient bar ("DMS copied to clipboard") for
// 2 s; when the clipboard does not take the text the bar says that instead, in red.
void copyCoordinateValue(QWidget *context, const QString &label, const QString &value);

// "Label:" for the 100-wide label column of the detail rows, in medium weight and wrapped; a word
// too long for the column (German "Berechtigungen") gets a font just small enough to show it whole.
bw::ui::PlainLabel *makeDetailLabel(const QString &label, QWidget *parent);

// "Label:" in a column 100 wide, the value filling the rest and a small copy button that runs the
// copy action with this label and value.
class DetailRowWithCopy : public QWidget {
    Q_OBJECT
public:
    DetailRowWithCopy(const QString &label, const QString &value, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    QWidget *copyButton() const { return m_copyButton; }

private:
    QString m_label;
    QString m_value;
    QWidget *m_copyButton;
};
