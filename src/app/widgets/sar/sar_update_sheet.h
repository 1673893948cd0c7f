#pragma once

#include "location/location_service.h"
#include "models/contact.h"
#include "models/sar_template.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ContactsProvider;
class QComboBox;
class QStackedLayout;
class QVBoxLayout;
class TemplateChip;

namespace bw::ui {
class BottomSheet;
class Button;
class IconButton;
class PlainLabel;
class Surface;
class TextField;
} // namespace bw::ui

// The SAR marker sheet: the user picks a marker template, a destination (a room or a channel from
// ContactsProvider.roomsAndChannels), the position and optional notes. The sheet sends and stores
// nothing: on send it validates the input and hands it to its caller, which builds and sends the
// "S:" text. Opened by the messages tab (no position: the sheet takes a fix and offers a refresh
// button) and by the map tab (the placed marker's position with accuracy 0: no location query, a
// "From Map" badge).
//
// Use (both callers):
//   SarUpdateSheet::open(this,
//       [tab = QPointer(this)](QString emoji, QString name, bw::Position position,
//                              std::optional<QByteArray> roomPublicKey, bool sendToChannel,
//                              int colorIndex) -> QCoro::Task<> {
//           if (tab)
//               co_await tab->_sendSarMessage(emoji, name, position, roomPublicKey, sendToChannel, colorIndex);
//       },
//       std::nullopt, true);   // messages tab; the map tab passes the marker's position and false
// or `co_await SarUpdateSheet::openAndWait(...)`, which gives true once a send has completed. The
// sheet keeps a copy of the callback while it runs, so its captures outlive a sheet dismissed
// meanwhile.
//
// The sheet calls onSend with, in this order: the template's stored emoji; its stored name (not
// the localized label), or name + " - " + the trimmed notes; the position; the room's 32-byte
// public key, none for a channel; whether the destination is a channel; the template's colour
// index 0-7. It waits for onSend and then closes itself with the result true. It shows no success
// of its own: the caller reports the outcome of its send. An exception that escapes onSend keeps
// the sheet open with its input and shows its text in a red bar.
class SarUpdateSheet : public QWidget {
    Q_OBJECT
public:
    using OnSend = std::function<QCoro::Task<>(QString emoji, QString name, bw::Position position,
                                               std::optional<QByteArray> roomPublicKey, bool sendToChannel,
                                               int colorIndex)>;

    // Positions less accurate than this many metres ask before they are sent.
    static constexpr double maxAccuracyWithoutWarning = 50.0;

    // Build it with the page that opens it as its parent, so that it finds the scope and the
    // catalogue. With `initialPosition` the location service is never asked.
    SarUpdateSheet(OnSend onSend, std::optional<bw::Position> initialPosition, bool allowLocationRefresh,
                   QWidget *parent);
    ~SarUpdateSheet() override;

    // Opens the sheet (90 % of the height) over the page of `context`. Its result is true when a
    // send completed and the sheet closed itself; no result when it was closed otherwise.
    static bw::ui::BottomSheet *open(QWidget *context, OnSend onSend, std::optional<bw::Position> initialPosition,
                                     bool allowLocationRefresh);
    static QCoro::Task<bool> openAndWait(QWidget *context, OnSend onSend, std::optional<bw::Position> initialPosition,
                                         bool allowLocationRefresh);

    const QList<SarTemplate> &templates() const { return _templates; }
    const std::optional<SarTemplate> &selectedTemplate() const { return _selectedTemplate; }
    const std::optional<Contact> &selectedDestination() const { return _selectedDestination; }
    const std::optional<bw::Position> &currentPosition() const { return _currentPosition; }
    bool isLoadingLocation() const { return _isLoadingLocation; }
    const std::optional<QString> &locationError() const { return _locationError; }
    bool isSending() const { return m_sending; }

    // What a tap on a card and a choice in the destination list do. A destination that is not
    // among the rooms and channels listed is ignored.
    void selectTemplate(const SarTemplate &sarTemplate);
    void selectDestination(const Contact &destination);

    // Takes a fresh fix (the refresh and retry buttons); the box shows its progress meanwhile.
    QCoro::Task<> _getCurrentLocation();
    // The send button.
    QCoro::Task<> _send();

private:
    QCoro::Task<> _initializeTemplates();
    void _setDefaultDestination();
    // Whether results may still be applied: the sheet exists and is not closing.
    bool isStillShown() const;
    void buildTemplateChips();
    void refreshDestinations();
    void refreshDestinationInfo();
    void refreshLocationBox();
    void refreshSendButton();
    void closeSheet(const QVariant &result);
    QWidget *buildHeader();
    QWidget *buildLocationBox();
    QWidget *buildDestinationChooser();

    OnSend _onSend;
    bool _allowLocationRefresh;
    QList<SarTemplate> _templates;
    std::optional<SarTemplate> _selectedTemplate;
    std::optional<Contact> _selectedDestination;
    std::optional<bw::Position> _currentPosition;
    bool _isLoadingLocation = false;
    std::optional<QString> _locationError;
    bool m_sending = false;
    // Each fix request counts up; only the latest may set the position or the error.
    int m_locationRequest = 0;

    QPointer<ContactsProvider> m_contacts;
    QList<Contact> m_destinations;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_chipColumn = nullptr;
    QVBoxLayout *m_destinationInfoSlot = nullptr;
    QList<TemplateChip *> m_chips;
    QStackedLayout *m_destinationStates = nullptr;
    QComboBox *m_destinationBox = nullptr;
    QWidget *m_destinationInfo = nullptr;
    QStackedLayout *m_locationStates = nullptr;
    QWidget *m_locationLoading = nullptr;
    bw::ui::Surface *m_locationErrorBox = nullptr;
    bw::ui::PlainLabel *m_locationErrorText = nullptr;
    QWidget *m_locationFix = nullptr;
    bw::ui::PlainLabel *m_coordinates = nullptr;
    bw::ui::PlainLabel *m_accuracy = nullptr;
    bw::ui::TextField *_notesController = nullptr;
    bw::ui::Button *m_sendButton = nullptr;
};
