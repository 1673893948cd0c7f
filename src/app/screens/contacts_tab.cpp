/*
 * Turns the contact lists of the provider into a scrolling column of section headers and cards,
 * and keeps it current. Change notices and a new own position all go through scheduleRebuild,
 * which queues one rebuild; rebuild empties the layout and lays it out again, reusing the card of
 * a contact by its public key. The pull gesture, the shortcut and the key press all end in
 * _handleRefresh, which awaits the radio and then the position. Both coroutines can outlive the
 * tab, so they look at a QPointer to it after a wait before touching a member.
 */
#include "screens/contacts_tab.h"

#include "core/dependency_scope.h"
#include "core/geo.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/app_provider.h"
#include "providers/contacts_provider.h"
#include "services/location_tracking_service.h"
#include "ui/circular_progress.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/icon_view.h"
#include "ui/scroll_body.h"
#include "ui/surface.h"
#include "ui/typography.h"
#include "widgets/contacts/contact_tile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

using namespace bw::ui;

namespace {

// The location service's own time limit: a position source that never answers (a desktop without
// one) must not leave the refresh indicator turning for ever; the old position then stays.
constexpr int kFixTimeLimitMs = CurrentPositionRequest{}.timeLimitMs;

// The space after a section: 32 high with a line in the middle.
QWidget *sectionDivider(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("sectionDivider"));
    box->setFixedHeight(32);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Divider(box), 0, Qt::AlignVCenter);
    return box;
}

// The widgets of one kind in the list, in the order shown.
template <class Widget>
QList<Widget *> shownInList(const QLayout *list)
{
    // Items without a widget, such as the stretch at the end, and widgets of another kind give
    // null from the cast and are left out.
    QList<Widget *> shown;
    for (int i = 0; i < list->count(); ++i) {
        if (auto *widget = qobject_cast<Widget *>(list->itemAt(i)->widget()))
            shown.append(widget);
    }
    return shown;
}

} // namespace

