/*
 * Checks the SAR sheet from opening to a finished, failed or abandoned send. open() shows it with
 * a callback that records the values it is handed, then throws if failWith is set or waits if
 * release is set; the sheet's closing value lands in results. The position is either passed in,
 * mostly with refreshing off, or fetched from the fake location service, whose answers must be
 * queued before open(). settle() lets the asynchronous steps run between an action and its checks.
 * A last test, without the fixture, checks that badge and notice texts can be read in every theme.
 */
#include "sar_fixture.h"

#include "core/completion.h"
#include "support/readable_labels.h"
#include "ui/card.h"
#include "ui/colors.h"
#include "widgets/sar/sar_widgets.h"
#include "ui/button.h"
#include "ui/text_field.h"
#include "widgets/sar/sar_update_sheet.h"
#include "widgets/sar/template_chip.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>

using namespace sar_test;
using bw::LocationPermission;
using bw::Position;
using bw::test::FakeLocationService;
using bw::ui::BarKind;

namespace {

// Holds the callback's arguments in their order, since open() fills it by position. colorIndex
// starts at -1 because 0 is a real index, the one the fire template sends.
struct Handed {
    QString emoji;
    QString name;
    Position position;
    std::optional<QByteArray> roomKey;
    bool sendToChannel = false;
    int colorIndex = -1;
};

// Must match the seed 0x44 that addRoom() passes, as the tests find the room by this key.
const QByteArray kRoomKey(32, 0x44);

class SarSheetTest : public SarFixture {
protected:
    // Opens the sheet over the current page; its callback records what it is handed and waits
    // for `release` when one is set.
    SarUpdateSheet *open(std::optional<Position> initial = std::nullopt, bool allowRefresh = true)
    {
        bw::ui::BottomSheet *opened = SarUpdateSheet::open(
            page(),
            [this](QString emoji, QString name, Position position, std::optional<QByteArray> roomKey,
                   bool sendToChannel, int colorIndex) -> QCoro::Task<> {
                // Recorded before the throw and the wait, so handed also shows a call that fails
                // or is still running.
                handed.push_back({emoji, name, position, roomKey, sendToChannel, colorIndex});
                // Thrown inside a coroutine, the exception is kept in the task and comes out where
                // the task is awaited, not at the call.
                if (failWith)
                    throw std::runtime_error(failWith->toStdString());
                if (release)
                    co_await *release;
            },
            std::move(initial), allowRefresh);
        opened->onResult([this](const QVariant &value) { results.push_back(value); });
        settle(100);
        return qobject_cast<SarUpdateSheet *>(opened->content());
    }

    void addRoom() { contacts().addOrUpdateContact(contact(QStringLiteral("🏠 Base Camp"), ContactType::room, std::nullopt, 0x44)); }
    void addChannel() { contacts().addOrUpdateContact(contact(QStringLiteral("Team Alpha"), ContactType::channel, std::nullopt, 0x55)); }

    static bw::ui::Button *sendButton(SarUpdateSheet *s) { return s->findChild<bw::ui::Button *>(QStringLiteral("sarSend")); }
    static QComboBox *destinationBox(SarUpdateSheet *s) { return s->findChild<QComboBox *>(QStringLiteral("sarDestination")); }
    static QList<TemplateChip *> chips(SarUpdateSheet *s) { return s->findChildren<TemplateChip *>(); }
    static void setNotes(SarUpdateSheet *s, const QString &text)
    {
        s->findChild<bw::ui::TextField *>(QStringLiteral("sarNotes"))->setText(text);
    }
    void pressSend(SarUpdateSheet *s)
    {
        sendButton(s)->click();
        settle(100);
    }
    // A missing widget and a hidden one both count as not showing.
    static bool showing(SarUpdateSheet *s, const char *name)
    {
        QWidget *widget = s->findChild<QWidget *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(s);
    }

