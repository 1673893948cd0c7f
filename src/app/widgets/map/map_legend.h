#pragma once

#include "ui/card.h"

#include <QColor>
#include <QList>
#include <QString>

namespace bw::ui {
class PlainLabel;
}

// One row of the legend: an icon in its colour, the label, and the count in a pill of the colour.
class LegendItem : public QWidget {
    Q_OBJECT
public:
    LegendItem(const QString &iconName, const QColor &color, const QString &label, int count, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    int count() const { return m_count; }
    QColor color() const { return m_color; }
    void setCount(int count);

protected:
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

private:
    QString m_icon;
    QColor m_color;
    QString m_label;
    int m_count;
};

// The card over the map that counts the team members with a position and the SAR markers by type.
// Its labels are English in every language. Stateless: the map tab sets new counts.
class MapLegend : public bw::ui::Card {
    Q_OBJECT
public:
    MapLegend(int teamCount, int foundPersonCount, int fireCount, int stagingAreaCount, int objectCount,
              QWidget *parent = nullptr);
    void setCounts(int teamCount, int foundPersonCount, int fireCount, int stagingAreaCount, int objectCount);
    // Team, Found, Fire, Staging, Object.
    const QList<LegendItem *> &items() const { return m_items; }

private:
    QList<LegendItem *> m_items;
};