// Title and count are fixed for the life of the header: rebuild deletes the old headers and makes
// new ones instead of updating them.
ContactsSectionHeader::ContactsSectionHeader(const QString &title, int count, const QString &iconName, QWidget *parent)
    : QWidget(parent), m_title(title), m_count(count)
{
    setObjectName(QStringLiteral("contactsSectionHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 4);
    row->setSpacing(8);
    row->addWidget(new IconView(iconName, 20, scheme().onSurfaceVariant, this));
    row->addWidget(makeLabel(title, TextStyle::titleMedium, this, true));
    auto *pill = new Surface(this);
    pill->setObjectName(QStringLiteral("sectionCount"));
    pill->setFill([] { return scheme().primaryContainer; });
    pill->setCornerRadius(10);
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(8, 1, 8, 1);
    PlainLabel *number = makeLabel(QString::number(count), TextStyle::labelMedium, pill);
    number->setObjectName(QStringLiteral("sectionCountText"));
    number->setTextColor(scheme().onPrimaryContainer);
    pillRow->addWidget(number);
    row->addWidget(pill);
    row->addStretch(1);
}

ContactsTab::ContactsTab(std::function<void()> onNavigateToMap, QWidget *parent)
    : QWidget(parent), onNavigateToMap(std::move(onNavigateToMap))
{
    setObjectName(QStringLiteral("contactsTab"));
    setFocusPolicy(Qt::StrongFocus);
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    // The empty state and the scroll area share one layout, and rebuild shows exactly one of them.
    // The stretches of 1 above and 2 below place the text a third of the way down the free space.
    m_emptyState = new QWidget(this);
    m_emptyState->setObjectName(QStringLiteral("contactsEmptyState"));
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(16);
    empty->addStretch(1);
    empty->addWidget(new IconView(QStringLiteral("contacts"), 64, withOpacity(scheme().onSurface, 0.38), m_emptyState), 0,
                     Qt::AlignHCenter);
    PlainLabel *title = makeLabel(l10n.noContactsYet(), TextStyle::titleLarge, m_emptyState);
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    PlainLabel *hint = makeLabel(l10n.connectToDeviceToLoadContacts(), TextStyle::bodyMedium, m_emptyState, false, true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setTextColor(greyText());
    empty->addWidget(hint);
    empty->addStretch(2);
    layout->addWidget(m_emptyState);

    // A plain body: its minimum height is the cards' own, so the list scrolls instead of squeezing them.
    m_listBody = new QWidget;
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(8, 8, 8, 8);
    m_listLayout->setSpacing(4);
    m_scrollArea = makeScrollArea(m_listBody, this, QStringLiteral("contactsList"));
    layout->addWidget(m_scrollArea);

    // Pull-to-refresh: the list follows a drag (mouse or touch) past its top, and letting go far
    // enough down refreshes.
    QWidget *viewport = m_scrollArea->viewport();
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller *scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // Without this a list shorter than its viewport would not overshoot, so a user with two or
    // three contacts could not pull to refresh.
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOn);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    // Cards get the press at once, so a long press is timed from the press itself.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0);
    scroller->setScrollerProperties(properties);
    connect(scroller, &QScroller::stateChanged, this, &ContactsTab::onScrollerStateChanged);
    // The overshoot is reported in scroll events sent to the viewport, not to this widget, so it
    // has to be read through eventFilter.
    viewport->installEventFilter(this);

    // It belongs to no layout, so that it floats over the list; placeRefreshIndicator positions it
    // by hand.
    m_refreshIndicator = new CircularProgress(this);
    m_refreshIndicator->setObjectName(QStringLiteral("refreshIndicator"));
    m_refreshIndicator->hide();

    auto *refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        if (!showsEmptyState())
            _handleRefresh();
    });

    // Without a scope both pointers stay null, and rebuild then finds no contacts and shows the
    // empty state. The app provider is watched as well because simple mode decides whether the
    // channels are shown.
    if (bw::DependencyScope *scope = bw::findScope(this)) {
        m_appProvider = &scope->read<AppProvider>();
        m_contacts = &scope->read<ContactsProvider>();
        connect(m_appProvider, &bw::ChangeNotifier::changed, this, &ContactsTab::scheduleRebuild);
        connect(m_contacts, &bw::ChangeNotifier::changed, this, &ContactsTab::scheduleRebuild);
    }
    rebuild();
    // Not awaited: the cards appear at once without waiting for a fix, and the position reaches
    // them through a later rebuild.
    _getCurrentLocation();
}

ContactsTab::~ContactsTab() = default;

// Asks for the widget's own hidden flag. isVisible() would also be false while the whole tab is
// not on screen, and so would give the wrong answer before the first show.
bool ContactsTab::showsEmptyState() const { return !m_emptyState->isHidden(); }

QList<ContactTile *> ContactsTab::tiles() const { return shownInList<ContactTile>(m_listLayout); }

QList<ContactsSectionHeader *> ContactsTab::sectionHeaders() const
{
    return shownInList<ContactsSectionHeader>(m_listLayout);
}

