/*
 * Checks the sending of drawings as text messages to the public channel or to a room, against a
 * simulated radio and a test clock. A pass takes a list of drawings, creates a message for each
 * one it tries, sends them one after another and returns an outcome with the counts of sent and
 * failed. Tests start a pass through a probe, let time run with settle(), and then compare the
 * outcome, the texts at the radio, the stored messages and the shared flags. The last tests go
 * through the toolbar and its share sheets instead of starting the pass themselves.
 */
#include "widgets/map/drawing_sharing.h"
#include "widgets/map/drawing_share_sheet.h"
#include "widgets/map/drawing_toolbar.h"

#include "app/widgets/map/drawing_fixture.h"
#include "services/ble/radio_protocol.h"
#include "ui/list_tile.h"
#include "utils/drawing_message_parser.h"

#include <gtest/gtest.h>

namespace {

using drawing_test::DrawingFixture;
using Outcome = DrawingSharing::Outcome;

const QList<LatLng> lineA{{46.05, 14.5}, {46.06, 14.51}};
const QList<LatLng> lineB{{46.07, 14.52}, {46.071, 14.525}, {46.072, 14.53}};

class DrawingSharingTest : public DrawingFixture {
protected:
    // The base set-up has to run first, because navigator, radio and clock are used right after
    // it.
    void SetUp() override
    {
        DrawingFixture::SetUp();
        context = new QWidget(navigator->currentPage());
        // When each send reached the radio.
        radio.onCommand = [this](const bw::frame::Frame &frame) {
            // Both kinds of send are noted as they arrive, before the radio answers, so refused
            // ones are counted as well. Returning false leaves the answer to the simulated radio.
            if (frame.code == radio::cmd::sendChannelTextMessage || frame.code == radio::cmd::sendTextMessage)
                arrivals.append(clock.nowMs());
            return false;
        };
    }

    // Only starts the pass. The caller must let time run with settle() before the value can be
    // read.
    std::shared_ptr<bw::test::TaskProbe<Outcome>> shareToChannel(QList<MapDrawing> list)
    {
        return bw::test::probe(DrawingToolbar::_shareDrawingsToChannel(context.data(), std::move(list), &connection(),
                                                                       QStringLiteral("Base Camp")));
    }

    // A message id begins with a number followed by an underscore and its kind, as in
    // "<number>_channel_drawing_sent". That leading number is what has to grow.
    static qint64 idTime(const Message &message) { return message.id.section(QLatin1Char('_'), 0, 0).toLongLong(); }

    QList<QString> textsAtRadio() const
    {
        QList<QString> texts;
        for (const auto &sent : radio.sentTexts)
            texts.append(QString::fromUtf8(sent.text));
        return texts;
    }

