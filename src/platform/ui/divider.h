#pragma once

#include <QFrame>

namespace bw::ui {

// A 1-pixel line in the scheme's outlineVariant colour, horizontal by default, with optional
// indents.
//
// Style sheet names: objectName "bwDivider"; a horizontal one has property "divider" = true (the
// application style sheet's divider rule, which then draws it without the indents).
class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(QWidget *parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);
    void setIndents(int start, int end);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::Orientation m_orientation;
    int m_start = 0;
    int m_end = 0;
};

} // namespace bw::ui
