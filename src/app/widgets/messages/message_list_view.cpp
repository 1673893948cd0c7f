/*
 * Shows the message list anchored to its newest end and turns mouse input into taps, long presses,
 * retries and refresh requests. Around a model rebuild it notes which card sits at the top, lays
 * out once and scrolls that card back to its place, or stays at the bottom if it was there. A
 * short list is pushed down by a larger top margin. Offsets are pixels measured from the bottom
 * end, the reverse of the scroll bar's value.
 */
#include "widgets/messages/message_list_view.h"

#include "ui/motion.h"
#include "widgets/messages/message_bubble_delegate.h"
#include "widgets/messages/message_list_model.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {
constexpr int tapSlop = 8;
} // namespace

PullToRefresh::PullToRefresh(QWidget *target, std::function<bool()> atTop, std::function<void()> onRefresh)
    : QObject(target), m_atTop(std::move(atTop)), m_onRefresh(std::move(onRefresh))
{
    // The target is also the parent, so it deletes this object and the caller need not keep a
    // pointer.
    target->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        // Upward steps add up while the list is at its top; a step down, or one taken elsewhere in
        // the list, starts the count again.
        if (dy > 0 && m_atTop()) {
            m_wheel += dy;
            if (m_wheel >= wheelPull) {
                m_wheel = 0;
                m_onRefresh();
            }
        } else {
            m_wheel = 0;
        }
        break;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_atTop())
            m_dragStartY = static_cast<QMouseEvent *>(event)->position().y();
        break;
    case QEvent::MouseMove:
        if (m_dragStartY && static_cast<QMouseEvent *>(event)->position().y() - *m_dragStartY >= dragPull) {
            // Cleared before the call, so one drag asks for one refresh however far it goes on.
            m_dragStartY.reset();
            m_onRefresh();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragStartY.reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

MessageListView::MessageListView(QWidget *parent) : QListView(parent), m_delegate(new MessageBubbleDelegate(this))
{
    setObjectName(QStringLiteral("messageList"));
    setItemDelegate(m_delegate);
    // The offset and anchor arithmetic below relies on scroll bar values being pixels.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setMouseTracking(false);
    // The list's top inset; the bottom one is the space below the newest card.
    setViewportMargins(0, m_topMargin, 0, 0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_scroll.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });
    new PullToRefresh(
        viewport(), [this] { return verticalScrollBar()->value() <= verticalScrollBar()->minimum(); },
        [this] { emit refreshRequested(); });
}

MessageListView::~MessageListView() = default;

void MessageListView::setMessageModel(MessageListModel *model)
{
    m_model = model;
    setModel(model);
    // One layout per rebuild, after all its row changes: the view keeps its place across them.
    connect(model, &MessageListModel::rebuildStarted, this, [this] {
        // The anchor must be taken before the first row change, while rows and their positions
        // still belong together.
        m_rebuilding = true;
        captureAnchor();
    });
    connect(model, &MessageListModel::rebuildFinished, this, [this] {
        m_rebuilding = false;
        restoreAnchor();
    });
    // A change outside a rebuild (the highlight) may change nothing but the paint.
    connect(model, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_rebuilding)
            viewport()->update();
    });
}

void MessageListView::initViewItemOption(QStyleOptionViewItem *option) const
{
    QListView::initViewItemOption(option);
    // Rows are as wide as the view; the delegate measures their heights at that width.
    option->rect = QRect(0, 0, viewport()->width(), 0);
}

int MessageListView::scrollOffset() const { return verticalScrollBar()->maximum() - verticalScrollBar()->value(); }

int MessageListView::offsetOfRow(int row) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return 0;
    const QRect rect = visualRect(m_model->index(row));
    // visualRect is relative to the viewport, so the scroll value is added. With a viewport of
    // 400, a maximum of 600, a value of 100 and rect.bottom() at 299, the row ends at 400 of 1000
    // and the offset is 600; scrolling there puts its lower edge at the viewport's.
    const int bottomInContent = rect.bottom() + 1 + verticalScrollBar()->value();
    const int contentHeight = verticalScrollBar()->maximum() + viewport()->height();
    return std::max(0, contentHeight - bottomInContent);
}

void MessageListView::animateToOffset(int offset)
{
    QScrollBar *bar = verticalScrollBar();
    // With a maximum of 600, an offset of 80 becomes the value 520.
    const int target = std::clamp(bar->maximum() - offset, bar->minimum(), bar->maximum());
    m_scroll.stop();
    if (!bw::ui::animationsEnabled()) {
        bar->setValue(target);
        return;
    }
    m_scroll.setStartValue(bar->value());
    m_scroll.setEndValue(target);
    m_scroll.setDuration(scrollAnimationMs);
    m_scroll.start();
}

