/*
 * Shows short messages as a bar at the bottom of an overlay host. showBar dismisses the bar the
 * host still has and creates a new one as the host's child; the constructor fills it, shows it,
 * places it and starts its timer. The timer, the action button and hideCurrent all end in
 * dismiss(), which hides the bar at once and deletes it later. Meanwhile the bar filters the
 * host's events to follow its size, and keepClear can make room for it in a scroll area until
 * dismissed is emitted.
 */
#include "ui/transient_bar.h"

#include "ui/button.h"
#include "ui/colors.h"
#include "ui/navigator.h"
#include "ui/overlay.h"
#include "ui/scaffold.h"
#include "ui/typography.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace bw::ui {

namespace {

// The gap beside and below the bar, and in keepClear also the gap above it.
constexpr int kMargin = 12;
constexpr int kMaxWidth = 640;

struct KindNames {
    const char *kind;
    const char *colour; // the application style sheet's name of the bar
};

KindNames namesOf(BarKind kind)
{
    switch (kind) {
    case BarKind::neutral:
        return {"neutral", "default"};
    case BarKind::error:
        return {"error", "red"};
    case BarKind::success:
        return {"success", "green"};
    case BarKind::warning:
        return {"warning", "orange"};
    case BarKind::info:
        return {"info", "blue"};
    }
    return {"neutral", "default"};
}

// Null when the host is not a Navigator, has no page or the page holds no Scaffold; callers must
// check.
Scaffold *currentScaffold(QWidget *host)
{
    auto *navigator = qobject_cast<Navigator *>(host);
    QWidget *page = navigator ? navigator->currentPage() : nullptr;
    if (!page)
        return nullptr;
    auto *scaffold = qobject_cast<Scaffold *>(page);
    return scaffold ? scaffold : page->findChild<Scaffold *>();
}

// How far above the host's bottom edge the bar sits: over the current page's bottom bar.
int bottomInset(QWidget *host)
{
    Scaffold *scaffold = currentScaffold(host);
    QWidget *bar = scaffold ? scaffold->bottomBar() : nullptr;
    if (!bar || !bar->isVisible())
        return 0;
    // In a host 800 high, a bottom bar whose top is at 744 gives an inset of 56.
    const int top = bar->mapTo(host, QPoint(0, 0)).y();
    return std::max(0, host->height() - top);
}

} // namespace

TransientBar::TransientBar(QWidget *host, const QString &text, BarKind kind, qint64 durationMs,
                           std::optional<BarAction> action)
    : Surface(host), m_host(host), m_kind(kind), m_durationMs(durationMs)
{
    // A getter rather than a colour, so that the neutral kind, which uses the scheme, follows a
    // theme change.
    setFill([kind] { return backgroundColor(kind); });
    setCornerRadius(4);
    setElevation(2);
    setObjectName(QStringLiteral("bwTransientBar"));
    setProperty("bwKind", QString::fromLatin1(namesOf(kind).kind));
    setProperty("transientBar", QString::fromLatin1(namesOf(kind).colour));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    m_label = makeLabel(text, TextStyle::bodyMedium, this, false, true);
    m_label->setObjectName(QStringLiteral("bwTransientBarText"));
    m_label->setTextColor(textColor(kind));
    m_label->setMinimumHeight(36);
    m_label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    layout->addWidget(m_label, 1);
    if (action) {
        auto *button = new Button(action->text, Button::Variant::text, this);
        button->setObjectName(QStringLiteral("bwTransientBarAction"));
        button->setColor(kind == BarKind::neutral ? scheme().inversePrimary : textColor(kind));
        // The bar goes first, so the callback can show another one. Calling onPressed after
        // dismiss() works because the deletion is only posted, and the button with this closure is
        // still there.
        connect(button, &QAbstractButton::clicked, this, [this, onPressed = action->onPressed] {
            dismiss();
            if (onPressed)
                onPressed();
        });
        layout->addWidget(button, 0, Qt::AlignVCenter);
        m_actionButton = button;
    }
    host->installEventFilter(this);
    // A child added to a host already on screen stays hidden until shown. Placing comes last, as
    // it measures the finished layout.
    show();
    raise();
    place();
    // With a duration of 0 or less no timer runs, and the bar stays until something dismisses it.
    if (durationMs > 0)
        m_timer.start(durationMs, [this] { dismiss(); });
}

// Null when the context has no host. The bar deletes itself after its dismissal, so a caller must
// not keep the plain pointer beyond that.
TransientBar *showBar(QWidget *context, const QString &text, BarKind kind, qint64 durationMs,
                      std::optional<BarAction> action)
{
    QWidget *host = Overlay::hostFor(context);
    if (!host)
        return nullptr;
    TransientBar::hideCurrent(host);
    return new TransientBar(host, text, kind, durationMs, std::move(action));
}

