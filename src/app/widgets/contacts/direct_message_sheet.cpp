/*
 * Builds the panel for writing one direct message and carries its text from the field to the
 * radio. open() puts the panel into a bottom sheet, and the constructor lays out the header, the
 * optional map and the composer. A change of the text runs through onTextChanged, which applies
 * the length limit and refreshes the counter and the send button. Sending and inserting the
 * position are coroutines that nobody waits for, so they hold a QPointer to the panel and test it
 * before touching the panel again. m_sending blocks a second send during a running one; m_limiting
 * blocks re-entry while the field is rewritten.
 */
#include "widgets/contacts/direct_message_sheet.h"

#include "core/dependency_scope.h"
#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "location/location_service.h"
#include "mapview/map_view.h"
#include "models/map_layer.h"
#include "providers/app_provider.h"
#include "providers/connection_provider.h"
#include "providers/messages_provider.h"
#include "screens/settings_screen.h"
#include "services/location_tracking_service.h"
#include "services/message_destination_preferences.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "ui/typography.h"
#include "widgets/common/coordinate_widgets.h"
#include "widgets/contacts/contact_tile.h"
#include "widgets/messages/outgoing_message.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace bw::ui;

namespace {

// Returns a reference to one static pointer, so the setter can assign through it and build() reads
// the same object. It is created on the first call and stays null until a provider is set.
std::shared_ptr<bw::map::TileProvider> &previewTileProvider()
{
    static std::shared_ptr<bw::map::TileProvider> provider;
    return provider;
}

// The location service's own time limit: without one a desktop without a position source would
// wait for ever.
constexpr int kFixTimeLimitMs = CurrentPositionRequest{}.timeLimitMs;

} // namespace

void DirectMessageSheet::setPreviewTileProvider(std::shared_ptr<bw::map::TileProvider> provider)
{
    // Reaches sheets built after this call: build() copies the pointer into its tile layer, so a
    // map that already exists keeps what it was given.
    previewTileProvider() = std::move(provider);
}

bw::ui::BottomSheet *DirectMessageSheet::open(QWidget *context, const Contact &contact)
{
    // The content gets the overlay host as its parent at once, because the constructor already
    // looks up the catalogue and the dependency scope from the widget itself.
    auto *content = new DirectMessageSheet(contact, Overlay::hostFor(context));
    BottomSheet *sheet = BottomSheet::open(context, content, SheetOptions{.heightFraction = 0.9});
    content->m_field->input()->setFocus();
    return sheet;
}

DirectMessageSheet::DirectMessageSheet(Contact contact, QWidget *parent) : QWidget(parent), m_contact(std::move(contact))
{
    // m_contact is filled in the initialiser list, before build() reads its name and position.
    setObjectName(QStringLiteral("directMessageSheet"));
    build();
}

QString DirectMessageSheet::locationSnippet(double latitude, double longitude)
{
    // Five decimals for both values. For 46.0569 and 14.5058 the result is 31 UTF-16 units long:
    // the pin emoji alone takes two, the rest of the labels 13, and each number eight.
    // _insertCurrentLocation measures this length against the limit.
    return QStringLiteral("📍 Lat: ") + bw::formatFixed(latitude, 5) + QStringLiteral(", Lon: ") +
           bw::formatFixed(longitude, 5);
}

QPlainTextEdit *DirectMessageSheet::textEdit() const { return m_field->textEdit(); }

