#pragma once

#include <QScrollArea>
#include <QWidget>

namespace bw::ui {

// The widget inside the kit's scroll areas (dialog content, scrolling sheets). A scroll area
// reserves at least its widget's minimum size, and a column of wrapped labels has a minimum
// height measured at its narrowest width, far more than it needs at the real width: the rows
// would be spread apart and a scroll bar shown for nothing. This body leaves its height to
// heightForWidth.
class ScrollBody : public QWidget {
    Q_OBJECT
public:
    explicit ScrollBody(QWidget *parent = nullptr) : QWidget(parent) {}
    QSize minimumSizeHint() const override { return {QWidget::minimumSizeHint().width(), 0}; }
};

// A frameless, transparent scroll area holding `body` (vertical scrolling only).
QScrollArea *makeScrollArea(QWidget *body, QWidget *parent, const QString &objectName);

} // namespace bw::ui
