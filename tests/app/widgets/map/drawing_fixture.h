/*
 * Gives the drawing tests a common base on top of the screen fixture. Its helpers create drawings,
 * rooms and received items through the same holders the widgets read, so a test can set up state,
 * drive a widget and then look at the holders again. The message helpers filter the message
 * holder, which is where sent drawings and user reports both end up.
 */
#pragma once

#include "app/screens/screen_fixture.h"
#include "models/map_drawing.h"
#include "providers/contacts_provider.h"
#include "providers/drawing_provider.h"
#include "providers/messages_provider.h"
#include "support/drawing_samples.h"
#include "ui/bottom_sheet.h"

#include <QList>

namespace drawing_test {

// The names follow the palette order, and that index is what a shared drawing carries as its
// colour: red goes out as 0, blue as 1 and cyan as 7.
inline constexpr QRgb red = DrawingColors::palette[0].argb;
inline constexpr QRgb blue = DrawingColors::palette[1].argb;
inline constexpr QRgb green = DrawingColors::palette[2].argb;
inline constexpr QRgb yellow = DrawingColors::palette[3].argb;
inline constexpr QRgb orange = DrawingColors::palette[4].argb;
inline constexpr QRgb purple = DrawingColors::palette[5].argb;
inline constexpr QRgb pink = DrawingColors::palette[6].argb;
inline constexpr QRgb cyan = DrawingColors::palette[7].argb;

// The screen fixture with helpers for drawings: own lines and rectangles made through the drawing
// holder, received drawings, a room known to the holder and the radio, and the messages of a kind.
class DrawingFixture : public screens_test::ScreenFixture {
protected:
    DrawingProvider &drawings() { return scope.read<DrawingProvider>(); }
    MessagesProvider &messages() { return scope.read<MessagesProvider>(); }
    ContactsProvider &contacts() { return scope.read<ContactsProvider>(); }

    // The result is a copy taken at creation. To see a later change, such as the shared flag,
    // fetch the drawing again by its id.
    MapDrawing addLine(const QList<LatLng> &points, QRgb color = red)
    {
        return bw::test::drawings::drawLine(drawings(), points, color);
    }
    MapDrawing addRectangle(const LatLng &a, const LatLng &b, QRgb color = blue)
    {
        return bw::test::drawings::drawRectangle(drawings(), a, b, color);
    }
    // By default the drawing has a sender and a source message, so it gets a label that can be
    // tapped. Pass std::nullopt to leave either out.
    MapDrawing addReceived(const QString &id, QRgb color, const QList<LatLng> &points,
                           std::optional<QString> sender = QStringLiteral("Ana"),
                           std::optional<QString> messageId = QStringLiteral("m1"))
    {
        return bw::test::drawings::receive(drawings(), id, color, LineDrawing{.points = points}, std::move(sender),
                                           std::move(messageId));
    }

    // A room in the contacts holder and in the radio's own table.
    Contact addRoom(const QByteArray &name = "Base Camp Room", quint8 seed = 0x40)
    {
        bw::test::SimulatedRadio::Contact onRadio = bw::test::SimulatedRadio::makeContact(seed, name, 3);
        radio.state.contacts.append(onRadio);
        // The key is taken from the radio's contact, so both tables mean the same room and a
        // direct message to it finds its recipient.
        Contact room{.publicKey = onRadio.publicKey, .type = ContactType::room, .outPathLen = 2,
                     .advName = QString::fromUtf8(name), .lastAdvert = clock.nowSecs()};
        contacts().addOrUpdateContact(room);
        return room;
    }

    // Keeps the holder's order, which lets tests compare the n-th message with the n-th drawing
    // sent.
    QList<Message> messagesWhere(const std::function<bool(const Message &)> &test)
    {
        QList<Message> found;
        for (const Message &message : messages().messages()) {
            if (test(message))
                found.append(message);
        }
        return found;
    }
    QList<Message> drawingMessages()
    {
        return messagesWhere([](const Message &m) { return m.isDrawing; });
    }
    QList<Message> systemMessages(const QString &level)
    {
        // A system message carries its level, such as "error" or "info", in the sender name.
        return messagesWhere([&](const Message &m) { return m.messageType == MessageType::system && m.senderName == level; });
    }

    // Null when no sheet is open, which tests use to check that one was refused or has closed.
    bw::ui::BottomSheet *sheet() const { return bw::ui::BottomSheet::current(navigator); }
};

} // namespace drawing_test