    std::vector<Handed> handed;
    std::vector<QVariant> results;
    // Empty unless a test calls emplace() before sending; the callback then stays suspended until
    // complete(), which lets the test look at the sheet in the middle of a send.
    std::optional<bw::Completion<bool>> release;
    std::optional<QString> failWith;
};

TEST_F(SarSheetTest, HandsBackTheSixValuesInOrderWaitsForTheCallerAndThenCloses)
{
    addRoom();
    // Queued before open(), because without an initial position the sheet asks for a fix as soon
    // as it opens.
    location.currentPositionAnswers.push_back(FakeLocationService::at(46.0569, 14.5058, 7));
    SarUpdateSheet *s = open();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->selectedDestination());
    EXPECT_EQ(s->selectedDestination()->publicKey, kRoomKey) << "the most recently seen room is preselected";
    EXPECT_TRUE(showing(s, "sarPersistentInfo"));
    EXPECT_EQ(s->selectedTemplate()->id, QStringLiteral("default_found_person"));
    // The second chip is the built-in fire template, which supplies the emoji, the name and the
    // colour index 0 checked below.
    chips(s).at(1)->click();
    setNotes(s, QStringLiteral("  car park  "));
    release.emplace();
    pressSend(s);

    ASSERT_EQ(handed.size(), 1u);
    const Handed &h = handed.front();
    EXPECT_EQ(h.emoji, QStringLiteral("🔥"));
    // The name is the template's, then " - " and the trimmed notes.
    EXPECT_EQ(h.name, QStringLiteral("Fire - car park"));
    EXPECT_DOUBLE_EQ(h.position.latitude, 46.0569);
    EXPECT_DOUBLE_EQ(h.position.longitude, 14.5058);
    EXPECT_EQ(h.roomKey, std::optional(kRoomKey));
    EXPECT_FALSE(h.sendToChannel);
    EXPECT_EQ(h.colorIndex, 0);
    EXPECT_NE(sheet(), nullptr) << "open while the caller sends";
    EXPECT_FALSE(sendButton(s)->isEnabled()) << "no second send while one runs";

    // Lets the callback finish. Only after that may the sheet close, with true as its value.
    release->complete(true);
    settle(100);
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), QVariant(true));
    EXPECT_FALSE(bar()) << "the sheet reports nothing itself";
}

// The task yields true after a completed send and false after the back button. The passed position
// lets the sheet send without waiting for a fix.
TEST_F(SarSheetTest, OpenAndWaitTellsWhetherASendCompleted)
{
    const SarUpdateSheet::OnSend onSend = [this](QString emoji, QString, Position, std::optional<QByteArray>, bool,
                                                 int) -> QCoro::Task<> {
        handed.push_back({.emoji = emoji});
        co_return;
    };
    for (const bool send : {true, false}) {
        // The probe watches the task without blocking on it, so the test can press a button while
        // it is pending.
        auto closed = bw::test::probe(SarUpdateSheet::openAndWait(page(), onSend, FakeLocationService::at(46, 14, 0), false));
        settle(100);
        auto *s = qobject_cast<SarUpdateSheet *>(sheet()->content());
        ASSERT_NE(s, nullptr);
        s->findChild<QAbstractButton *>(send ? QStringLiteral("sarSend") : QStringLiteral("sarSheetBack"))->click();
        settle(100);
        ASSERT_TRUE(closed->done);
        EXPECT_EQ(closed->value, send);
    }
    // Two rounds but one entry: going back never reaches onSend.
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(SarSheetTest, TheStoredEnglishNameIsSentInEveryLanguage)
{
    // Attached before the sheet is built, so the chip gets its German label. The name handed over
    // must stay the stored English one, whatever the user reads.
    LocalizationScope::attach(window, &LocalizationScope::catalogueFor(QStringLiteral("de")));
    SarUpdateSheet *s = open(FakeLocationService::at(46, 14, 0), false);
    EXPECT_NE(chips(s).first()->label(), QStringLiteral("Found Person"));
    setNotes(s, QStringLiteral("car park"));
    pressSend(s);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.front().name, QStringLiteral("Found Person - car park"));
    // The index is not the chip's place in the row: the first chip sends 2, and the fire template,
    // second in the row, sends 0.
    EXPECT_EQ(handed.front().colorIndex, 2);
}