void ContactsTab::scheduleRebuild()
{
    // Adverts arrive in bursts: one rebuild per turn of the event loop.
    if (m_rebuildScheduled)
        return;
    // Set until rebuild runs, so ten notices in one turn queue a single call. The call is bound to
    // this object, and Qt drops it if the tab is destroyed first.
    m_rebuildScheduled = true;
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void ContactsTab::rebuild()
{
    // Cleared before the work, so a change reported from here on queues another rebuild instead of
    // being lost.
    m_rebuildScheduled = false;
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    const bool simpleMode = m_appProvider && m_appProvider->isSimpleMode();
    QList<Contact> chats, repeaters, rooms, channels;
    if (m_contacts) {
        chats = m_contacts->chatContacts();
        repeaters = m_contacts->repeaters();
        rooms = m_contacts->rooms();
        channels = m_contacts->channels();
    }
    // Channels do not count: the public channel always exists.
    const bool empty = chats.isEmpty() && repeaters.isEmpty() && rooms.isEmpty();

    // Read before the list is emptied and set again at the end, so an update does not throw the
    // reader back to the top. The scroll bar limits the value to its range if the list has become
    // shorter.
    const int scrolled = m_scrollArea->verticalScrollBar() ? m_scrollArea->verticalScrollBar()->value() : 0;
    // Headers and dividers are deleted, while cards only leave the layout: they remain children of
    // the list body and are still held in m_tiles, ready to be placed again below.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && !qobject_cast<ContactTile *>(widget))
            delete widget;
        delete item;
    }
    QHash<QString, QPointer<ContactTile>> kept;
    const auto addSection = [&](const QString &title, const char *iconName, const QList<Contact> &contacts,
                                bool divider) {
        if (contacts.isEmpty())
            return;
        m_listLayout->addWidget(new ContactsSectionHeader(title, int(contacts.size()), QString::fromLatin1(iconName), m_listBody));
        for (const Contact &contact : contacts) {
            const QString key = contact.publicKeyHex();
            // Taking the card out of m_tiles is what marks it as still needed. With cards A, B and
            // C and a new list of A, C and D, A and C move to `kept`, D is created, and B is left
            // behind.
            ContactTile *tile = m_tiles.take(key);
            if (tile)
                tile->setContact(contact, m_currentPosition);
            else
                tile = new ContactTile(contact, m_currentPosition, &ContactsTab::_calculateDistanceInMeters,
                                       &ContactsTab::_formatDistance, onNavigateToMap, m_listBody);
            m_listLayout->addWidget(tile);
            tile->show();
            kept.insert(key, tile);
        }
        if (divider)
            m_listLayout->addWidget(sectionDivider(m_listBody));
    };
    if (!empty) {
        addSection(l10n.teamMembers(), "people", chats, true);
        addSection(l10n.repeaters(), "router", repeaters, true);
        addSection(l10n.rooms(), "tag", rooms, true);
        if (!simpleMode)
            addSection(l10n.channels(), "cell_tower", channels, false);
    }
    m_listLayout->addStretch(1);
    // What is left in m_tiles belongs to contacts that are in no section now, including the
    // channels after a switch to simple mode. A card that is already gone reads as null, which
    // delete accepts.
    for (const QPointer<ContactTile> &gone : std::as_const(m_tiles))
        delete gone.data();
    m_tiles = std::move(kept);
    m_emptyState->setVisible(empty);
    m_scrollArea->setVisible(!empty);
    if (m_scrollArea->verticalScrollBar())
        m_scrollArea->verticalScrollBar()->setValue(scrolled);
}

QCoro::Task<void> ContactsTab::_getCurrentLocation()
{
    // The tab may be closed while the position source is working, and `this` must not be used
    // after that.
    QPointer<ContactsTab> self(this);
    try {
        QCoro::Task<bw::Position> asking = bw::LocationService::instance().getCurrentPosition(kFixTimeLimitMs);
        const bw::Position fix = co_await asking;
        if (!self)
            co_return;
        // Assigned only on success, so the distances keep using the last known position when a
        // request fails or runs out of time.
        m_currentPosition = fix;
        scheduleRebuild();
    } catch (const std::exception &error) {
        bw::logDebug(QStringLiteral("Failed to get location: ") + bw::errorText(error));
    }
}