    // Becomes null by itself when the widget is deleted, so a test can start a pass whose place
    // has already gone.
    QPointer<QWidget> context;
    QList<qint64> arrivals;
};

TEST_F(DrawingSharingTest, SharesToThePublicChannelPacedWithIncreasingIdsAndFlagsEachDrawing)
{
    connectRadio();
    const MapDrawing a = addLine(lineA, drawing_test::red);
    // The north-east corner is given first; the text below still puts the lower corner first, as
    // 46.0, 14.5, 46.1, 14.6.
    const MapDrawing b = addRectangle({46.1, 14.6}, {46.0, 14.5}, drawing_test::blue);
    const MapDrawing c = addLine(lineB, drawing_test::cyan);

    auto pass = shareToChannel(drawings().getUnsharedDrawings());
    // Long enough for three sends and the two pauses between them.
    settle(1500);

    ASSERT_TRUE(pass->succeeded());
    EXPECT_EQ(*pass->value, (Outcome{.sent = 3}));
    // "t" is 0 for a line and 1 for a rectangle, and "c" is the palette index. A line lists its
    // points flat as latitude, longitude in "p", a rectangle its two corners in "b".
    EXPECT_EQ(textsAtRadio(), (QList<QString>{
                                  QStringLiteral(R"(D:{"t":0,"c":0,"p":[46.05,14.5,46.06,14.51]})"),
                                  QStringLiteral(R"(D:{"t":1,"c":1,"b":[46.0,14.5,46.1,14.6]})"),
                                  QStringLiteral(R"(D:{"t":0,"c":7,"p":[46.07,14.52,46.071,14.525,46.072,14.53]})"),
                              }));
    for (const auto &sent : radio.sentTexts) {
        EXPECT_TRUE(sent.channel);
        EXPECT_EQ(sent.channelIdx, 0);
    }
    ASSERT_EQ(arrivals.size(), 3);
    // A lower bound only: the time the radio takes to answer may come on top of the pause.
    EXPECT_GE(arrivals[1] - arrivals[0], DrawingSharing::pauseMs);
    EXPECT_GE(arrivals[2] - arrivals[1], DrawingSharing::pauseMs);

    const QList<Message> sent = drawingMessages();
    ASSERT_EQ(sent.size(), 3);
    // The messages must follow the order of the list, so the ids are laid out in the order the
    // drawings were made.
    const QStringList ids{a.id, b.id, c.id};
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Message &m = sent[i];
        EXPECT_TRUE(m.id.endsWith(QStringLiteral("_channel_drawing_sent"))) << m.id.toStdString();
        EXPECT_EQ(m.messageType, MessageType::channel);
        EXPECT_EQ(m.channelIdx, 0);
        EXPECT_TRUE(m.recipientPublicKey.isEmpty());
        // A sent message names the own radio as its sender, by the first six bytes of its key.
        EXPECT_EQ(m.senderPublicKeyPrefix, radio.state.publicKey.left(6));
        EXPECT_EQ(m.drawingId, ids[i]);
        EXPECT_EQ(m.text, textsAtRadio()[i]);
        EXPECT_EQ(m.deliveryStatus, MessageDeliveryStatus::sent);
        if (i > 0) {
            // Strictly greater, because two messages made in the same millisecond would otherwise
            // share one id.
            EXPECT_GT(idTime(m), idTime(sent[i - 1]));
        }
    }
    // After the pass nothing is left to share, which shows that all three flags were set in the
    // holder.
    EXPECT_TRUE(drawings().getUnsharedDrawings().isEmpty());
    EXPECT_TRUE(systemMessages(QStringLiteral("error")).isEmpty());
}

TEST_F(DrawingSharingTest, ARoomGetsADirectMessageWithItsKeyAndNoChannel)
{
    connectRadio();
    const Contact room = addRoom();
    const MapDrawing a = addLine(lineA);

    auto pass = bw::test::probe(DrawingToolbar::_shareDrawingsToRoom(context.data(), {a}, &connection(),
                                                                     QStringLiteral("Base Camp"), room));
    settle(800);

    ASSERT_TRUE(pass->succeeded());
    EXPECT_EQ(*pass->value, (Outcome{.sent = 1}));
    ASSERT_EQ(radio.sentTexts.size(), 1);
    EXPECT_FALSE(radio.sentTexts[0].channel);
    EXPECT_EQ(radio.sentTexts[0].recipientKey, room.publicKey);
    // The text is the same as for a channel; only the way it is addressed differs.
    EXPECT_EQ(QString::fromUtf8(radio.sentTexts[0].text), DrawingMessageParser::createDrawingMessage(a));
    const QList<Message> sent = drawingMessages();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].id.endsWith(QStringLiteral("_contact_drawing_sent")));
    EXPECT_EQ(sent[0].messageType, MessageType::contact);
    // Unset and not 0, since 0 is the index of the public channel.
    EXPECT_EQ(sent[0].channelIdx, std::nullopt);
    EXPECT_EQ(sent[0].recipientPublicKey, room.publicKey);
    // Read from the holder again: the local copy was made before the share and does not change.
    EXPECT_TRUE(drawings().getDrawingById(a.id)->isShared);
}

