#pragma once

#include <QColor>
#include <QFrame>
#include <QPainterPath>

#include <functional>

namespace bw::ui {

// A painted container: a fill taken from the colour scheme at every paint (so it follows theme
// changes), optional rounded corners (all four, or the top two only) and an optional soft shadow.
// When a style-sheet rule targets the widget, the rule's background and border are drawn instead.
// Card, the sheet panel, the dialog card, the transient bar, the app bar and the scaffold are
// surfaces.
class Surface : public QFrame {
    Q_OBJECT
public:
    explicit Surface(QWidget *parent = nullptr);

    // The fill, asked for at each paint; a fixed colour is a getter that returns it.
    void setFill(std::function<QColor()> fill);
    void setFill(const QColor &color);
    void setCornerRadius(qreal radius, bool topOnly = false);
    // 0 (none) to 3.
    void setElevation(int elevation);

    qreal cornerRadius() const { return m_radius; }
    // The rounded shape the surface paints, in its own coordinates (inside the shadow's room).
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_fill;
    qreal m_radius = 0;
    bool m_topOnly = false;
    int m_elevation = 0;
};

} // namespace bw::ui