// A room is addressed by its key with sendToChannel off. For a channel, the public one or an added
// one, the key is left out and the flag is on.
TEST_F(SarSheetTest, ChannelsAreSentWithoutAKeyAndRoomsWithTheirs)
{
    addChannel();
    SarUpdateSheet *s = open(FakeLocationService::at(46, 14, 0), false);
    ASSERT_TRUE(s->selectedDestination());
    EXPECT_TRUE(s->selectedDestination()->isPublicChannel()) << "without a room the first entry is preselected";
    EXPECT_TRUE(showing(s, "sarEphemeralInfo"));
    QComboBox *box = destinationBox(s);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(box->currentIndex()), l10n->publicChannel());

    // The sheet is still open here, so its chooser has to grow from two entries to three on its
    // own.
    addRoom();
    ASSERT_EQ(box->count(), 3) << "the chooser follows the contacts holder";
    struct Case {
        QByteArray key;
        std::optional<QByteArray> handedKey;
        bool toChannel;
    };
    const Case cases[] = {{QByteArray(32, 0), std::nullopt, true},
                          {QByteArray(32, 0x55), std::nullopt, true},
                          {kRoomKey, kRoomKey, false}};
    sheet()->closeNow();
    flush();
    for (const Case &c : cases) {
        s = open(FakeLocationService::at(46, 14, 0), false);
        const QList<Contact> entries = contacts().roomsAndChannels();
        // The chooser lists its entries in the order of roomsAndChannels(), so the distance from
        // the start of that list is the row to pick.
        const auto at = std::find_if(entries.cbegin(), entries.cend(), [&](const Contact &e) { return e.publicKey == c.key; });
        ASSERT_NE(at, entries.cend());
        // Stands in for the user's pick. QComboBox emits activated() only on user interaction, so
        // setCurrentIndex() would not tell the sheet of a choice.
        emit destinationBox(s)->activated(int(at - entries.cbegin()));
        EXPECT_EQ(s->selectedDestination()->publicKey, c.key);
        handed.clear();
        pressSend(s);
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed.front().roomKey, c.handedKey);
        EXPECT_EQ(handed.front().sendToChannel, c.toChannel);
    }
}

TEST_F(SarSheetTest, InvalidNotesOrPositionsShowTheirErrorAndKeepTheSheet)
{
    // Each repeat is a thumb and a skin tone, two code points of two UTF-16 units each. As 30
    // characters or 60 code points the notes would stay below 100; they are refused for their 120
    // units.
    const QString thumbs = QString(QStringLiteral("👍🏽")).repeated(30); // 30 characters, 120 code units
    struct Case {
        Position position;
        QString notes;
        QString error;
    };
    // Positions are checked on sending, not on opening: the sheet opens with latitude 91 or
    // longitude -180.5 and complains after the press.
    const Case cases[] = {
        {FakeLocationService::at(46, 14, 0), thumbs, QStringLiteral("Name must not exceed 100 characters")},
        {FakeLocationService::at(91, 14, 0), {}, QStringLiteral("Latitude must be between -90.0 and +90.0")},
        {FakeLocationService::at(46, -180.5, 0), {}, QStringLiteral("Longitude must be between -180.0 and +180.0")},
    };
    for (const Case &c : cases) {
        SarUpdateSheet *s = open(c.position, false);
        setNotes(s, c.notes);
        pressSend(s);
        // handed is not cleared between rows, because none of them may reach the callback.
        EXPECT_TRUE(handed.empty());
        EXPECT_EQ(barText(), c.error);
        EXPECT_EQ(barKind(), BarKind::error);
        EXPECT_NE(sheet(), nullptr);
        sheet()->closeNow();
        flush();
    }
}

// Three blanks trim to nothing, so no " - " is added to the name either.
TEST_F(SarSheetTest, BlankNotesAreNotCheckedAndTheTemplateNameStandsAlone)
{
    SarUpdateSheet *s = open(FakeLocationService::at(46, 14, 0), false);
    setNotes(s, QStringLiteral("   "));
    pressSend(s);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.front().name, QStringLiteral("Found Person"));
}