TransientBar *TransientBar::current(const QWidget *context)
{
    const QWidget *host = Overlay::hostFor(context);
    if (!host)
        return nullptr;
    for (QObject *child : host->children()) {
        auto *bar = qobject_cast<TransientBar *>(child);
        // A dismissed bar remains a child until its posted deletion runs. Skipping it here is also
        // what lets the loop in hideCurrent end.
        if (bar && !bar->m_dismissed)
            return bar;
    }
    return nullptr;
}

void TransientBar::hideCurrent(const QWidget *context)
{
    while (TransientBar *bar = current(context))
        bar->dismiss();
}

QColor TransientBar::backgroundColor(BarKind kind)
{
    switch (kind) {
    case BarKind::error:
        return material::red(700);
    case BarKind::success:
        return material::green(800);
    case BarKind::warning:
        return material::orange(700);
    case BarKind::info:
        return material::blue(800);
    case BarKind::neutral:
        break;
    }
    return scheme().inverseSurface;
}

QColor TransientBar::textColor(BarKind kind)
{
    if (kind == BarKind::neutral)
        return scheme().onInverseSurface;
    // White on this orange is hard to read outdoors.
    return kind == BarKind::warning ? QColor(Qt::black) : QColor(Qt::white);
}

QString TransientBar::text() const { return m_label->text(); }

void TransientBar::dismiss()
{
    if (m_dismissed)
        return;
    // Set before anything else, so that a second call, even from a slot of dismissed, returns at
    // once and current() no longer finds this bar.
    m_dismissed = true;
    m_timer.cancel();
    hide();
    if (Scaffold *scaffold = currentScaffold(m_host))
        scaffold->placeFloatingActionButton();
    emit dismissed();
    // Deferred because the caller may be the bar's own timer or button, whose code is still
    // running.
    deleteLater();
}

void TransientBar::place()
{
    if (!m_host)
        return;
    // In a host 1000 by 800 without a bottom bar, the width is 640 and x is 180; a height of 48
    // puts y at 740. The width is settled first because the text wraps and the height depends on
    // it.
    const int w = std::min(m_host->width() - 2 * kMargin, kMaxWidth);
    const int h = layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : sizeHint().height();
    const int x = (m_host->width() - w) / 2;
    const int y = m_host->height() - bottomInset(m_host) - kMargin - h;
    setGeometry(x, y, std::max(0, w), h);
    // The page's floating button moves up out of the bar's way.
    if (Scaffold *scaffold = currentScaffold(m_host))
        scaffold->placeFloatingActionButton();
}

// Keeps a widget inside a scroll area from being hidden by the bar: adds bottom margin to the
// content, then scrolls down if the widget is still covered. Does nothing without a scroll area
// around the widget or while the bar is hidden.
void TransientBar::keepClear(QWidget *widget)
{
    QScrollArea *scroll = nullptr;
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!scroll || !scroll->widget() || !isVisible())
        return;
    QWidget *viewport = scroll->viewport();
    const int barTop = viewport->mapFromGlobal(mapToGlobal(QPoint(0, 0))).y();
    // In a viewport 700 high with the bar's top at 640, 72 is covered, the gap included. Zero or
    // less means the bar lies below the viewport.
    const int covered = viewport->height() - barTop + kMargin;
    if (covered <= 0)
        return;
    // The room is kept on the content as a property, so that bars shown one after another
    // never stack theirs.
    QPointer<QWidget> content = scroll->widget();
    const char *const roomProperty = "bwBarRoom";
    const auto setRoom = [content, roomProperty](int room) {
        if (!content)
            return;
        QMargins margins = content->contentsMargins();
        // Takes out the room given earlier before adding the new one: a margin of 16 becomes 88
        // with room 72, then 76 with room 60, and 16 again with room 0.
        margins.setBottom(margins.bottom() - content->property(roomProperty).toInt() + room);
        content->setContentsMargins(margins);
        content->setProperty(roomProperty, room);
    };
    setRoom(covered);
    // With the content as context, the connection ends when the content is destroyed.
    connect(this, &TransientBar::dismissed, content, [setRoom] { setRoom(0); });
    // The content has grown once its layout has run, on the next turn.
    QPointer<QScrollArea> area(scroll);
    QPointer<QWidget> target(widget);
    QTimer::singleShot(0, scroll, [area, target, content, covered] {
        if (!area || !target || !content)
            return;
        // The content's new height reaches the scroll range through posted layout requests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int bottom = target->mapTo(content, QPoint(0, target->height())).y();
        // At scroll value 200, viewport height 700 and 72 covered, the view is clear down to 828;
        // a widget ending at 880 moves the value to 252.
        const int visibleBottom = area->verticalScrollBar()->value() + area->viewport()->height() - covered;
        if (bottom > visibleBottom)
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + bottom - visibleBottom);
    });
}

bool TransientBar::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and goes on to the host.
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    return Surface::eventFilter(watched, event);
}

} // namespace bw::ui
