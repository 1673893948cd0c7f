/*
 * Lets the user write one direct message and sends it from a coroutine that may outlive the sheet.
 * A click starts send, which lists the message, waits for the radio, then stores the destination
 * and closes. Since the widget and the providers can be destroyed during either wait, send works
 * from copies and guarded pointers after the first one, and touches the sheet again only if
 * isShown agrees.
 */
#include "widgets/messages/reply_sheet.h"

#include "core/logging.h"
#include "core/scope_lookup.h"
#include "core/text_format.h"
#include "l10n/localization_scope.h"
#include "providers/connection_provider.h"
#include "providers/messages_provider.h"
#include "services/message_destination_preferences.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/colors.h"
#include "ui/text_field.h"
#include "ui/typography.h"
#include "utils/toast_logger.h"
#include "widgets/messages/outgoing_message.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// The limit counts graphemes, as setMaxGraphemes takes it, so an emoji built from several code
// points uses one of the 160.
constexpr int maxCharacters = 160;

// The direct message composer of a reply: the text, its counter and Send. Sending adds the
// message with the contact (for automatic resends), hands it to the radio, remembers the contact
// as the composer's destination and closes.
class ReplySheet : public QWidget {
public:
    ReplySheet(Contact contact, QWidget *parent) : QWidget(parent), m_contact(std::move(contact))
    {
        setObjectName(QStringLiteral("replySheet"));
        const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 0, 16, 16);
        column->setSpacing(8);
        auto *header = new QHBoxLayout;
        auto *back = new bw::ui::IconButton(QStringLiteral("arrow_back"), l10n.close(), this);
        connect(back, &QAbstractButton::clicked, this, [this] { close(); });
        header->addWidget(back);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(0);
        titles->addWidget(bw::ui::makeLabel(l10n.directMessage(), bw::ui::TextStyle::titleMedium, this, true));
        bw::ui::PlainLabel *name = bw::ui::makeLabel(m_contact.displayName(), bw::ui::TextStyle::bodyMedium, this);
        name->setElided(true);
        titles->addWidget(name);
        header->addLayout(titles, 1);
        column->addLayout(header);

        m_field = new bw::ui::TextField(this, bw::ui::TextField::Mode::multiLine);
        m_field->setObjectName(QStringLiteral("replyText"));
        m_field->setPlaceholder(l10n.typeYourMessage());
        m_field->setMaxVisibleLines(3);
        m_field->setMaxGraphemes(maxCharacters);
        column->addWidget(m_field);
        m_send = new bw::ui::Button(l10n.sendDirectMessage(), bw::ui::Button::Variant::filled, this);
        m_send->setObjectName(QStringLiteral("replySend"));
        m_send->setIconName(QStringLiteral("send"));
        // textChanged has not fired yet for the empty field, so the disabled state is set by hand.
        m_send->setEnabled(false);
        connect(m_field, &bw::ui::TextField::textChanged, this,
                [this](const QString &text) { m_send->setEnabled(!text.trimmed().isEmpty()); });
        // The task is not awaited; the coroutine goes on by itself after the click handler
        // returns.
        connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
        column->addWidget(m_send, 0, Qt::AlignRight);
    }

private:
    // A sheet that is already closing may still exist, so a live pointer alone is not enough:
    // isClosing keeps send from closing it twice or showing a toast on it.
    bool isShown() const
    {
        bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::of(this);
        return sheet && !sheet->isClosing();
    }
    void close()
    {
        if (bw::ui::BottomSheet *sheet = bw::ui::BottomSheet::of(this))
            sheet->closeWith({});
    }

    QCoro::Task<> send()
    {
        // Trimming here matches the button's own test, so text of blanks alone is not sent.
        const QString text = m_field->text().trimmed();
        bw::DependencyScope *scope = bw::findScope(this);
        if (text.isEmpty() || !scope)
            co_return;
        QPointer<ReplySheet> self(this);
        QPointer<ConnectionProvider> connection(&scope->read<ConnectionProvider>());
        QPointer<MessagesProvider> messages(&scope->read<MessagesProvider>());
        if (connection->deviceInfo().connectionState != ConnectionState::connected) {
            ToastLogger::error(this, LocalizationScope::catalogueOf(this).notConnectedToDevice());
            co_return;
        }
        // The copy lives in the coroutine frame; m_contact goes away with the widget, yet the
        // contact is needed after the waits.
        const Contact contact = m_contact;
        // Disabled before the first wait, so a second click cannot send the same text twice.
        m_send->setEnabled(false);
        try {
            const Message message = outgoingMessage(QStringLiteral("_dm_sent"), text, connection->deviceInfo().publicKey,
                                                    contact.publicKey);
            messages->addSentMessage(message, contact);
            SendTextMessageArgs args{
                .contactPublicKey = contact.publicKey, .text = text, .messageId = message.id, .contact = contact};
            // A refusal marks the listed message failed but does not stop here: the destination is
            // still stored and the sheet closes, without an error toast.
            const bool taken = co_await connection->sendTextMessage(std::move(args));
            if (!taken && messages)
                messages->markMessageFailed(message.id);
            // Any type other than room is stored as contact.
            const QString type = contact.type == ContactType::room ? QStringLiteral("room") : QStringLiteral("contact");
            const std::optional<QString> keyHex = contact.publicKeyHex();
            co_await MessageDestinationPreferences::setDestination(type, keyHex);
            if (self && self->isShown())
                self->close();
        } catch (const std::exception &error) {
            if (self && self->isShown()) {
                ToastLogger::error(self, LocalizationScope::catalogueOf(self).failedToSend(bw::errorText(error)));
                // The text is still in the field, so enabling the button lets the user try again.
                self->m_send->setEnabled(true);
            }
        }
    }

    Contact m_contact;
    bw::ui::TextField *m_field = nullptr;
    bw::ui::Button *m_send = nullptr;
};

} // namespace

void openReplySheet(QWidget *context, const Contact &contact)
{
    bw::ui::BottomSheet::open(context, new ReplySheet(contact, context), bw::ui::SheetOptions{.heightFraction = 0.9});
}