void DirectMessageSheet::build()
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 16, 16);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *back = new IconButton(QStringLiteral("arrow_back"), l10n.close(), this);
    back->setObjectName(QStringLiteral("directMessageBack"));
    connect(back, &QAbstractButton::clicked, this, &DirectMessageSheet::close);
    header->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    PlainLabel *title = makeLabel(l10n.directMessage(), TextStyle::titleMedium, this, true);
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    titles->addWidget(title);
    PlainLabel *name = makeLabel(m_contact.displayName(), TextStyle::bodyMedium, this);
    name->setObjectName(QStringLiteral("directMessageContact"));
    name->setElided(true);
    name->setToolTip(plainToolTip(m_contact.displayName()));
    titles->addWidget(name);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // The middle: the contact's position in simple mode, otherwise empty room.
    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(8, 0, 0, 0);
    // Stays false when no scope is found, which leaves out the map instead of failing.
    bool simpleMode = false;
    if (bw::DependencyScope *scope = bw::findScope(this))
        simpleMode = scope->read<AppProvider>().isSimpleMode();
    const std::optional<LatLng> position = m_contact.displayLocation();
    // Both are needed: simple mode and a known position. Otherwise m_map stays null, which
    // mapPreview() then returns.
    if (simpleMode && position) {
        bw::map::MapOptions options;
        options.initialCenter = *position;
        options.initialZoom = 13;
        options.interactionFlags = bw::map::InteractionFlag::drag | bw::map::InteractionFlag::flingAnimation |
                                   bw::map::InteractionFlag::pinchMove | bw::map::InteractionFlag::pinchZoom |
                                   bw::map::InteractionFlag::scrollWheelZoom;
        options.backgroundColor = material::grey(200);
        m_map = new bw::map::MapView(nullptr, options, this);
        m_map->setObjectName(QStringLiteral("directMessageMap"));
        m_map->setFixedHeight(200);
        // The selector names the object set above, so the border is drawn for the map itself and
        // not inherited by its child widgets. Renaming the object means changing the selector too.
        m_map->setStyleSheet(QStringLiteral("#directMessageMap { border: 1px solid %1; border-radius: 12px; }")
                                 .arg(scheme().outlineVariant.name()));
        const MapLayer &street = MapLayer::onlineLayer(MapLayerType::openStreetMap);
        bw::map::TileLayer tiles{.urlTemplate = street.urlTemplate,
                                 .userAgent = SettingsScreen::applicationId.toUtf8(),
                                 .maxZoom = street.maxZoom,
                                 .provider = previewTileProvider()};
        // Taken by value, since the paint function below runs after build() has returned. The
        // colour is also part of the cache key, so pins of different colours have different keys.
        const QColor pin = scheme().primary;
        bw::map::Marker marker{.point = *position,
                               .size = QSizeF(40, 40),
                               .paint = [pin](QPainter &painter, const QSizeF &size) {
                                   IconSet::instance().paint(&painter, QRectF(QPointF(0, 0), size),
                                                             QStringLiteral("location_on"), pin);
                               },
                               .cacheKey = QStringLiteral("pin") + pin.name(),
                               .rotate = true};
        m_map->setLayers({tiles, bw::map::MarkerLayer{{marker}}});
        // m_field is still null at this point; it is created further down. The lambda captures the
        // panel and reads the member when the tap comes.
        connect(m_map, &bw::map::MapView::tapped, this, [this] { m_field->input()->clearFocus(); });
        middle->addWidget(m_map);
        auto *coordinates = new QHBoxLayout;
        coordinates->addStretch(1);
        coordinates->addWidget(new IconView(QStringLiteral("gps_fixed"), 16, scheme().onSurfaceVariant, this));
        PlainLabel *text = makeLabel(bw::formatFixed(position->latitude, 5) + QStringLiteral(", ") +
                                         bw::formatFixed(position->longitude, 5),
                                     TextStyle::bodyMedium, this);
        text->setObjectName(QStringLiteral("directMessageCoordinates"));
        text->setFont(coordinateFont(TextStyle::bodyMedium, 400));
        coordinates->addWidget(text);
        coordinates->addStretch(1);
        middle->addLayout(coordinates);
    }
    // Takes the spare height, with or without a map, and so keeps the composer at the bottom.
    middle->addStretch(1);
    column->addLayout(middle, 1);

    auto *composer = new QVBoxLayout;
    composer->setContentsMargins(8, 0, 0, 0);
    composer->setSpacing(4);
    m_field = new TextField(this, TextField::Mode::multiLine);
    m_field->setObjectName(QStringLiteral("directMessageField"));
    m_field->setPlaceholder(l10n.typeYourMessage());
    m_field->setMaxVisibleLines(3);
    // The key presses go to the inner editor, not to the field around it, so the filter for the
    // send key has to sit there.
    m_field->textEdit()->installEventFilter(this);
    connect(m_field, &TextField::textChanged, this, &DirectMessageSheet::onTextChanged);
    composer->addWidget(m_field);
    m_counter = makeLabel(QString(), TextStyle::bodySmall, this);
    m_counter->setObjectName(QStringLiteral("characterCounter"));
    m_counter->setAlignment(Qt::AlignRight);
    composer->addWidget(m_counter);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_location = new Button(l10n.myLocation(), Button::Variant::outlined, this);
    m_location->setObjectName(QStringLiteral("insertLocation"));
    m_location->setIconName(QStringLiteral("my_location"));
    connect(m_location, &QAbstractButton::clicked, this, [this] { _insertCurrentLocation(); });
    buttons->addWidget(m_location, 1);
    m_send = new Button(l10n.sendDirectMessage(), Button::Variant::filled, this);
    m_send->setObjectName(QStringLiteral("sendDirectMessage"));
    m_send->setIconName(QStringLiteral("send"));
    connect(m_send, &QAbstractButton::clicked, this, [this] { _sendDirectMessage(); });
    buttons->addWidget(m_send, 1);
    composer->addLayout(buttons);
    column->addLayout(composer);
    // The first pass by hand, once the field, the counter and the send button all exist, since
    // onTextChanged uses all three. With an empty text it writes "0 / 160" and disables sending.
    onTextChanged();
}

