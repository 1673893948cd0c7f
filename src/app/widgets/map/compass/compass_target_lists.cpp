/*
 * Lists the compass targets as tappable rows, nearest first within a group, with direction,
 * distance and bearing from the own position. Both setData() methods take the same path:
 * listsTargets() settles the cases without targets or position, place() drops targets that can't
 * be located, the rest are sorted and turned into lines, and showLines() puts them on screen.
 * CompassListBody compares the line keys with those on display and builds new widgets only when
 * they differ; otherwise the present rows get new texts and tap handlers. A tap reports the
 * target, or nullopt when it was already selected.
 */
#include "widgets/map/compass/compass_target_lists.h"

#include "l10n/app_localizations.h"
#include "l10n/localization_scope.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/painting.h"
#include "ui/typography.h"
#include "widgets/map/compass/compass_geometry.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace bw::ui;

namespace {

// Space between a row's edge and its painted box. The layout margins and paintEvent() both use
// these, so contents and background stay aligned.
constexpr int kOuterH = 8;
constexpr int kOuterV = 4;

QColor primaryContainer()
{
    const QColor container = scheme().primaryContainer;
    return container.isValid() ? container : scheme().primary;
}

QColor highestSurface()
{
    const QColor highest = scheme().surfaceContainerHighest;
    return highest.isValid() ? highest : scheme().surface;
}

// Bearing and distance from the own position; nothing for a target without a usable position.
struct Placement {
    double bearing = 0;
    double distance = 0;
};

// `own` must be usable already; setData() makes sure of that through listsTargets() before it
// calls this. A target with no position or a non-finite coordinate yields nothing, and the caller
// leaves it out.
std::optional<Placement> place(const bw::Position &own, const std::optional<LatLng> &target)
{
    if (!target || !CompassGeometry::isUsable(*target))
        return std::nullopt;
    const LatLng from{own.latitude, own.longitude};
    return Placement{CompassGeometry::calculateBearing(from, *target), CompassGeometry::calculateDistance(from, *target)};
}

bool usable(const std::optional<bw::Position> &position)
{
    return position && CompassGeometry::isUsable({position->latitude, position->longitude});
}

CompassRowData rowTexts(const AppLocalizations &l10n, const Placement &placement, std::optional<double> heading)
{
    CompassRowData row;
    row.subtitle =
        CompassGeometry::compassDirection(placement.bearing) + QStringLiteral(" • ") + CompassGeometry::formatDistance(placement.distance);
    row.bearing = CompassGeometry::rounded(placement.bearing) + QStringLiteral("°");
    if (heading)
        row.relativeBearing = CompassContactList::_formatRelativeBearing(l10n, placement.bearing, *heading);
    return row;
}

} // namespace

