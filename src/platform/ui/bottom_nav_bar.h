#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include "ui/surface.h"

class QStackedWidget;

namespace bw::ui {

// The tab bar at the bottom of the home screen: equal cells, each an icon (icon-font name) over a
// plain-text label, an indicator pill behind the selected tab's icon and a count badge on its icon
// (see badgeText). Selecting a tab with the mouse or the arrow keys emits currentChanged; a press
// on the tab already selected emits tabPressed only. linkTo() keeps a QStackedWidget on the same
// index.
//
// Style sheet names: objectName "bwBottomNavBar" with property "navigationBar" = true (painted with
// surfaceContainer and a faint shadow above unless a style-sheet rule targets it); property
// "bwCurrentIndex". The tabs are painted from the colour scheme.
class BottomNavBar : public Surface {
    Q_OBJECT
public:
    explicit BottomNavBar(QWidget *parent = nullptr);

    int addTab(const QString &iconName, const QString &label);
    int count() const { return static_cast<int>(m_tabs.size()); }
    void setTabLabel(int index, const QString &label);
    QString tabLabel(int index) const;
    void setBadgeCount(int index, int count);
    int badgeCount(int index) const;

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    void linkTo(QStackedWidget *stack);

    // The rectangle of a tab's cell (tests, tooltips).
    QRect tabRect(int index) const;

    QSize sizeHint() const override;

signals:
    void currentChanged(int index);
    void tabPressed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Tab {
        QString iconName;
        QString label;
        int badge = 0;
    };
    int tabAt(const QPoint &pos) const;

    QList<Tab> m_tabs;
    int m_current = -1;
    QPointer<QStackedWidget> m_stack;
};

} // namespace bw::ui
