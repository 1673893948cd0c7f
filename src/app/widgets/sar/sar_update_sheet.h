#pragma once

#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_template.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QAbstractButton;

namespace bw::ui {
class BottomSheet;
class TextField;
} // namespace bw::ui

// Stand-in for the SAR marker sheet while it is being built elsewhere: the least the map tab needs
// (first template, default destination, notes, send). It hands back emoji, name, position, room
// key, send-to-channel flag and colour index, waits for the caller, then closes.
class SarUpdateSheet : public QWidget {
    Q_OBJECT
public:
    using OnSend = std::function<QCoro::Task<void>(QString emoji, QString name, bw::Position position,
                                                   std::optional<QByteArray> roomPublicKey, bool sendToChannel,
                                                   int colorIndex)>;

    SarUpdateSheet(OnSend onSend, std::optional<bw::Position> initialPosition, bool allowLocationRefresh,
                   QWidget *parent = nullptr);
    static bw::ui::BottomSheet *open(QWidget *context, OnSend onSend, std::optional<bw::Position> initialPosition,
                                     bool allowLocationRefresh);

    const OnSend onSend;
    const std::optional<bw::Position> initialPosition;
    const bool allowLocationRefresh;

    void selectTemplate(const SarTemplate &sarTemplate) { _selectedTemplate = sarTemplate; }
    void selectDestination(const Contact &destination) { _selectedDestination = destination; }
    bw::ui::TextField *notesField() const { return m_notes; }
    QAbstractButton *sendButton() const { return m_send; }
    QCoro::Task<void> send();

private:
    std::optional<SarTemplate> _selectedTemplate;
    std::optional<Contact> _selectedDestination;
    bw::ui::TextField *m_notes;
    QAbstractButton *m_send;
};