// The limit is compared with the exact value, and rounding is only for the text: 50.4 asks
// although its warning says 50, while 50 itself goes through. 120.5 is shown as 121, as lround()
// rounds halves away from zero.
TEST_F(SarSheetTest, OnlyAnAccuracyAbove50MetresAsksBeforeSending)
{
    struct Case {
        double accuracy;
        std::optional<QString> answer; // the dialog's button; none: no dialog expected
        bool sent;
    };
    const Case cases[] = {
        {0, std::nullopt, true},
        {50, std::nullopt, true},
        {50.4, QStringLiteral("Cancel"), false},
        {50.4, QStringLiteral("Continue"), true},
        {120.5, QString(), false}, // dismissed
    };
    for (const Case &c : cases) {
        handed.clear();
        // No position is passed to open(), so the accuracy reaches the sheet through a fetched
        // fix.
        location.currentPositionAnswers.push_back(FakeLocationService::at(46, 14, c.accuracy));
        SarUpdateSheet *s = open();
        pressSend(s);
        if (!c.answer) {
            EXPECT_EQ(dialog(), nullptr) << c.accuracy;
        } else {
            ASSERT_NE(dialog(), nullptr) << c.accuracy;
            const QString warning = l10n->lowAccuracyWarning(int(std::lround(c.accuracy)));
            bool mentions = false;
            for (QLabel *label : dialog()->findChildren<QLabel *>())
                mentions = mentions || label->text() == warning;
            EXPECT_TRUE(mentions) << warning.toStdString();
            if (c.answer->isEmpty()) {
                // Closes the dialog without an answer, which must count as a refusal just like
                // "Cancel".
                dialog()->closeWith();
                settle(100);
            } else {
                pressDialogAction(*c.answer);
                settle(100);
            }
        }
        EXPECT_EQ(handed.size(), c.sent ? 1u : 0u) << c.accuracy;
        EXPECT_EQ(sheet() == nullptr, c.sent) << c.accuracy;
        // After a send the sheet is closed and s may be deleted, so the button is looked at only
        // while a sheet is still there.
        if (sheet()) {
            EXPECT_TRUE(sendButton(s)->isEnabled()) << "a declined warning leaves the input ready";
            sheet()->closeNow();
            flush();
        }
    }
}

// A position passed in with refreshing off is final: no permission check, no request for a fix and
// no refresh button. It counts as a fix at once, shown with five decimals, so 46.1 reads 46.10000.
TEST_F(SarSheetTest, FromTheMapTheLocationServiceIsNeverAsked)
{
    SarUpdateSheet *s = open(FakeLocationService::at(46.1, 14.2, 0), false);
    EXPECT_EQ(location.permissionChecks, 0);
    EXPECT_TRUE(location.currentPositionTimeLimits.empty());
    EXPECT_TRUE(showing(s, "fromMapBadge"));
    EXPECT_FALSE(s->findChild<QWidget *>(QStringLiteral("sarLocationRefresh")));
    EXPECT_TRUE(showing(s, "sarLocationFix"));
    EXPECT_EQ(s->findChild<QLabel *>(QStringLiteral("sarCoordinates"))->text(), QStringLiteral("46.10000, 14.20000"));
    EXPECT_EQ(s->findChild<QLabel *>(QStringLiteral("sarAccuracy"))->text(), QStringLiteral("Accuracy: ±0m"));
}

