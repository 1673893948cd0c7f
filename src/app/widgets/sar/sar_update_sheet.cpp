#include "widgets/sar/sar_update_sheet.h"

#include "core/scope_lookup.h"
#include "l10n/localization_scope.h"
#include "providers/contacts_provider.h"
#include "services/sar_template_service.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "ui/typography.h"

#include <QVBoxLayout>

SarUpdateSheet::SarUpdateSheet(OnSend onSend, std::optional<bw::Position> initialPosition, bool allowLocationRefresh,
                               QWidget *parent)
    : QWidget(parent), onSend(std::move(onSend)), initialPosition(std::move(initialPosition)),
      allowLocationRefresh(allowLocationRefresh)
{
    const AppLocalizations &l10n = LocalizationScope::catalogueOf(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(bw::ui::makeLabel(l10n.sendSarMarker(), bw::ui::TextStyle::titleLarge, this));
    if (!allowLocationRefresh)
        layout->addWidget(bw::ui::makeLabel(l10n.fromMap(), bw::ui::TextStyle::labelSmall, this));
    m_notes = new bw::ui::TextField(this, bw::ui::TextField::Mode::multiLine);
    m_notes->setPlaceholder(l10n.addAdditionalInformation());
    layout->addWidget(m_notes);
    m_send = new bw::ui::Button(l10n.sendSarMarker(), bw::ui::Button::Variant::filled, this);
    layout->addWidget(m_send);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });

    SarTemplateService &templates = SarTemplateService::instance();
    if (!templates.templates().isEmpty())
        _selectedTemplate = templates.templates().front();
    if (bw::DependencyScope *scope = bw::findScope(this)) {
        const QList<Contact> destinations = scope->read<ContactsProvider>().roomsAndChannels();
        for (const Contact &contact : destinations) {
            if (contact.type == ContactType::room) {
                _selectedDestination = contact;
                break;
            }
        }
        if (!_selectedDestination && !destinations.isEmpty())
            _selectedDestination = destinations.front();
    }
}

bw::ui::BottomSheet *SarUpdateSheet::open(QWidget *context, OnSend onSend, std::optional<bw::Position> initialPosition,
                                          bool allowLocationRefresh)
{
    auto *sheet = new SarUpdateSheet(std::move(onSend), std::move(initialPosition), allowLocationRefresh, context);
    return bw::ui::BottomSheet::open(context, sheet, bw::ui::SheetOptions{.heightFraction = 0.9});
}

QCoro::Task<void> SarUpdateSheet::send()
{
    if (!_selectedTemplate || !_selectedDestination || !initialPosition || !onSend)
        co_return;
    const QString notes = m_notes->text().trimmed();
    const QString name = notes.isEmpty() ? _selectedTemplate->name : _selectedTemplate->name + QStringLiteral(" - ") + notes;
    const bool toChannel = _selectedDestination->type == ContactType::channel;
    std::optional<QByteArray> roomKey;
    if (!toChannel)
        roomKey = _selectedDestination->publicKey;
    QPointer<SarUpdateSheet> guard(this);
    co_await onSend(_selectedTemplate->emoji, name, *initialPosition, roomKey, toChannel, _selectedTemplate->getColorIndex());
    if (guard && bw::ui::BottomSheet::of(guard))
        bw::ui::BottomSheet::of(guard)->closeWith();
}