CompassTargetRow::CompassTargetRow(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("compassTargetRow"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followTheme(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kOuterH + 12, kOuterV + 8, kOuterH + 12, kOuterV + 8);
    row->setSpacing(0);
    // Emoji and icons share one slot, so the names line up.
    auto *leading = new QWidget(this);
    leading->setFixedWidth(32);
    auto *slot = new QHBoxLayout(leading);
    slot->setContentsMargins(0, 0, 0, 0);
    m_emoji = new PlainLabel(QString(), leading);
    QFont emojiFont = m_emoji->font();
    emojiFont.setPixelSize(24);
    m_emoji->setFont(emojiFont);
    m_emoji->setAlignment(Qt::AlignCenter);
    slot->addWidget(m_emoji);
    m_icon = new IconView(QString(), 24, QColor(), leading);
    slot->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(leading);
    row->addSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = makeLabel(QString(), TextStyle::bodyLarge, this);
    m_title->setElided(true);
    m_subtitle = makeLabel(QString(), TextStyle::bodySmall, this);
    m_subtitle->setElided(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    auto *trailing = new QVBoxLayout;
    trailing->setSpacing(0);
    m_bearing = makeLabel(QString(), TextStyle::bodySmall, this, true);
    m_bearing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_relative = makeLabel(QString(), TextStyle::labelSmall, this);
    m_relative->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_relative->setTextColor(greyText());
    // The stretches above and below keep the bearing centred when the relative line is hidden.
    trailing->addStretch(1);
    trailing->addWidget(m_bearing);
    trailing->addWidget(m_relative);
    trailing->addStretch(1);
    row->addLayout(trailing);
}

// Sets texts and visibility anew, so a reused row shows nothing of its previous data. Exactly one
// of emoji and icon is made visible, the emoji when there is one.
void CompassTargetRow::setData(const CompassRowData &data)
{
    m_data = data;
    m_emoji->setVisible(data.emoji.has_value());
    if (data.emoji)
        setPlainText(m_emoji, *data.emoji);
    m_icon->setVisible(!data.emoji);
    m_icon->setIconName(data.icon);
    m_icon->setColor(data.color);
    setPlainText(m_title, data.title);
    setPlainText(m_subtitle, data.subtitle);
    setPlainText(m_bearing, data.bearing);
    m_relative->setVisible(data.relativeBearing.has_value());
    setPlainText(m_relative, data.relativeBearing.value_or(QString()));
    setAccessibleName(data.title);
    update();
}

QSize CompassTargetRow::sizeHint() const { return {200, layout()->sizeHint().height()}; }

// Paints only the background; the labels and the icon are child widgets and draw themselves over
// it afterwards.
void CompassTargetRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kOuterH, kOuterV, -kOuterH, -kOuterV);
    QPainterPath path;
    if (m_data.selected) {
        // A pen 2 wide is centred on its path, so moving the path in by 1 keeps the border's outer
        // edge on the box.
        path.addRoundedRect(box.adjusted(1, 1, -1, -1), 8, 8);
        painter.fillPath(path, primaryContainer());
        painter.setPen(QPen(scheme().primary, 2));
        painter.drawPath(path);
    } else {
        path.addRoundedRect(box, 8, 8);
        painter.fillPath(path, highestSurface());
    }
    if (underMouse() || isDown())
        painter.fillPath(path, stateLayer(scheme().onSurface, underMouse(), isDown()));
}

CompassListBody::CompassListBody(QWidget *parent) : QWidget(parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setVisible(false);
}

// Empties the column and forgets the keys and handlers with it. The keys must go too: otherwise
// showing the same lines again after showNothing() would look unchanged, and showLines() would
// reach for rows that are no longer in the column.
void CompassListBody::clear()
{
    while (QLayoutItem *item = m_column->takeAt(0)) {
        // A row may be the sender of the click that led here.
        if (QWidget *widget = item->widget()) {
            // deleteLater() keeps the widget alive until control returns to the event loop, so it
            // is hidden now to stop it showing in between.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_keys.clear();
    m_taps.clear();
}

void CompassListBody::showNothing()
{
    clear();
    setVisible(false);
}

void CompassListBody::showMessage(const QString &text)
{
    // The prefix keeps a message from matching the key of a heading or a target. Repeating the
    // same message leaves the label as it is.
    const QStringList keys{QStringLiteral("message:") + text};
    if (keys != m_keys) {
        clear();
        auto *label = makeLabel(text, TextStyle::bodyMedium, this);
        label->setObjectName(QStringLiteral("compassListMessage"));
        label->setContentsMargins(16, 8, 16, 8);
        label->setTextColor(greyText());
        m_column->addWidget(label);
        m_keys = keys;
    }
    setVisible(true);
}

// Works in two passes. The first rebuilds the column if the keys or their order changed; the
// second writes the data and handlers into the rows, rebuilt or not. A turn of the heading thus
// changes texts in place, while two targets swapping places by distance cause a rebuild.
void CompassListBody::showLines(std::vector<Line> lines)
{
    if (lines.empty()) {
        showNothing();
        return;
    }
    QStringList keys;
    for (const Line &line : lines)
        keys << line.key;
    if (keys != m_keys) {
        clear();
        for (const Line &line : lines) {
            if (line.heading) {
                auto *heading = makeLabel(*line.heading, TextStyle::titleMedium, this, true);
                heading->setObjectName(QStringLiteral("compassListHeading"));
                heading->setContentsMargins(16, line.headingTopSpace, 0, 8);
                m_column->addWidget(heading);
            } else {
                auto *row = new CompassTargetRow(this);
                // Rows alone take a slot in m_taps. With heading, A, B, heading, C the rows get 0,
                // 1 and 2, the same count that rowIndex repeats below.
                const int index = int(m_taps.size());
                // The connection holds the index and not the handler, so a later update can
                // replace the handler without connecting again.
                connect(row, &QAbstractButton::clicked, this, [this, index] {
                    // The handler may rebuild this list: copy it first.
                    if (index < int(m_taps.size())) {
                        const std::function<void()> tap = m_taps[index];
                        if (tap)
                            tap();
                    }
                });
                m_column->addWidget(row);
                m_taps.emplace_back();
            }
        }
        m_keys = keys;
    }
    int rowIndex = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[i].heading)
            continue;
        // Equal keys mean one widget per line in the same order, so item i belongs to line i and
        // is a CompassTargetRow when the line has no heading.
        auto *row = static_cast<CompassTargetRow *>(m_column->itemAt(i)->widget());
        row->setData(lines[i].row);
        m_taps[rowIndex++] = std::move(lines[i].onTap);
    }
    setVisible(true);
}

