#pragma once

#include "models/contact.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QPlainTextEdit;

namespace bw::map {
class MapView;
class TileProvider;
} // namespace bw::map
namespace bw::ui {
class BottomSheet;
class Button;
class PlainLabel;
class TextField;
} // namespace bw::ui

// Composes and sends one text message to one contact. The message is listed at once as sending,
// handed to the radio, and left to the message holder's delivery tracking and automatic resends;
// the contact becomes the composer's remembered destination. In simple mode a small map shows the
// contact's position. "My Location" puts the own position into the text.
class DirectMessageSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLength = 160;
    static constexpr int warnFromLength = 141;
    static constexpr int alertFromLength = 156;

    // Opens the sheet (90 % of the height) over the page of `context`; the contact card, the
    // details sheet and a message's reply action open it so.
    static bw::ui::BottomSheet *open(QWidget *context, const Contact &contact);

    DirectMessageSheet(Contact contact, QWidget *parent);

    const Contact &contact() const { return m_contact; }
    // The text's length in UTF-16 code units, as the counter shows it.
    int characterCount() const { return m_characterCount; }
    bw::ui::TextField *messageField() const { return m_field; }
    QPlainTextEdit *textEdit() const;
    bw::ui::Button *sendButton() const { return m_send; }
    bw::ui::Button *locationButton() const { return m_location; }
    bw::ui::PlainLabel *counter() const { return m_counter; }
    bw::map::MapView *mapPreview() const { return m_map; }

    // "📍 Lat: 46.05690, Lon: 14.50580".
    static QString locationSnippet(double latitude, double longitude);

    QCoro::Task<void> _sendDirectMessage();
    QCoro::Task<void> _insertCurrentLocation();

    // Where the map preview's tiles come from; none: the street map over the network. Tests and
    // the page renderer keep the preview off the network with their own.
    static void setPreviewTileProvider(std::shared_ptr<bw::map::TileProvider> provider);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void onTextChanged();
    void close();

    Contact m_contact;
    bw::ui::TextField *m_field = nullptr;
    bw::ui::PlainLabel *m_counter = nullptr;
    bw::ui::Button *m_send = nullptr;
    bw::ui::Button *m_location = nullptr;
    bw::map::MapView *m_map = nullptr;
    QString m_lastText;
    int m_characterCount = 0;
    bool m_limiting = false;
    bool m_sending = false;
};
