#pragma once

#include "ui/button.h"

#include <QColor>
#include <QList>
#include <QMenu>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace bw::ui {

struct MenuEntry {
    QVariant value;
    QString text;
    QString iconName;
    // The entry in force: its icon in the primary colour and its text bold.
    bool selected = false;
    bool enabled = true;
    // Icon colour (and text colour when valid); invalid = the scheme's.
    QColor color;
    bool separatorBefore = false;
};

// A popup menu of plain-text entries under (or beside) an anchor widget. The chosen entry's value
// arrives after the menu has closed, on the event loop (nullopt when it was dismissed), so the
// action runs with the menu already gone.
//
// The menu is a raised panel with rounded corners and a shadow; entry icons sit inside its
// padding. Its shape (margin for the shadow, corner radius, padding) is the kit's own, set on the
// menu itself; colours and the hovered row come from the application style sheet's QMenu rules.
//
// Style sheet names: the menu "bwPopupMenu" (a QMenu).
class PopupMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int shadowMargin = 8;
    static constexpr int cornerRadius = 8;

    static PopupMenu *open(QWidget *anchor, const QList<MenuEntry> &entries,
                           std::function<void(std::optional<QVariant>)> onClosed);
    static QCoro::Task<std::optional<QVariant>> choose(QWidget *anchor, QList<MenuEntry> entries);

    // The panel inside the shadow's margin.
    QRect panelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit PopupMenu(QWidget *parent);
};

// An icon button that opens a popup menu of its entries and emits chosen() with the value of the
// entry picked (the app bar's three-dot menu, the packet log's filter and export menus).
//
// Style sheet names: objectName "bwMenuButton".
class MenuButton : public IconButton {
    Q_OBJECT
public:
    explicit MenuButton(const QString &iconName = QStringLiteral("more_vert"), const QString &toolTip = {},
                        QWidget *parent = nullptr);
    void setEntries(const QList<MenuEntry> &entries);
    const QList<MenuEntry> &entries() const { return m_entries; }
    // The menu while it is open.
    PopupMenu *openMenu() const { return m_menu; }

signals:
    void chosen(const QVariant &value);

private:
    QList<MenuEntry> m_entries;
    QPointer<PopupMenu> m_menu;
};

} // namespace bw::ui
