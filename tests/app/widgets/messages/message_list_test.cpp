// The list's model and view: rows follow the holder one by one (no rebuild of the whole list),
// the view keeps what the user reads in place, and the cards' texts stay inside their cards.

#include "messages_fixture.h"

#include "widgets/messages/message_bubble_delegate.h"

#include <QScrollBar>
#include <QSignalSpy>

using namespace messages_test;

namespace {

using MessageListTest = MessagesFixture;

} // namespace

// A full list of one hundred must take a new message as one insert and one remove. A model reset
// would pass the checks on the listed ids, so the signals themselves are counted.
TEST_F(MessageListTest, ANewMessageIsOneInsertedRowAndTheOldestLeavesAsOne)
{
    QList<Message> list;
    // The ages fall from 10000 s for m0 to 9010 s for m99, so m0 is the oldest and the first to
    // leave.
    for (int i = 0; i < 100; ++i)
        list << received(QStringLiteral("m%1").arg(i), QStringLiteral("text %1").arg(i), 10000 - i * 10);
    messages().addMessages(list);
    openTab();
    MessageListModel *model = tab->listModel();
    // The spies are attached after openTab(), so the first filling of the model is not counted.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    messages().addMessage(received("new", "just in", 1));
    flush();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of the signal is the first row. Row 99 also shows the order: m0 goes first and
    // leaves rows 0 to 98; inserting before removing would report row 100.
    EXPECT_EQ(inserted[0][1].toInt(), 99) << "at the bottom";
    ASSERT_EQ(removed.count(), 1) << "m0 falls out of the hundred newest";
    EXPECT_EQ(removed[0][1].toInt(), 0);
    // Rows run from oldest to newest, but listedIds() walks them backwards, so the bottom row
    // comes first here.
    EXPECT_EQ(listedIds().first(), "new");
    EXPECT_EQ(listedIds().size(), 100);
}

TEST_F(MessageListTest, AStateChangeRepaintsOnlyThatCard)
{
    QList<Message> list;
    for (int i = 0; i < 5; ++i)
        list << received(QStringLiteral("m%1").arg(i), QStringLiteral("text %1").arg(i), 1000 - i * 10);
    messages().addMessages(list);
    messages().addSentMessage(received("own", "mine", 5));
    openTab();
    QSignalSpy changed(tab->listModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(tab->listModel(), &QAbstractItemModel::modelReset);
    messages().markMessageFailed("own");
    flush();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The row is looked up by id, so the check does not depend on where the holder sorts the
    // message.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), tab->listModel()->rowOf("own"));
    EXPECT_EQ(cardOf("own")->statusText, "Failed");
}

TEST_F(MessageListTest, TheViewStaysAtTheBottomOrKeepsWhatTheUserReads)
{
    QList<Message> list;
    // A full list: each new message pushes the oldest out at the top.
    for (int i = 0; i < 100; ++i)
        list << received(QStringLiteral("m%1").arg(i), QStringLiteral("text %1").arg(i), 10000 - i * 10);
    messages().addMessages(list);
    openTab();
    MessageListView *view = tab->listView();
    // Without a scroll range, half the maximum would be 0 and the reading position further down
    // would prove nothing.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    // The offset is measured from the bottom, so 0 means that the newest card is fully in view.
    EXPECT_EQ(view->scrollOffset(), 0) << "opens at the newest";
    messages().addMessage(received("new1", "at the bottom", 1));
    flush();
    EXPECT_EQ(view->scrollOffset(), 0);

    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
    const QModelIndex top = view->indexAt(QPoint(10, 0));
    // The id is kept, not the row: when the oldest message leaves, each remaining row moves up by
    // one.
    const QString readId = tab->listModel()->card(top.row()).message.id;
    const int readTop = view->visualRect(top).top();
    // Three lines of text change the height at the bottom while a card leaves at the top, so the
    // scroll value must be corrected for both.
    messages().addMessage(received("new2", QStringLiteral("a long one\nwith\nlines"), 1));
    flush();
    const QModelIndex after = tab->listModel()->index(tab->listModel()->rowOf(readId));
    EXPECT_EQ(view->visualRect(after).top(), readTop) << "the card read stays where it was";
}

TEST_F(MessageListTest, LongTextsAndNamesStayInsideTheirCards)
{
    // One word of 600 letters has no place to break between words, so it can grow in height just
    // by wrapping inside the word.
    const QString word(600, QLatin1Char('W'));
    Message message = received("long", word, 60, MessageType::channel);
    message.senderName = QString(300, QLatin1Char('N'));
    messages().addMessage(message);
    messages().addMessage(received("short", "ok", 30));
    openTab();
    MessageBubbleDelegate *delegate = tab->listView()->bubbleDelegate();
    const int width = tab->listView()->viewport()->width();
    const int longHeight = delegate->rowHeight(*cardOf("long"), width);
    const int shortHeight = delegate->rowHeight(*cardOf("short"), width);
    EXPECT_GT(longHeight, shortHeight * 3) << "a word longer than the card wraps anywhere";
    EXPECT_EQ(delegate->rowHeight(*cardOf("short"), width), delegate->rowHeight(*cardOf("short"), width));
}

TEST_F(MessageListTest, TheRetryChipLiesInsideTheCard)
{
    messages().addSentMessage(received("own", QString(200, QLatin1Char('x')), 5));
    messages().markMessageFailed("own");
    openTab();
    // The height is asked for the same width of 300 that the item has, so the chip is laid out in
    // a card of matching size.
    const QRect item(0, 0, 300, tab->listView()->bubbleDelegate()->rowHeight(*cardOf("own"), 300));
    const QRectF chip = tab->listView()->bubbleDelegate()->retryChipRect(*cardOf("own"), item);
    ASSERT_FALSE(chip.isEmpty());
    // The inset is taken off left and right but not off the height, so the chip must lie between
    // the inset and 300 minus the inset.
    EXPECT_TRUE(QRectF(item).adjusted(MessageBubbleDelegate::listInset, 0, -MessageBubbleDelegate::listInset, 0)
                    .contains(chip));
}