QCoro::Task<void> ContactsTab::_handleRefresh()
{
    // Pull, shortcut and key press can overlap; a second request during a running refresh ends
    // here without effect.
    if (m_refreshing)
        co_return;
    QPointer<ContactsTab> self(this);
    m_refreshing = true;
    placeRefreshIndicator();
    m_refreshIndicator->show();
    m_refreshIndicator->raise();
    // Without an app provider the radio step is skipped, but the position is still asked for.
    if (QPointer<AppProvider> appProvider = m_appProvider) {
        QCoro::Task<void> refreshing = appProvider->refresh();
        co_await refreshing;
    }
    if (!self)
        co_return;
    // Awaited, so that the indicator turns until the position step has ended too. That coroutine
    // catches its own standard exceptions, so a missing fix still leads to the reset below.
    QCoro::Task<void> locating = _getCurrentLocation();
    co_await locating;
    if (!self)
        co_return;
    m_refreshing = false;
    m_refreshIndicator->hide();
}

// Takes degrees. Static, so that it can be handed to the cards as a plain function.
double ContactsTab::_calculateDistanceInMeters(double lat1, double lon1, double lat2, double lon2)
{
    return bw::geo::haversineDistance(LatLng{lat1, lon1}, LatLng{lat2, lon2});
}

QString ContactsTab::_formatDistance(double meters)
{
    // The unit is chosen before rounding: 849.6 gives "850m" and 999.6 gives "1000m". From there
    // 2350 becomes "2.35km", and from 10000 on one decimal is enough, as 12400 becomes "12.4km".
    if (meters < 1000)
        return QString::number(std::llround(meters)) + QLatin1Char('m');
    if (meters < 10000)
        return bw::formatFixed(meters / 1000, 2) + QStringLiteral("km");
    return bw::formatFixed(meters / 1000, 1) + QStringLiteral("km");
}

void ContactsTab::keyPressEvent(QKeyEvent *event)
{
    // Serves a refresh key that arrives as an ordinary key press and not through the shortcut.
    // Should both come, the m_refreshing check drops the second.
    if (event->matches(QKeySequence::Refresh)) {
        event->accept();
        if (!showsEmptyState())
            _handleRefresh();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ContactsTab::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_firstFrameDrawn)
        return;
    // Painting repeats, but the contacts are marked once per tab, at the first frame. The call is
    // queued because it may change the provider, whose notice should not arrive in the middle of
    // painting.
    m_firstFrameDrawn = true;
    QPointer<ContactsProvider> contacts = m_contacts;
    QMetaObject::invokeMethod(
        this,
        [contacts] {
            if (contacts)
                contacts->markAllAsViewed();
        },
        Qt::QueuedConnection);
}

bool ContactsTab::eventFilter(QObject *watched, QEvent *event)
{
    // Overshoot from a list that is still gliding after release does not count, only that of a
    // drag.
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Scroll && m_scrollerState == QScroller::Dragging) {
        // A pull past the top is a negative overshoot.
        const qreal pulled = -static_cast<QScrollEvent *>(event)->overshootDistance().y();
        // Keeps the furthest point of the drag: pulled to 90 and moved back to 20 before letting
        // go, it still counts as 90 and refreshes, as the limit is 80. The event is then passed
        // on, so scrolling itself is unchanged.
        m_pull = std::max(m_pull, pulled);
    }
    return QWidget::eventFilter(watched, event);
}

void ContactsTab::onScrollerStateChanged(QScroller::State state)
{
    // Needs the state before this change, so it must be worked out before m_scrollerState is
    // overwritten. Any state that follows Dragging counts as letting go.
    const bool released = m_scrollerState == QScroller::Dragging && state != QScroller::Dragging;
    m_scrollerState = state;
    if (state == QScroller::Dragging)
        m_pull = 0;
    if (released) {
        const bool farEnough = m_pull >= pullToRefreshDistance;
        m_pull = 0;
        if (farEnough)
            _handleRefresh();
    }
}

void ContactsTab::placeRefreshIndicator()
{
    // Centred horizontally, 12 below the top edge. It depends on the current width, which is why
    // both a refresh and every resize call it.
    const QSize size = m_refreshIndicator->sizeHint();
    m_refreshIndicator->setGeometry((width() - size.width()) / 2, 12, size.width(), size.height());
}

void ContactsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRefreshIndicator();
}
