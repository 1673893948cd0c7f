#pragma once

#include "widgets/messages/message_card.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>


// Paints every row of the message list: the message card (`_MessageBubble`: header, content,
// delivery status and the Retry chip) or the one-line system card (`_SystemMessageBubble`). Heights
// are measured once per look and width. All text is laid out as plain text, wrapped (long words
// broken anywhere) or cut with an ellipsis, never drawn past the card.
class MessageBubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int listInset = 8;

    explicit MessageBubbleDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the Retry chip of `card` lies in a row at `itemRect`; empty when the card has none.
    QRectF retryChipRect(const MessageCard &card, const QRect &itemRect) const;
    // The height of `card`'s row at `width`.
    int rowHeight(const MessageCard &card, int width) const;

    // Level icon and colour of a system card.
    static QString _getLevelIcon(const QString &level);
    static QColor _getLevelColor(const QString &level);
    // SAR border colour of a marker type; the primary colour without a type.
    static QColor sarBorderColor(const std::optional<SarMarkerType> &type);
    static QColor sarFillColor(const std::optional<SarMarkerType> &type, bool dark);
    // Icon and colour of a delivery state.
    static QString statusIcon(MessageDeliveryStatus status);
    static QColor statusColor(MessageDeliveryStatus status);

private:
    struct Layout;
    Layout layout(const MessageCard &card, int width) const;
    void paintMessageCard(QPainter &painter, const QRect &item, const MessageCard &card, bool highlighted) const;
    void paintSystemCard(QPainter &painter, const QRect &item, const MessageCard &card) const;

    // The drawing preview of a card, painted by the drawing tools' own preview widget once per
    // look of the drawing and kept.
    QPixmap drawingPreview(const MessageCard &card, qreal devicePixelRatio) const;
    mutable QHash<QString, QPixmap> m_previews;
    struct Measured {
        int width = 0;
        int height = 0;
    };
    mutable QHash<quint64, Measured> m_heights; // revision -> the last measure
};
