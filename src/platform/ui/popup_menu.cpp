/*
 * Builds a self-deleting menu from a list of entries and reports the choice after it has closed. A
 * triggered action stores its value in a shared optional, hiding the menu fires the result sink,
 * and the sink's later callback reads that optional, so the order of hiding and triggering doesn't
 * matter. choose() wraps the same path in a coroutine, and MenuButton turns it into a signal.
 */
#include "ui/popup_menu.h"

#include "ui/colors.h"
#include "ui/completion.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "scheme/hct.h"
#include "ui/typography.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <memory>

namespace bw::ui {

PopupMenu::PopupMenu(QWidget *parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("bwPopupMenu"));
    // The menu deletes itself once closed, so a pointer kept from open() should be a guarded one,
    // as in MenuButton.
    setAttribute(Qt::WA_DeleteOnClose);
    // The rounded corners and the shadow show the page through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setFont(textFont(TextStyle::bodyLarge));
    const ColorScheme &s = scheme();
    // A panel hardly lighter than the page (the field themes' dark containers) shows no shadow
    // either: a thin line marks its edge.
    const bool faint = std::abs(lstarOf(s.surfaceContainer) - lstarOf(s.surface)) < 3.0;
    // The lightness gap decides: a gap of 2 draws the line, a gap of 3 or more draws none.
    const QString border = faint ? QStringLiteral("1px solid ") + s.outlineVariant.name() : QStringLiteral("none");
    setStyleSheet(QStringLiteral("QMenu#bwPopupMenu { background-color: %1; color: %2; border: %3;"
                                 " border-radius: %4px; margin: %5px; padding: 8px 0; }"
                                 "QMenu#bwPopupMenu::item { padding: 10px 24px 10px 28px; border-radius: 0; }"
                                 "QMenu#bwPopupMenu::icon { left: 12px; width: 24px; height: 24px; }")
                      .arg(s.surfaceContainer.name(), s.onSurface.name(), border)
                      .arg(cornerRadius)
                      .arg(shadowMargin));
}

QRect PopupMenu::panelRect() const
{
    return rect().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void PopupMenu::paintEvent(QPaintEvent *event)
{
    {
        // The inner scope ends this painter before QMenu::paintEvent() starts its own, as a widget
        // can have only one active painter. The shadow goes first so that the panel covers its
        // middle.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintShadow(painter, QRectF(panelRect()), cornerRadius, 2);
    }
    QMenu::paintEvent(event);
}

PopupMenu *PopupMenu::open(QWidget *anchor, const QList<MenuEntry> &entries,
                           std::function<void(std::optional<QVariant>)> onClosed)
{
    auto *menu = new PopupMenu(anchor ? anchor->window() : nullptr);
    // Shared by the action handlers and the sink callback. It stays empty when nothing is
    // triggered, which differs from an entry whose value is an invalid QVariant.
    auto chosen = std::make_shared<std::optional<QVariant>>();
    for (const MenuEntry &entry : entries) {
        if (entry.separatorBefore)
            menu->addSeparator();
        // A menu reads "&" as a mnemonic; the entry's text is shown as it is.
        QString shown = entry.text;
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = menu->addAction(shown);
        if (!entry.iconName.isEmpty()) {
            const QColor color = entry.selected ? scheme().primary : entry.color;
            action->setIcon(bw::ui::icon(entry.iconName, color, 24));
        }
        if (entry.selected) {
            QFont f = menu->font();
            f.setWeight(QFont::Bold);
            action->setFont(f);
        }
        action->setEnabled(entry.enabled);
        // Copied because the handler runs after open() has returned, when the caller's list may be
        // gone.
        const QVariant value = entry.value;
        connect(action, &QAction::triggered, menu, [chosen, value] { *chosen = value; });
    }
    // QMenu hides before it triggers the action; the sink's callback runs later on the event loop,
    // when both have happened. A menu destroyed while open answers nothing.
    ResultSink *sink = ResultSink::of(menu);
    // The sink's own value is ignored; it only marks the moment to read the choice.
    sink->addCallback([chosen, onClosed = std::move(onClosed)](const QVariant &) {
        if (onClosed)
            onClosed(*chosen);
    });
    connect(menu, &QMenu::aboutToHide, sink, [sink] { sink->deliver(QVariant()); });
    QPoint at;
    if (anchor) {
        // For an anchor 40 by 40 and a menu 216 wide, the menu starts at x = 40 - 216 + 8 = -168
        // and y = 40 - 8 = 32, which puts the panel's right and top edges at 40.
        const QSize size = menu->sizeHint();
        // The panel, not its shadow's margin, lines up with the anchor's right and bottom edges.
        at = anchor->mapToGlobal(QPoint(anchor->width() - size.width() + shadowMargin, anchor->height() - shadowMargin));
        if (QScreen *screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // The inner max keeps the upper limit from falling below the lower one when the menu
            // is wider than the screen; std::clamp requires that order.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
            // A menu that would run past the bottom opens above the anchor instead, but starts no
            // higher than the top of the available area.
            if (at.y() + size.height() > area.bottom())
                at.setY(std::max(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - size.height()));
        }
    }
    menu->popup(at);
    return menu;
}

QCoro::Task<std::optional<QVariant>> PopupMenu::choose(QWidget *anchor, QList<MenuEntry> entries)
{
    bw::Completion<std::optional<QVariant>> done;
    open(anchor, entries, done.resolver());
    co_return co_await done;
}

MenuButton::MenuButton(const QString &iconName, const QString &toolTip, QWidget *parent)
    : IconButton(iconName, toolTip, parent)
{
    setObjectName(QStringLiteral("bwMenuButton"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The guarded pointer clears when the menu is deleted; until then another click opens
        // nothing.
        if (m_menu)
            return;
        QPointer<MenuButton> self(this);
        m_menu = PopupMenu::open(this, m_entries, [self](const std::optional<QVariant> &value) {
            // The button may be destroyed before the callback runs, and a dismissed menu emits
            // nothing.
            if (self && value)
                emit self->chosen(*value);
        });
    });
}

// Takes effect at the next opening; a menu already open keeps the entries it was built from.
void MenuButton::setEntries(const QList<MenuEntry> &entries) { m_entries = entries; }

} // namespace bw::ui