// A refusal of the radio: the drawing stays unshared, its message fails, the next drawing goes at
// once, and the user is told.
TEST_F(DrawingSharingTest, ARefusedSendLeavesItsDrawingUnsharedAndItsMessageFailed)
{
    connectRadio();
    const MapDrawing a = addLine(lineA);
    const MapDrawing b = addLine(lineB);
    // Only the first channel send is refused, so the second shows that the pass goes on.
    radio.refuseNext(radio::cmd::sendChannelTextMessage, 1);

    auto pass = shareToChannel({a, b});
    settle(1000);

    // The probe succeeds because the pass ran to its end. Whether the drawings got through is told
    // by the counts in the outcome.
    ASSERT_TRUE(pass->succeeded());
    EXPECT_EQ(*pass->value, (Outcome{.sent = 1, .failed = 1}));
    const QList<Message> sent = drawingMessages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].drawingId, a.id);
    EXPECT_EQ(sent[0].deliveryStatus, MessageDeliveryStatus::failed);
    // Only failure is ruled out here; the test does not fix how far the delivery has come.
    EXPECT_NE(sent[1].deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_FALSE(drawings().getDrawingById(a.id)->isShared);
    EXPECT_TRUE(drawings().getDrawingById(b.id)->isShared);
    ASSERT_EQ(arrivals.size(), 2);
    // The pause follows a successful send only, so after a refusal the next drawing arrives sooner
    // than a full pause.
    EXPECT_LT(arrivals[1] - arrivals[0], DrawingSharing::pauseMs);
    EXPECT_EQ(systemMessages(QStringLiteral("error")).size(), 1);
}