TEST_F(SarSheetTest, LocationFailuresShowInTheBoxAndRetryTakesANewFix)
{
    struct Case {
        bool enabled;
        LocationPermission atCheck;
        LocationPermission afterRequest;
        std::optional<QString> fixError;
        QString shown;
        int requests;
    };
    const Case cases[] = {
        {false, LocationPermission::whileInUse, LocationPermission::whileInUse, {}, QStringLiteral("Location services are disabled"), 0},
        {true, LocationPermission::denied, LocationPermission::denied, {}, QStringLiteral("Location permission denied"), 1},
        {true, LocationPermission::denied, LocationPermission::deniedForever, {}, QStringLiteral("Location permission permanently denied"), 1},
        {true, LocationPermission::deniedForever, LocationPermission::whileInUse, {}, QStringLiteral("Location permission permanently denied"), 0},
        {true, LocationPermission::whileInUse, LocationPermission::whileInUse, QStringLiteral("No fix"), QStringLiteral("Failed to get location: No fix"), 0},
    };
    // The state is set afresh for each row, because the retry of the row before left the service
    // enabled and the permission granted.
    for (const Case &c : cases) {
        location.serviceEnabled = c.enabled;
        location.permission = c.atCheck;
        location.permissionAfterRequest = c.afterRequest;
        location.permissionRequests = 0;
        // A leftover answer would be taken by this row's open() and hide the failure. A queued
        // text instead of a position makes the request fail with that text.
        location.currentPositionAnswers.clear();
        if (c.fixError)
            location.currentPositionAnswers.push_back(*c.fixError);
        SarUpdateSheet *s = open();
        EXPECT_EQ(s->locationError(), std::optional(c.shown));
        EXPECT_TRUE(showing(s, "sarLocationError")) << c.shown.toStdString();
        EXPECT_EQ(location.permissionRequests, c.requests) << c.shown.toStdString();
        EXPECT_FALSE(s->isLoadingLocation());
        // There has been no fix yet, so there is nothing to send. After a failed refresh this
        // differs, as the earlier position remains.
        EXPECT_FALSE(sendButton(s)->isEnabled());

        // Puts the cause right before pressing retry, which must run service check, permission and
        // fix again in the same sheet and clear the error.
        location.serviceEnabled = true;
        location.permission = LocationPermission::whileInUse;
        location.currentPositionAnswers.push_back(FakeLocationService::at(45.5, 13.5, 4));
        s->findChild<QAbstractButton *>(QStringLiteral("sarLocationRetry"))->click();
        settle(100);
        EXPECT_FALSE(s->locationError());
        EXPECT_TRUE(showing(s, "sarLocationFix"));
        EXPECT_TRUE(sendButton(s)->isEnabled());
        sheet()->closeNow();
        flush();
    }
}

// A refresh does not drop the position already held. Sending stays possible while it loads and
// after it fails, and the latitude 46.5 handed over is that of the first fix.
TEST_F(SarSheetTest, ARefreshShowsItsStateWhileASendUsesTheEarlierFix)
{
    location.currentPositionAnswers.push_back(FakeLocationService::at(46.5, 14.5, 3));
    SarUpdateSheet *s = open();
    // Set after open(), so only the refresh is slowed down and its loading state can be seen.
    location.checkPermissionDelayMs = 1000;
    s->findChild<QAbstractButton *>(QStringLiteral("sarLocationRefresh"))->click();
    flush();
    EXPECT_TRUE(showing(s, "sarLocationLoading"));
    EXPECT_TRUE(sendButton(s)->isEnabled());
    settle(1100); // the refresh fails: no answer queued
    EXPECT_TRUE(showing(s, "sarLocationError"));
    ASSERT_TRUE(s->currentPosition());
    pressSend(s);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_DOUBLE_EQ(handed.front().position.latitude, 46.5);
}

TEST_F(SarSheetTest, AFixArrivingAfterTheSheetClosedIsDropped)
{
    location.checkPermissionDelayMs = 1000;
    location.currentPositionAnswers.push_back(FakeLocationService::at(46, 14, 3));
    // open() settles for 100 ms, well inside the delay of 1000 ms, so the sheet comes back still
    // loading.
    QPointer<SarUpdateSheet> s = open();
    EXPECT_TRUE(s->isLoadingLocation());
    s->findChild<QAbstractButton *>(QStringLiteral("sarSheetBack"))->click();
    // Runs past the moment the delayed check ends. By then the sheet is deleted, and the late
    // answer must neither touch it nor send anything.
    settle(1500);
    EXPECT_EQ(s, nullptr);
    // Going back closes the sheet with an invalid QVariant, not with false; openAndWait() is what
    // turns this into false.
    EXPECT_EQ(results, std::vector<QVariant>{QVariant()});
    EXPECT_TRUE(handed.empty());
}

