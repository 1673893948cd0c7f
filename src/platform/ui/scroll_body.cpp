#include "ui/scroll_body.h"

namespace bw::ui {

QScrollArea *makeScrollArea(QWidget *body, QWidget *parent, const QString &objectName)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(body);
    // setWidget() turns the widget's background filling on; the panel behind paints it.
    body->setAutoFillBackground(false);
    return scroll;
}

} // namespace bw::ui