void DirectMessageSheet::onTextChanged()
{
    // setPlainText below changes the text again and would bring the control back in here before
    // m_lastText is updated.
    if (m_limiting)
        return;
    QPlainTextEdit *edit = m_field->textEdit();
    const QString now = edit->toPlainText();
    // The field's own limit counts user-perceived characters and shows a counter of its own; this
    // sheet shows the code-unit count instead, so it keeps the limit itself.
    const GraphemeEdit kept = limitGraphemes(m_lastText, now, edit->textCursor().position(), maxLength);
    if (kept.text != now) {
        m_limiting = true;
        edit->setPlainText(kept.text);
        // setPlainText has moved the caret to the start, so it is put back where the edit left it.
        // The position is capped at the text's length, as a QTextCursor does not accept one beyond
        // the end.
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min<int>(kept.cursor, int(kept.text.size())));
        edit->setTextCursor(cursor);
        m_limiting = false;
    }
    // Remembers the text as kept, not as typed: the next change is compared with what the field
    // really holds.
    m_lastText = kept.text;
    m_characterCount = int(kept.text.size());
    m_counter->setText(QString::number(m_characterCount) + QStringLiteral(" / ") + QString::number(maxLength));
    QFont font = m_counter->font();
    const QColor background = scheme().surfaceContainerLow;
    // The higher threshold is tested first, because a count of 156 also passes the lower one. 140
    // gives the plain colour, 141 to 155 bold orange, 156 and more bold red.
    if (m_characterCount >= alertFromLength) {
        m_counter->setTextColor(readableText(QColor(0xF4, 0x43, 0x36), {background}));
        font.setBold(true);
    } else if (m_characterCount >= warnFromLength) {
        m_counter->setTextColor(readableText(QColor(0xFF, 0x98, 0x00), {background}));
        font.setBold(true);
    } else {
        m_counter->setTextColor(scheme().onSurfaceVariant);
        // The font was copied from the label and may still be bold from an earlier, longer text,
        // so it has to be reset here.
        font.setBold(false);
    }
    m_counter->setFont(font);
    // Text made of blanks counts as empty, matching the trim in _sendDirectMessage. The m_sending
    // part lets that method switch the button off and on just by calling this one.
    m_send->setEnabled(!m_lastText.trimmed().isEmpty() && !m_sending);
}

