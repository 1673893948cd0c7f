/*
 * Lays out a searchable list of destinations and turns one tap into one callback. The constructor
 * builds a tile per contact and room once; after that a search merely hides and shows tiles, so
 * the tile lists and the contact lists must stay in step by index. Typing sets _searchQuery and
 * runs applySearch, which filters by name and then asks for a new size. A tap goes through choose,
 * which latches m_chosen, reports the choice and closes the enclosing sheet.
 */
#include "widgets/messages/recipient_selector_sheet.h"

#include "l10n/localization_scope.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/divider.h"
#include "ui/icons.h"
#include "ui/list_tile.h"
#include "ui/painting.h"
#include "ui/scroll_body.h"
#include "ui/text_field.h"
#include "ui/typography.h"
#include "widgets/common/coordinate_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

constexpr double maxSheetHeight = 0.8;

// The round badge that leads an entry; the destination in force takes the primary container.
class RecipientBadge : public QWidget {
public:
    RecipientBadge(QString icon, bool selected, QWidget *parent)
        : QWidget(parent), m_icon(std::move(icon)), m_selected(selected)
    {
        setFixedSize(40, 40);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bw::ColorScheme &s = scheme();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_selected ? s.primaryContainer : s.surfaceContainerHighest);
        painter.drawEllipse(rect());
        // The badge is 40 px wide and the icon 20, so an inset of 10 on each side centres it.
        IconSet::instance().paint(&painter, QRectF(10, 10, 20, 20), m_icon,
                                  m_selected ? s.primary : s.onSurfaceVariant);
    }

private:
    QString m_icon;
    bool m_selected;
};

PlainLabel *sectionHeader(const QString &text, QWidget *parent)
{
    PlainLabel *label = makeLabel(text, TextStyle::titleSmall, parent, true);
    label->setTextColor(scheme().primary);
    label->setContentsMargins(16, 12, 16, 4);
    return label;
}

PlainLabel *noneLine(const QString &text, QWidget *parent)
{
    PlainLabel *label = makeLabel(text, TextStyle::bodyMedium, parent);
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    label->setTextColor(greyText());
    label->setContentsMargins(16, 8, 16, 8);
    return label;
}

} // namespace

// The parameters share their names with members and are moved from in the initialiser list, so the
// body must write this->contacts and this->rooms; the bare names would read the emptied
// parameters.
RecipientSelectorSheet::RecipientSelectorSheet(QList<Contact> contacts, QList<Contact> rooms, QString currentType,
                                               std::optional<QString> currentKeyHex, OnSelected onSelected,
                                               QWidget *parent)
    : QWidget(parent), contacts(std::move(contacts)), rooms(std::move(rooms)), currentType(std::move(currentType)),
      currentKeyHex(std::move(currentKeyHex)), onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("recipientSelectorSheet"));
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(16, 0, 8, 0);
    header->addWidget(makeLabel(l10n.selectRecipient(), TextStyle::titleLarge, m_header, true), 1);
    auto *close = new IconButton(QStringLiteral("close"), l10n.close(), m_header);
    close->setObjectName(QStringLiteral("recipientSelectorClose"));
    // An empty result closes the sheet without onSelected being called, so backing out reports no
    // choice.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (BottomSheet *sheet = BottomSheet::of(this))
            sheet->closeWith({});
    });
    header->addWidget(close);
    layout->addWidget(m_header);

    m_searchRow = new QWidget(this);
    auto *searchRow = new QHBoxLayout(m_searchRow);
    searchRow->setContentsMargins(16, 4, 16, 8);
    _searchController = new TextField(m_searchRow);
    _searchController->setPlaceholder(l10n.searchRecipients());
    _searchController->lineEdit()->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    auto *clear = new IconButton(QStringLiteral("clear"), QString(), m_searchRow);
    clear->setObjectName(QStringLiteral("recipientSearchClear"));
    clear->hide();
    m_clearButton = clear;
    // The button touches the field alone; _searchQuery and the rows follow through the textChanged
    // handler below, which keeps one path for typing and clearing.
    connect(clear, &QAbstractButton::clicked, this, [this] { _searchController->setText(QString()); });
    connect(_searchController, &TextField::textChanged, this, [this](const QString &text) {
        _searchQuery = text;
        applySearch();
    });
    searchRow->addWidget(_searchController, 1);
    searchRow->addWidget(clear);
    layout->addWidget(m_searchRow);

    m_body = new ScrollBody;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The channel tile is kept apart from the two tile lists, so no search hides it.
    m_channelTile = _buildRecipientTile(
        QStringLiteral("public"), _isSelected(QStringLiteral("channel"), std::nullopt),
        [this] { choose(QStringLiteral("channel"), std::nullopt); }, l10n.publicChannel(), l10n.broadcastToAllNearby(),
        std::nullopt);
    m_column->addWidget(m_channelTile);
    m_column->addWidget(new Divider(m_body));
    buildSection(l10n.contactsFilter(), this->contacts, QStringLiteral("contact"), QStringLiteral("person"),
                 l10n.noContactsFound(), m_contactTiles, m_noContacts);
    m_column->addWidget(new Divider(m_body));
    buildSection(l10n.rooms(), this->rooms, QStringLiteral("room"), QStringLiteral("meeting_room"), l10n.noRoomsFound(),
                 m_roomTiles, m_noRooms);
    if (this->contacts.isEmpty() && this->rooms.isEmpty()) {
        auto *empty = new QWidget(m_body);
        auto *column = new QVBoxLayout(empty);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        auto *people = new QLabel(empty);
        people->setPixmap(iconPixmap(QStringLiteral("people"), greyText(), 64, devicePixelRatioF()));
        people->setAlignment(Qt::AlignCenter);
        column->addWidget(people);
        PlainLabel *title = makeLabel(l10n.noContactsOrRoomsAvailable(), TextStyle::titleMedium, empty, false, true);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        PlainLabel *hint = makeLabel(l10n.messagesWillBeSentToPublicChannel(), TextStyle::bodyMedium, empty, false, true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setTextColor(greyText());
        column->addWidget(hint);
        m_column->addWidget(empty);
    }
    m_column->addStretch(1);
    m_scroll = makeScrollArea(m_body, this, QStringLiteral("recipientSelectorList"));
    layout->addWidget(m_scroll, 1);
    // The first pass runs with an empty query: every tile passes, the none-lines that exist are
    // hidden and so is the clear button.
    applySearch();
}