void MessageListView::captureAnchor()
{
    if (m_anchorTaken)
        return;
    m_anchorTaken = true;
    QScrollBar *bar = verticalScrollBar();
    // Two pixels short of the end still count as being at the bottom.
    m_anchorAtBottom = bar->value() >= bar->maximum() - 2;
    m_anchorId.clear();
    if (m_anchorAtBottom || !m_model)
        return;
    const QModelIndex top = indexAt(QPoint(viewport()->width() / 2, 0));
    if (!top.isValid())
        return;
    m_anchorId = m_model->card(top.row()).message.id;
    m_anchorTop = visualRect(top).top();
}

void MessageListView::restoreAnchor()
{
    if (!m_anchorTaken)
        return;
    m_anchorTaken = false;
    // A running animation would overwrite the restored position. The layout comes before
    // alignToBottom, which reads the content's size, and both come before the scroll bar's range
    // is used.
    m_scroll.stop();
    doItemsLayout();
    alignToBottom();
    QScrollBar *bar = verticalScrollBar();
    if (m_anchorAtBottom) {
        bar->setValue(bar->maximum());
        return;
    }
    const int row = m_model && !m_anchorId.isEmpty() ? m_model->rowOf(m_anchorId) : -1;
    if (row < 0)
        return;
    // If the card's top was at -10 and is now at 40, the bar moves on by 50 and the card is back
    // at -10.
    bar->setValue(bar->value() + visualRect(m_model->index(row)).top() - m_anchorTop);
}

void MessageListView::alignToBottom()
{
    // Few messages sit at the bottom edge, the newest last, as in a list that grows upwards.
    const int available = height() - 2 * frameWidth();
    // Measured from the whole widget, because the viewport's height already depends on this
    // margin. With 600 available and 200 of content, the margin is 400.
    const int top = std::max(MessageBubbleDelegate::listInset, available - contentsSize().height());
    if (top == m_topMargin)
        return;
    // Stored first: changing the margins resizes the viewport, which can lead through resizeEvent
    // back here, and the comparison above then ends the recursion.
    m_topMargin = top;
    setViewportMargins(0, top, 0, 0);
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    // Like the list it stands for, the view keeps its distance from the bottom end when its
    // height changes (the composer growing, the window resized).
    const int offset = scrollOffset();
    // The offset was read before this call because the new layout changes the maximum: a value of
    // 520 out of 600 becomes 570 out of 650.
    QListView::resizeEvent(event);
    doItemsLayout();
    alignToBottom();
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(std::clamp(bar->maximum() - offset, bar->minimum(), bar->maximum()));
}

void MessageListView::mousePressEvent(QMouseEvent *event)
{
    m_longPress.cancel();
    m_longPressed = false;
    m_pressRow = -1;
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            m_pressRow = index.row();
            m_pressPos = event->position().toPoint();
            m_longPress.start(longPressMs, [this] {
                if (m_pressRow < 0)
                    return;
                // Tells the release that follows not to count as a tap as well.
                m_longPressed = true;
                emit longPressed(m_pressRow);
            });
        }
    }
    event->accept();
}

void MessageListView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressRow >= 0 && (event->position().toPoint() - m_pressPos).manhattanLength() > tapSlop) {
        // Moving by (5, 3) is within the limit of 8, (5, 4) is not. The press is then given up for
        // good, even if the pointer comes back.
        m_longPress.cancel();
        m_pressRow = -1;
    }
    event->accept();
}

void MessageListView::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress.cancel();
    const int row = m_pressRow;
    m_pressRow = -1;
    if (m_longPressed || row < 0 || !m_model || event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.row() != row)
        return;
    const QRectF retry = m_delegate->retryChipRect(m_model->card(row), visualRect(index));
    // The chip's touch area is 4 pixels wider on the left and right and 6 taller above and below
    // than what is drawn.
    if (retry.adjusted(-4, -6, 4, 6).contains(event->position()))
        emit retryPressed(row);
    else
        emit tapped(row);
    event->accept();
}

// Qt sends this in place of the second press, so without it the second of two quick taps would be
// lost.
void MessageListView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

void MessageListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // A right click stands in for a long press; its release is no tap, since mousePressEvent
    // records a row for the left button only.
    if (index.isValid())
        emit longPressed(index.row());
    event->accept();
}
