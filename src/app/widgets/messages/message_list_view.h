#pragma once

#include "core/clock.h"

#include <QListView>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class MessageBubbleDelegate;
class MessageListModel;

// The pull gesture of a list at its top end, for a desktop: the mouse wheel turned on past the top,
// or the pointer dragged down from it, runs `onRefresh` once per pull.
class PullToRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int wheelPull = 240; // two notches of a wheel
    static constexpr int dragPull = 80;

    PullToRefresh(QWidget *target, std::function<bool()> atTop, std::function<void()> onRefresh);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool()> m_atTop;
    std::function<void()> m_onRefresh;
    int m_wheel = 0;
    std::optional<qreal> m_dragStartY;
};

// The message list: one delegate paints every row of a MessageListModel (oldest at the top,
// newest at the bottom edge). It keeps its place while rows come and go: at the bottom it stays
// at the bottom, otherwise the row at the top of the view stays where it is, so a message arriving
// while the user reads older ones never moves what they read. A tap, a long press (or a right
// click), a tap on a Retry chip and the pull gesture are reported by row.
class MessageListView : public QListView {
    Q_OBJECT
public:
    static constexpr qint64 longPressMs = 500;
    static constexpr int scrollAnimationMs = 500;

    explicit MessageListView(QWidget *parent = nullptr);
    ~MessageListView() override;

    void setMessageModel(MessageListModel *model);
    MessageListModel *messageModel() const { return m_model; }
    MessageBubbleDelegate *bubbleDelegate() const { return m_delegate; }

    // Distance of the view from its bottom end (0 shows the newest message).
    int scrollOffset() const;
    // Moves to that distance from the bottom end, over 500 ms with an ease-in-out curve unless
    // animations are off.
    void animateToOffset(int offset);
    // The distance from the bottom end at which `row`'s bottom edge meets the bottom of the view.
    int offsetOfRow(int row) const;

signals:
    void tapped(int row);
    void longPressed(int row);
    void retryPressed(int row);
    void refreshRequested();

protected:
    void initViewItemOption(QStyleOptionViewItem *option) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void captureAnchor();
    void alignToBottom();
    void restoreAnchor();

    MessageListModel *m_model = nullptr;
    MessageBubbleDelegate *m_delegate;
    QVariantAnimation m_scroll;
    bw::OneShotTimer m_longPress;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_longPressed = false;
    // Where the view stood before the model changed.
    bool m_anchorAtBottom = true;
    QString m_anchorId;
    int m_anchorTop = 0;
    bool m_anchorTaken = false;
    bool m_rebuilding = false;
    int m_topMargin = 8;
};