BottomSheet *RecipientSelectorSheet::open(QWidget *context, QList<Contact> contacts, QList<Contact> rooms,
                                          QString currentType, std::optional<QString> currentKeyHex,
                                          OnSelected onSelected)
{
    auto *sheet = new RecipientSelectorSheet(std::move(contacts), std::move(rooms), std::move(currentType),
                                             std::move(currentKeyHex), std::move(onSelected), context);
    return BottomSheet::open(context, sheet, SheetOptions{.maxHeightFraction = maxSheetHeight});
}

// An empty list leaves the section out altogether: no header, an empty tiles list and noneLabel
// still null. applySearch relies on this, taking empty tiles as the sign that there is no label to
// touch.
void RecipientSelectorSheet::buildSection(const QString &header, const QList<Contact> &list, const QString &type,
                                          const QString &icon, const QString &noneText,
                                          QList<ListTile *> &tiles, PlainLabel *&noneLabel)
{
    if (list.isEmpty())
        return;
    m_column->addWidget(sectionHeader(header, m_body));
    for (const Contact &contact : list) {
        // The lambda copies type and contact, since it runs on a later click, long after the loop
        // variable and the arguments are gone.
        ListTile *tile = _buildRecipientTile(
            icon, _isSelected(type, contact), [this, type, contact] { choose(type, contact); }, contact.displayName(),
            contact.publicKeyShort(), contact.roleEmoji());
        m_column->addWidget(tile);
        tiles.append(tile);
    }
    noneLabel = noneLine(noneText, m_body);
    m_column->addWidget(noneLabel);
}

ListTile *RecipientSelectorSheet::_buildRecipientTile(const QString &icon, bool isSelected, std::function<void()> onTap,
                                                      const QString &title, const QString &subtitle,
                                                      const std::optional<QString> &emoji)
{
    // An absent and an empty emoji are treated alike, so the title gets no stray leading space.
    const QString shown = emoji && !emoji->isEmpty() ? *emoji + QLatin1Char(' ') + title : title;
    auto *tile = new ListTile(shown, subtitle, m_body);
    // Selection is worked out once, at build time, and shown by the badge, the title style and the
    // trailing icon; choosing closes the sheet, so no tile has to change it later.
    tile->setLeadingWidget(new RecipientBadge(icon, isSelected, tile));
    tile->titleLabel()->setTextStyle(TextStyle::bodyLarge, isSelected);
    tile->titleLabel()->setElided(true);
    tile->subtitleLabel()->setFont(coordinateFont(TextStyle::bodySmall, 400));
    tile->setSubtitleColor(withOpacity(scheme().onSurface, 0.6));
    if (isSelected)
        tile->setTrailingIcon(QStringLiteral("check_circle"), scheme().primary);
    tile->setProperty("recipientSelected", isSelected);
    connect(tile, &QAbstractButton::clicked, this, std::move(onTap));
    return tile;
}