TEST_F(SarSheetTest, WithoutTemplatesNothingCanBeSent)
{
    // The service is shared by the whole process; SetUp() restores the built-in templates for the
    // next test.
    for (const SarTemplate &t : templates().templates())
        bw::test::awaitTask(templates().deleteTemplate(t.id));
    SarUpdateSheet *s = open(FakeLocationService::at(46, 14, 0), false);
    EXPECT_TRUE(chips(s).isEmpty());
    EXPECT_FALSE(s->selectedTemplate());
    // The position is valid, so the missing template alone keeps the button off.
    EXPECT_FALSE(sendButton(s)->isEnabled());
}

// The message of the exception goes to the error bar. The sheet stays open with its notes and an
// enabled button, so the user can try again, and results stays empty because nothing was closed.
TEST_F(SarSheetTest, AFailedCallerKeepsTheSheetAndItsInput)
{
    failWith = QStringLiteral("Radio went away");
    SarUpdateSheet *s = open(FakeLocationService::at(46, 14, 0), false);
    setNotes(s, QStringLiteral("car park"));
    pressSend(s);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_NE(sheet(), nullptr);
    EXPECT_EQ(barText(), QStringLiteral("Radio went away"));
    EXPECT_EQ(barKind(), BarKind::error);
    EXPECT_TRUE(sendButton(s)->isEnabled());
    EXPECT_EQ(s->findChild<bw::ui::TextField *>(QStringLiteral("sarNotes"))->text(), QStringLiteral("car park"));
    EXPECT_TRUE(results.empty());
}

// A QLabel left on its default format guesses from the text and would show "<b>Room</b>" as a bold
// word. Each label in the sheet has to be set to plain text, not just those that carry a name
// today.
TEST_F(SarSheetTest, NamesFromTheMeshAreShownAsPlainText)
{
    contacts().addOrUpdateContact(contact(QStringLiteral("<b>Room</b>"), ContactType::room, std::nullopt, 0x66));
    SarUpdateSheet *s = open(FakeLocationService::at(46, 14, 0), false);
    QComboBox *box = destinationBox(s);
    EXPECT_EQ(box->itemText(box->currentIndex()), QStringLiteral("<b>Room</b>"));
    for (QLabel *label : s->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

} // namespace

namespace {

// The badges' and notice boxes' texts on the cards and sheets of every theme: the blue of the
// badge and the tints are fixed, the text on them is ours and must read at 4.5:1.
TEST(SarWidgets, BadgeAndNoticeTextsReadInEveryTheme)
{
    // Whether a text can be read depends on what lies behind it, so the badges are put on a card
    // and the notice boxes on a surface in the theme's sheet colour.
    const auto fill = [](QWidget *page, const ThemeData &theme) {
        auto *column = new QVBoxLayout(page);
        auto *card = new bw::ui::Card(page);
        auto *cardRow = new QHBoxLayout(card);
        cardRow->addWidget(makeSarBadge(QStringLiteral("DEFAULT"), bw::ui::material::blue(), card));
        cardRow->addWidget(makeSarBadge(QStringLiteral("From Map"), bw::ui::material::blue(), card));
        column->addWidget(card);
        auto *sheet = new bw::ui::Surface(page);
        // No real sheet is opened here, so its background has to be filled in by hand for the
        // tints to be judged against it.
        sheet->setFill(theme.colorScheme.surfaceContainerLow);
        auto *sheetColumn = new QVBoxLayout(sheet);
        for (const QColor &tint : {bw::ui::material::red(), bw::ui::material::orange(), bw::ui::material::blue()})
            sheetColumn->addWidget(makeSarNoticeBox(QStringLiteral("info"), tint, QStringLiteral("Ephemeral: broadcast"), sheet));
        column->addWidget(sheet);
    };
    EXPECT_EQ(bw::test::unreadableInEveryTheme(fill), QStringList());
}

} // namespace
