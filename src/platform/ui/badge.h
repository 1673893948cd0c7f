#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

namespace bw::ui {

// The count badge: nothing for 0 (or less), the number for 1 to 99, "99+" from 100.
QString badgeText(int count);

// Paints the badge (a red circle, or pill for "99+", with the count in white bold) centred on
// `anchor`, normally an icon's top right corner; nothing for a count of 0.
void paintBadge(QPainter &painter, const QPointF &anchor, int count);

// A badge as a widget: hidden while the count is 0.
//
// Style sheet names: objectName "bwBadge"; property "bwCount" holds the count.
class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    QString text() const { return badgeText(m_count); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

} // namespace bw::ui