// The query is matched as typed apart from case, spaces included: "AN" keeps "Joanna", while "an "
// with a trailing space does not.
QList<Contact> RecipientSelectorSheet::_filterContacts(const QList<Contact> &list) const
{
    if (_searchQuery.isEmpty())
        return list;
    const QString query = _searchQuery.toLower();
    QList<Contact> kept;
    for (const Contact &contact : list) {
        if (contact.displayName().toLower().contains(query))
            kept.append(contact);
    }
    return kept;
}

// Type is compared first, so a room is not marked when the current type is contact, even with an
// equal key. The channel needs no key; for the others a missing currentKeyHex means no match, and
// the hex strings must be equal including case.
bool RecipientSelectorSheet::_isSelected(const QString &type, const std::optional<Contact> &contact) const
{
    if (currentType != type)
        return false;
    if (type == QLatin1String("channel"))
        return true;
    if (!contact)
        return false;
    return currentKeyHex && contact->publicKeyHex() == *currentKeyHex;
}

void RecipientSelectorSheet::applySearch()
{
    m_clearButton->setVisible(!_searchQuery.isEmpty());
    auto apply = [this](const QList<Contact> &list, const QList<ListTile *> &tiles, PlainLabel *none) {
        if (tiles.isEmpty())
            return;
        // Keys identify the entries that pass; the list may hold the same name twice.
        QSet<QString> passing;
        for (const Contact &contact : _filterContacts(list))
            passing.insert(contact.publicKeyHex());
        bool any = false;
        // list[i] belongs to tiles[i] because neither list changes after construction.
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const bool shown = passing.contains(list[i].publicKeyHex());
            tiles[i]->setVisible(shown);
            any = any || shown;
        }
        none->setVisible(!any);
    };
    apply(contacts, m_contactTiles, m_noContacts);
    apply(rooms, m_roomTiles, m_noRooms);
    // Hiding tiles changes the height sizeHint reports, so the parent layout is told to ask again.
    updateGeometry();
}

QList<ListTile *> RecipientSelectorSheet::visibleTiles() const
{
    QList<ListTile *> shown{m_channelTile};
    for (const QList<ListTile *> *tiles : {&m_contactTiles, &m_roomTiles}) {
        for (ListTile *tile : *tiles) {
            // isHidden tells whether the tile itself was hidden, whereas isVisible would be false
            // for all of them until the sheet is on screen.
            if (!tile->isHidden())
                shown.append(tile);
        }
    }
    return shown;
}

void RecipientSelectorSheet::choose(const QString &type, const std::optional<Contact> &contact)
{
    // A second tap can arrive while the sheet is still closing; the latch keeps it from reporting
    // another destination.
    if (m_chosen)
        return;
    // Set before the callback, so a re-entrant call from inside it returns at once.
    m_chosen = true;
    // The callback's own waits are not awaited; the sheet closes at once.
    if (onSelected)
        onSelected(type, contact);
    // The sheet is looked up after the callback has returned, so onSelected must not destroy this
    // widget synchronously.
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->closeWith(type);
}

// With a header of 48, a search row of 60, a body of 400 and a frame of 1, the height is 48 + 60 +
// 400 + 8 + 2 + 4 = 522.
QSize RecipientSelectorSheet::sizeHint() const
{
    // The whole list, so that the sheet grows with it up to its cap.
    const int width = std::max(this->width(), 360);
    // A body whose height depends on its width, as wrapped labels cause, is measured at the width
    // computed above; that has a floor of 360, so a still narrow widget does not yield an overly
    // tall hint.
    const int body = m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : m_body->sizeHint().height();
    // The layout's bottom margin, and room for the scroll area's own frame.
    return QSize(width, m_header->sizeHint().height() + m_searchRow->sizeHint().height() + body + 8
                            + 2 * m_scroll->frameWidth() + 4);
}