// One drawing is one message, whatever its length: a text longer than the radio carries fails
// before it leaves, and says so.
TEST_F(DrawingSharingTest, ADrawingTooLongForTheRadioFailsVisibly)
{
    connectRadio();
    QList<LatLng> points;
    // Steps with several decimals make every pair of numbers long, so forty points go well past
    // the limit.
    for (int i = 0; i < 40; ++i)
        points.append({46.0 + i * 0.00137, 14.5 + i * 0.00291});
    const MapDrawing long_ = addLine(points);
    // The limit is in bytes, so the UTF-8 size is measured. The assertion keeps the test honest
    // should the format become shorter.
    ASSERT_GT(DrawingMessageParser::createDrawingMessage(long_).toUtf8().size(), radio::maxTextBytes);

    auto pass = shareToChannel({long_});
    settle(500);

    ASSERT_TRUE(pass->succeeded());
    EXPECT_EQ(pass->value->failed, 1);
    EXPECT_TRUE(radio.sentTexts.isEmpty());
    // The message exists although the radio never saw the text, so the user can see which drawing
    // failed.
    ASSERT_EQ(drawingMessages().size(), 1);
    EXPECT_EQ(drawingMessages()[0].deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_FALSE(drawings().getDrawingById(long_.id)->isShared);
    ASSERT_EQ(systemMessages(QStringLiteral("error")).size(), 1);
    // Only the start is compared, because the reason for the failure follows it.
    EXPECT_TRUE(systemMessages(QStringLiteral("error"))[0].text.startsWith(QStringLiteral("Could not share 1 drawing: ")));
}

TEST_F(DrawingSharingTest, ARoomThatRefusesFailsTheMessage)
{
    connectRadio();
    const Contact room = addRoom();
    const MapDrawing a = addLine(lineA);
    // A room is reached by a different command from the channel, so the refusal has to be set for
    // that one.
    radio.refuseNext(radio::cmd::sendTextMessage, 1);

    auto pass = bw::test::probe(DrawingToolbar::_shareDrawingsToRoom(context.data(), {a}, &connection(), {}, room));
    settle(800);

    ASSERT_TRUE(pass->succeeded());
    EXPECT_EQ(pass->value->failed, 1);
    ASSERT_EQ(drawingMessages().size(), 1);
    EXPECT_EQ(drawingMessages()[0].deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_FALSE(drawings().getDrawingById(a.id)->isShared);
}

TEST_F(DrawingSharingTest, ALinkLostMidPassFailsTheDrawingInFlightAndSendsNoMore)
{
    connectRadio();
    const MapDrawing a = addLine(lineA);
    const MapDrawing b = addLine(lineB);
    const MapDrawing c = addRectangle({46.0, 14.5}, {46.1, 14.6});
    // The first drawing goes; the link goes away when the second reaches the radio.
    radio.onCommand = [this, count = 0](const bw::frame::Frame &frame) mutable {
        // This handler replaces the one from the set-up, so arrivals stays empty here. The count
        // lives inside the lambda, and the drop is armed while the second send is being handled.
        if (frame.code == radio::cmd::sendChannelTextMessage && ++count == 2)
            radio.dropLinkOnNext(radio::cmd::sendChannelTextMessage);
        return false;
    };

    auto pass = shareToChannel({a, b, c});
    settle(3000);

    ASSERT_TRUE(pass->succeeded());
    // The third drawing is in neither count: once the link is lost the pass stops and does not try
    // it.
    EXPECT_EQ(*pass->value, (Outcome{.sent = 1, .failed = 1, .linkLost = true}));
    const QList<Message> sent = drawingMessages();
    // No message is made for the third drawing either, so nothing is shown as failed that was
    // never tried.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_NE(sent[0].deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_EQ(sent[1].deliveryStatus, MessageDeliveryStatus::failed);
    EXPECT_TRUE(drawings().getDrawingById(a.id)->isShared);
    EXPECT_FALSE(drawings().getDrawingById(b.id)->isShared);
    EXPECT_FALSE(drawings().getDrawingById(c.id)->isShared);
    const QList<Message> errors = systemMessages(QStringLiteral("error"));
    // One report for the whole pass, not one for each drawing left behind.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].text, QStringLiteral("Not connected to device"));
}

TEST_F(DrawingSharingTest, APassStartedWhileAnotherSendsTheSameDrawingsSkipsThem)
{
    connectRadio();
    const MapDrawing a = addLine(lineA);
    const MapDrawing b = addLine(lineB);
    // A copy from before any send. Its entries still say unshared later on, so a pass cannot rely
    // on them to know what has gone out.
    const QList<MapDrawing> list = drawings().getUnsharedDrawings();

    auto first = shareToChannel(list);
    // Short enough that the first pass is still under way when the second begins.
    settle(100);
    auto second = shareToChannel(list); // the same list, as a sheet taken before the first pass
    settle(1500);
    // By now the first pass is over, so this covers drawings that were already sent, while the
    // second pass covers those still on their way.
    auto third = shareToChannel(list);
    settle(500);

    ASSERT_TRUE(first->succeeded() && second->succeeded() && third->succeeded());
    EXPECT_EQ(radio.sentTexts.size(), 2);
    EXPECT_EQ(drawingMessages().size(), 2);
    // Only the total is fixed: two drawings went out once each, whichever pass sent them.
    EXPECT_EQ(first->value->sent + second->value->sent + third->value->sent, 2);
    // Another destination still gets them.
    const Contact room = addRoom();
    // What has been sent is remembered for each destination, so the same list goes to the room in
    // full.
    auto toRoom = bw::test::probe(DrawingToolbar::_shareDrawingsToRoom(context.data(), list, &connection(), {}, room));
    settle(800);
    EXPECT_EQ(toRoom->value->sent, 2);
}

TEST_F(DrawingSharingTest, APlaceThatHasGoneSendsNothing)
{
    connectRadio();
    const MapDrawing a = addLine(lineA);
    // The pointer is null from here on, so the pass starts without a place to work from.
    delete context.data();

    auto pass = shareToChannel({a});
    settle(300);

    ASSERT_TRUE(pass->succeeded());
    // Ends as a normal result with the aborted flag set, and not as a failed task. No message is
    // left behind.
    EXPECT_TRUE(pass->value->aborted);
    EXPECT_TRUE(radio.sentTexts.isEmpty());
    EXPECT_TRUE(drawingMessages().isEmpty());
}

TEST_F(DrawingSharingTest, WithoutARadioNoSheetOpensAndTheUserIsTold)
{
    // The radio is never connected in this test, and there is a drawing to share, so the missing
    // link alone keeps the sheet away.
    addLine(lineA);
    auto *toolbar = new DrawingToolbar(navigator->currentPage());
    toolbar->_showShareDrawingsDialog();
    flush();
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(systemMessages(QStringLiteral("error")).size(), 1);
    EXPECT_EQ(systemMessages(QStringLiteral("error"))[0].text, QStringLiteral("Not connected to device"));

    // The way in for a single drawing makes the same check and adds a second report.
    toolbar->_showShareSingleDrawingDialog(drawings().drawings().first());
    flush();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(systemMessages(QStringLiteral("error")).size(), 2);
}

TEST_F(DrawingSharingTest, NothingUnsharedGivesTheInfoReportAndNoSheet)
{
    connectRadio();
    // A received drawing does not count as unshared, so it gives the share-all sheet nothing to
    // offer, though it can still be shared on its own.
    addReceived(QStringLiteral("r1"), drawing_test::green, lineA);
    auto *toolbar = new DrawingToolbar(navigator->currentPage());
    toolbar->_showShareDrawingsDialog();
    flush();
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(systemMessages(QStringLiteral("info")).size(), 1);
    EXPECT_EQ(systemMessages(QStringLiteral("info"))[0].text, QStringLiteral("All drawings have already been shared"));
}

// Two taps on the public-channel row of the share-all sheet: one pass, the row disabled while it
// runs, the sheet closed after it.
TEST_F(DrawingSharingTest, ADoubleTapOnTheShareAllSheetSendsOnce)
{
    connectRadio();
    addRoom();
    addLine(lineA);
    addLine(lineB);
    auto *toolbar = new DrawingToolbar(navigator->currentPage());
    toolbar->_showShareDrawingsDialog();
    flush();
    ASSERT_NE(sheet(), nullptr);
    auto *content = qobject_cast<DrawingShareSheet *>(sheet()->content());
    ASSERT_NE(content, nullptr);
    // The one room added above has its own row beside the channel.
    ASSERT_EQ(content->roomRows().size(), 1);
    EXPECT_EQ(content->channelRow()->title(), QStringLiteral("Public Channel"));

    content->channelRow()->click();
    // Clicked again before events are processed, so the second tap comes as early as it can.
    content->channelRow()->click();
    flush();
    EXPECT_FALSE(content->channelRow()->isEnabled());
    // This sheet stays open while the pass runs and closes only when it is over.
    EXPECT_NE(sheet(), nullptr);
    settle(1500);

    // One text for each of the two drawings; the second click added none.
    EXPECT_EQ(radio.sentTexts.size(), 2);
    EXPECT_EQ(drawingMessages().size(), 2);
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(DrawingSharingTest, TheOneDrawingSheetClosesFirstAndSendsJustThatDrawing)
{
    connectRadio();
    addLine(lineA);
    const MapDrawing received = addReceived(QStringLiteral("r1"), drawing_test::green, lineB);
    auto *toolbar = new DrawingToolbar(navigator->currentPage());

    toolbar->_showShareSingleDrawingDialog(received);
    flush();
    ASSERT_NE(sheet(), nullptr);
    auto *content = qobject_cast<DrawingShareSheet *>(sheet()->content());
    ASSERT_NE(content, nullptr);
    // No rooms: neither the room label nor room rows.
    EXPECT_TRUE(content->roomRows().isEmpty());
    // Both clicks come before flush(), because the sheet is gone after it and its content must not
    // be used any more.
    content->channelRow()->click();
    content->channelRow()->click();
    flush();
    // Closed before any time is given to the send, the other way round from the share-all sheet.
    EXPECT_EQ(sheet(), nullptr);
    settle(600);

    // The own line is unshared as well but stays out: this sheet sends just the drawing it was
    // opened for.
    ASSERT_EQ(radio.sentTexts.size(), 1);
    EXPECT_EQ(QString::fromUtf8(radio.sentTexts[0].text), DrawingMessageParser::createDrawingMessage(received));
    // Sharing a received drawing sets its flag just as it does for an own one.
    EXPECT_TRUE(drawings().getDrawingById(received.id)->isShared);
}

} // namespace