// Handles the cases that need no list and returns false, upon which the caller stops. Missing
// targets are tested first, so without targets the body is hidden even when the position is
// missing too. True guarantees a finite position that the caller may dereference.
bool CompassListBody::listsTargets(bool hasTargets, const std::optional<bw::Position> &position)
{
    if (!hasTargets) {
        showNothing();
        return false;
    }
    if (!usable(position)) {
        showMessage(LocalizationScope::catalogueOf(this).locationUnavailable());
        return false;
    }
    return true;
}

QList<CompassTargetRow *> CompassListBody::rows() const
{
    QList<CompassTargetRow *> list;
    for (int i = 0; i < m_column->count(); ++i)
        if (auto *row = qobject_cast<CompassTargetRow *>(m_column->itemAt(i)->widget()))
            list << row;
    return list;
}

QStringList CompassListBody::headings() const
{
    QStringList list;
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *widget = m_column->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1String("compassListHeading"))
            list << static_cast<PlainLabel *>(widget)->text();
    }
    return list;
}

QString CompassListBody::message() const
{
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget *widget = m_column->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1String("compassListMessage"))
            return static_cast<PlainLabel *>(widget)->text();
    }
    return {};
}

QString CompassContactList::_formatRelativeBearing(const AppLocalizations &l10n, double bearing, double heading)
{
    return CompassGeometry::formatRelativeBearing(l10n, bearing, heading);
}

CompassContactList::CompassContactList(OnSelected onContactSelected, QWidget *parent)
    : CompassListBody(parent), m_onSelected(std::move(onContactSelected))
{
    setObjectName(QStringLiteral("compassContactList"));
}

