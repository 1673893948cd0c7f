#pragma once

#include <QWidget>

#include <functional>

namespace bw::ui {

// A Material slider over a range of doubles, continuous or in `divisions` equal steps. While the
// thumb is held, a value label shows above it (the formatter's text; by default the value with no
// decimals). Arrow keys move it by one step (a hundredth of the range when continuous).
// valueChanged is emitted for every change of the value, by the user or by setValue/setRange.
//
// Style sheet names: objectName "bwSlider".
class Slider : public QWidget {
    Q_OBJECT
public:
    explicit Slider(QWidget *parent = nullptr);

    // A value outside the new range is brought inside it (and snapped to the divisions).
    void setRange(double minimum, double maximum, int divisions = 0);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    int divisions() const { return m_divisions; }

    double value() const { return m_value; }
    void setValue(double value);

    void setLabelFormatter(std::function<QString(double)> formatter);
    QString valueLabel() const;
    bool isDragging() const { return m_dragging; }

    QSize sizeHint() const override { return {240, 56}; }
    QSize minimumSizeHint() const override { return {80, 56}; }

signals:
    void valueChanged(double value);
    void dragStarted();
    void dragEnded(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double snapped(double value) const;
    double valueAt(qreal x) const;
    qreal xOf(double value) const;
    void change(double value);

    double m_min = 0;
    double m_max = 1;
    int m_divisions = 0;
    double m_value = 0;
    bool m_dragging = false;
    std::function<QString(double)> m_formatter;
};

} // namespace bw::ui
