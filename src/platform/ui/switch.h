#pragma once

#include <QAbstractButton>

namespace bw::ui {

// An on/off toggle (52 by 32): the track in the primary colour with the thumb to the right while
// on, an outlined track with a small thumb to the left while off. Space or a click toggles it.
//
// Style sheet names: objectName "bwSwitch"; the on state is :checked.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
};

} // namespace bw::ui