// Splits the contacts into groups and shows the team, then repeaters, then rooms. If no group
// yields a line, because of the flags or because no contact can be located, showLines() gets an
// empty list and hides the body.
void CompassContactList::setData(const QList<Contact> &contacts, const std::optional<bw::Position> &position,
                                 std::optional<double> heading, const std::optional<Contact> &selectedContact,
                                 bool showTeamMembers, bool showRepeaters)
{
    if (!listsTargets(!contacts.isEmpty(), position))
        return;
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    struct Entry {
        Contact contact;
        Placement placement;
    };
    std::vector<Entry> teamMembers, repeaters, rooms;
    for (const Contact &contact : contacts) {
        const std::optional<Placement> placement = place(*position, contact.displayLocation());
        if (!placement)
            continue;
        // Whatever is neither a repeater nor a room counts as a team member.
        if (contact.type == ContactType::repeater)
            repeaters.push_back({contact, *placement});
        else if (contact.type == ContactType::room)
            rooms.push_back({contact, *placement});
        else
            teamMembers.push_back({contact, *placement});
    }
    std::vector<Line> lines;
    const auto addGroup = [&](std::vector<Entry> &group, const QString &title, int topSpace, const QString &icon,
                              const QColor &color) {
        if (group.empty())
            return;
        // A stable sort keeps contacts at equal distance in their incoming order, so ties alone do
        // not reorder the keys and force a rebuild.
        std::stable_sort(group.begin(), group.end(),
                         [](const Entry &a, const Entry &b) { return a.placement.distance < b.placement.distance; });
        lines.push_back(Line{.key = QStringLiteral("heading:") + title, .heading = title, .headingTopSpace = topSpace});
        for (const Entry &entry : group) {
            CompassRowData row = rowTexts(l10n, entry.placement, heading);
            row.emoji = entry.contact.roleEmoji();
            row.icon = icon;
            row.color = color;
            row.title = entry.contact.displayName();
            row.selected = selectedContact && *selectedContact == entry.contact;
            // The handler keeps its own copies, since the groups are gone by the time of a tap.
            // Tapping the selected contact reports nullopt, which lets the receiver clear the
            // selection.
            const bool selected = row.selected;
            const Contact contact = entry.contact;
            lines.push_back(Line{.key = QStringLiteral("contact:") + contact.publicKeyHex(),
                                 .row = row,
                                 .onTap = [this, selected, contact] {
                                     if (m_onSelected)
                                         m_onSelected(selected ? std::nullopt : std::optional<Contact>(contact));
                                 }});
        }
    };
    if (showTeamMembers)
        addGroup(teamMembers, l10n.teamMembers(), 4, QStringLiteral("groups"), scheme().primary);
    if (showRepeaters)
        addGroup(repeaters, l10n.repeaters(), 12, QStringLiteral("router"), QColor(0x9C27B0));
    // Rooms have no flag and are listed even when both others are off.
    addGroup(rooms, l10n.rooms(), 12, QStringLiteral("meeting_room"), QColor(0x009688));
    showLines(std::move(lines));
}

CompassSarList::CompassSarList(OnSelected onMarkerSelected, QWidget *parent)
    : CompassListBody(parent), m_onSelected(std::move(onMarkerSelected))
{
    setObjectName(QStringLiteral("compassSarList"));
}

void CompassSarList::setData(const QList<SarMarker> &sarMarkers, const std::optional<bw::Position> &position,
                             std::optional<double> heading, const std::optional<SarMarker> &selectedMarker)
{
    if (!listsTargets(!sarMarkers.isEmpty(), position))
        return;
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    struct Entry {
        SarMarker marker;
        Placement placement;
    };
    std::vector<Entry> entries;
    for (const SarMarker &marker : sarMarkers)
        if (const std::optional<Placement> placement = place(*position, marker.location))
            entries.push_back({marker, *placement});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.placement.distance < b.placement.distance; });
    std::vector<Line> lines;
    lines.push_back(Line{.key = QStringLiteral("heading"), .heading = l10n.sarMarkers(), .headingTopSpace = 16});
    for (const Entry &entry : entries) {
        const SarTypeStyle style = CompassGeometry::sarTypeStyle(entry.marker.type);
        CompassRowData row = rowTexts(l10n, entry.placement, heading);
        // The age is not part of the key, so it is refreshed in place on each call.
        row.subtitle += QStringLiteral(" • ") + entry.marker.timeAgo();
        row.icon = style.icon;
        row.color = style.color;
        row.title = entry.marker.displayName();
        row.selected = selectedMarker && *selectedMarker == entry.marker;
        // Copied for the handler, which outlives `entries`; a tap on the selected marker reports
        // nullopt.
        const bool selected = row.selected;
        const SarMarker marker = entry.marker;
        lines.push_back(Line{.key = QStringLiteral("marker:") + marker.id,
                             .row = row,
                             .onTap = [this, selected, marker] {
                                 if (m_onSelected)
                                     m_onSelected(selected ? std::nullopt : std::optional<SarMarker>(marker));
                             }});
    }
    showLines(std::move(lines));
}
