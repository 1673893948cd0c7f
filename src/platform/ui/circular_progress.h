#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace bw::ui {

// The circular progress indicator: an indeterminate spinner by default, or a determinate arc
// with setValue(0..1). Default 36 by 36 with a stroke of 4 (setDiameter(16), setStrokeWidth(2)
// for the small spinner inside a button). The arc is the scheme's primary colour unless setColor()
// is given one. It spins only while visible and while animations are on.
//
// Style sheet names: objectName "bwCircularProgress".
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgress(QWidget *parent = nullptr);

    void setDiameter(int diameter);
    void setStrokeWidth(qreal width);
    void setColor(const QColor &color);
    // nullopt: indeterminate.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    bool isSpinning() const { return m_animation.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    int m_diameter = 36;
    qreal m_stroke = 4;
    QColor m_color;
    std::optional<double> m_value;
    QVariantAnimation m_animation;
    double m_phase = 0.0;
};

} // namespace bw::ui
