#pragma once

#include "ui/typography.h"

#include <QColor>
#include <QWidget>

namespace bw::ui {
class IconView;
class PlainLabel;
} // namespace bw::ui

// A value under its icon with its label beneath: the compass header's heading, elevation and
// accuracy, and the detail card's distance, bearing and direction.
class CompassValueCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bw::ui::TextStyle valueStyle;
        bw::ui::TextStyle labelStyle;
        QColor color;            // the icon's; invalid: the theme's primary colour
        bool colourValue = false; // the value in the same colour
    };

    CompassValueCard(const QString &iconName, const QString &label, Look look, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    QString label() const;

private:
    bw::ui::PlainLabel *m_value;
    bw::ui::PlainLabel *m_label;
};