bool DirectMessageSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Enter is the keyboard's send key; Shift+Enter starts a new line.
    if (watched == m_field->textEdit() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            _sendDirectMessage();
            // Swallows the key even when nothing was sent, for example with an empty text;
            // otherwise the editor would insert a line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DirectMessageSheet::close()
{
    // Within this class the name hides QWidget::close(): it closes the surrounding sheet, not this
    // widget, and does nothing when there is no sheet.
    if (BottomSheet *sheet = BottomSheet::of(this))
        sheet->closeWith();
}

QCoro::Task<void> DirectMessageSheet::_sendDirectMessage()
{
    const QString text = m_field->text().trimmed();
    // The button is disabled in these cases, but the Enter key comes here directly, so the method
    // has to check for itself.
    if (text.isEmpty() || m_sending)
        co_return;
    // The user can close the sheet while the coroutine waits. The pointer then turns null, and the
    // code after each wait can tell.
    QPointer<DirectMessageSheet> self(this);
    bw::DependencyScope *scope = bw::findScope(this);
    if (!scope)
        co_return;
    QPointer<ConnectionProvider> connection = &scope->read<ConnectionProvider>();
    QPointer<MessagesProvider> messages = &scope->read<MessagesProvider>();
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    // Tested before m_sending is set, so returning here leaves the text and the button as they
    // were for another try.
    if (connection->deviceInfo().connectionState != ConnectionState::connected) {
        reportError(this, l10n.notConnectedToDevice());
        co_return;
    }
    // Set before the first wait, so a second click or Enter in the meantime returns at the top.
    // The call that follows makes the button show it.
    m_sending = true;
    onTextChanged();
    // A copy in the coroutine's own frame: the destination is stored after a wait, when the sheet
    // and its m_contact may be gone.
    const Contact contact = m_contact;
    try {
        const Message message = outgoingMessage(QStringLiteral("_dm_sent"), text, connection->deviceInfo().publicKey,
                                                contact.publicKey);
        // The same id goes to the message list, to the radio call and to awaitTaken, which ties
        // the three together.
        const QString id = message.id;
        // Listed before the radio call starts, so the entry is already there when anything about
        // this id is reported.
        messages->addSentMessage(message, contact);
        QCoro::Task<bool> sending = connection->sendTextMessage(
            {.contactPublicKey = contact.publicKey, .text = text, .messageId = id, .contact = contact});
        co_await awaitTaken(messages, id, std::move(sending));
        // A try of its own keeps a storage failure out of the outer handler, which would report
        // the message as not sent. This part uses local copies, so it also runs when the sheet has
        // been closed meanwhile.
        try {
            QCoro::Task<> remembering = MessageDestinationPreferences::setDestination(
                contact.type == ContactType::room ? QStringLiteral("room") : QStringLiteral("contact"),
                contact.publicKeyHex());
            co_await remembering;
        } catch (const std::exception &error) {
            // The message went; a failed send report here would only invite sending it twice.
            bw::logDebug(QStringLiteral("⚠️ [DirectMessage] Could not remember the destination: ") + bw::errorText(error));
        }
        if (!self)
            co_return;
        // Has to be reset on both ways out, here and in the handler below, or the panel could not
        // send again.
        m_sending = false;
        m_field->setText(QString());
        m_field->input()->clearFocus();
        close();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_sending = false;
        // Enables the button again. The text is left in the field, so the user can retry without
        // typing it anew.
        onTextChanged();
        reportError(this, LocalizationScope::catalogueOf(this).failedToSend(bw::errorText(error)));
    }
}

QCoro::Task<void> DirectMessageSheet::_insertCurrentLocation()
{
    QPointer<DirectMessageSheet> self(this);
    // Refers to the QPointer in the same coroutine frame, so it stays valid across the waits.
    // After the sheet is gone the reports are dropped silently.
    const auto report = [&self](const QString &text) {
        if (self)
            reportError(self, text);
    };
    try {
        bw::LocationService &location = bw::LocationService::instance();
        bw::LocationPermission permission = co_await location.checkPermission();
        // A plain denial can still be turned round, so the user is asked once. Only a second
        // denial ends the attempt.
        if (permission == bw::LocationPermission::denied) {
            permission = co_await location.requestPermission();
            if (permission == bw::LocationPermission::denied) {
                report(QStringLiteral("Location permission denied"));
                co_return;
            }
        }
        // Checked after the request, since this state can come from the first check or from the
        // user's answer to the request.
        if (permission == bw::LocationPermission::deniedForever) {
            report(QStringLiteral("Location permission permanently denied"));
            co_return;
        }
        const bw::Position fix = co_await location.getCurrentPosition(kFixTimeLimitMs);
        if (!self)
            co_return;
        const QString snippet = locationSnippet(fix.latitude, fix.longitude);
        QPlainTextEdit *edit = m_field->textEdit();
        // The snippet goes in whole or not at all. With a snippet of 31 units, a text of 129 still
        // fits (160), while one of 130 is refused (161).
        if (edit->toPlainText().size() + snippet.size() > maxLength) {
            // The number is written out in the text and has to change together with maxLength.
            report(QStringLiteral("Adding location would exceed 160 character limit"));
            co_return;
        }
        QTextCursor cursor = edit->textCursor();
        const bool validSelection = cursor.position() >= 0 && cursor.position() <= edit->toPlainText().size();
        if (!validSelection)
            cursor.movePosition(QTextCursor::End);
        cursor.insertText(snippet);
        // textCursor() hands out a copy, so the editor's caret moves behind the snippet only when
        // the copy is set back.
        edit->setTextCursor(cursor);
    } catch (const bw::LocationError &error) {
        // Comes before the general handler because this type carries its message in text().
        report(QStringLiteral("Failed to get location: ") + error.text());
    } catch (const std::exception &error) {
        report(QStringLiteral("Failed to get location: ") + bw::errorText(error));
    }
}
