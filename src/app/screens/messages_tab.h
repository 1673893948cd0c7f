#pragma once

#include "location/location_service.h"
#include "models/contact.h"
#include "models/message.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ConnectionProvider;
class ContactsProvider;
class DrawingProvider;
class MapProvider;
class MessageComposer;
class MessageListModel;
class MessageListView;
class MessagesProvider;
class QStackedWidget;

// The messages tab, tab 0 of the home screen: the recent messages of the conversation chosen as
// the composer's destination (the public channel shows every kind, a team member or a room only
// theirs), newest at the bottom, with the composer bar at its foot. It restores the remembered
// destination once the contacts have loaded, marks received messages read when it opens, scrolls
// to and highlights a message another page asked for, and sends texts and SAR markers.
//
// It keeps no state while another tab is shown: the home screen makes a new one each time it is
// shown. Build it with its parent so that it finds the dependency scope and the catalogue from its
// constructor on.
class MessagesTab : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 highlightMs = 2000;

    explicit MessagesTab(std::function<void()> onNavigateToMap, QWidget *parent = nullptr);
    ~MessagesTab() override;

    // Called (no arguments) after the tab has handed MapProvider a target.
    std::function<void()> onNavigateToMap;

    // --- The tab's state ------------------------------------------------------------------------
    int characterCount = 0;
    std::optional<QString> highlightedMessageId;
    QString destinationType = QStringLiteral("channel");
    std::optional<Contact> selectedRecipient;

    // --- List, destination and scrolling -------------------------------------------------------
    QCoro::Task<> _loadSavedDestination();
    QList<Message> _getFilteredMessages(const MessagesProvider &messagesProvider) const;
    void _checkForNavigationRequest();
    void _scrollToMessage(const QString &messageId);
    QCoro::Task<> _handleRefresh();

    // --- Composer and sending ------------------------------------------------------------------
    void _updateCharacterCount();
    QString _getDestinationIcon() const;
    QString _getDestinationTooltip() const;
    void _showRecipientSelector();
    QCoro::Task<> _onRecipientSelected(QString type, std::optional<Contact> contact);
    void _showSarDialog();
    QCoro::Task<> _sendMessage();
    QCoro::Task<> _sendToChannel(QString text, ConnectionProvider &connectionProvider,
                                 MessagesProvider &messagesProvider);
    QCoro::Task<> _sendToRecipient(QString text, ConnectionProvider &connectionProvider,
                                   MessagesProvider &messagesProvider);
    QCoro::Task<> _sendSarMessage(QString emoji, QString name, bw::Position position,
                                  std::optional<QByteArray> roomPublicKey, bool sendToChannel, int colorIndex);

    // --- For tests and the page renderer -------------------------------------------------------
    // nullptr until the first message is shown.
    MessageListView *listView() const { return m_list; }
    MessageListModel *listModel() const { return m_model; }
    MessageComposer *composer() const { return m_composer; }
    // The empty view is shown in place of the list.
    bool isShowingEmptyView() const;
    // What a tap on the card of `message` does; false when it does nothing.
    bool _onCardTapped(const Message &message);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Whether the tab is still the one the home screen shows: every step after a wait asks.
    bool isStillShown() const;
    void rebuild();
    void ensureListView();
    // Made at their first use: the tab's first build makes neither.
    DrawingProvider *drawingProvider();
    MapProvider *mapProvider();
    void refreshDestinationButton();
    // Applies the stored recipient key once the contacts holder has loaded its list.
    void judgeSavedRecipient(const QString &publicKeyHex);
    void onFirstFrame();
    // The radio's own key, none until it has reported it.
    std::optional<QByteArray> ownKey() const;

    QPointer<MessagesProvider> m_messages;
    QPointer<ContactsProvider> m_contacts;
    QPointer<ConnectionProvider> m_connection;
    QPointer<MapProvider> m_map;
    QPointer<DrawingProvider> m_drawings;

    QStackedWidget *m_stack = nullptr;
    MessageListView *m_list = nullptr;
    MessageListModel *m_model = nullptr;
    QWidget *m_empty = nullptr;
    MessageComposer *m_composer = nullptr;
    std::optional<QString> m_pendingRecipientKey;
    bool m_firstFrameDone = false;
};
