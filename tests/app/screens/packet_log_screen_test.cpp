/*
 * Checks the packet log from two sides: the export helpers, called directly on hand-made entries,
 * and the screen, driven through its menus, search field and dialogs. Screen tests call open()
 * first, because the fixture's helpers look widgets up under the stored page. They then act as a
 * user would and compare rows, subtitle, notices and share offers with the log held by the
 * connection's BLE service. Export tests point TMPDIR at a temporary folder beforehand, then read
 * the written files back. A small CSV parser turns exported text into fields again, so quoting is
 * tested by round trip.
 */
#include "screen_fixture.h"

#include "screens/packet_log_screen.h"
#include "ui/button.h"
#include "ui/popup_menu.h"
#include "ui/text_field.h"
#include "ui/typography.h"
#include "utils/packet_log_export.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

using namespace screens_test;
using bw::ui::BarKind;

namespace {

// A small RFC 4180 reader: fields separated by commas, records by line feeds, quoted fields may
// hold commas, doubled quotes and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the closing one: in "a""b" the second
            // quote is followed by another, so one quote is added and the index skips a character.
            // Testing for the closing quote first would end the field at a.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    // A record is stored only when its line feed is reached, so text after the last line feed is
    // dropped. Callers that count records depend on the export ending with one.
    return records;
}

// A file that cannot be opened gives an empty string, which parseCsv() turns into no records, so
// the caller's size assertion is what fails.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The fixed time and response code let tests spell out exact output: code 5 is expected as 0x05,
// and the default data as size 2 and hex b5 7e.
BlePacketLog entry(PacketDirection direction, QString opcode, QString description, QByteArray data = QByteArray::fromHex("b57e"))
{
    return BlePacketLog{.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123),
                        .direction = direction,
                        .data = std::move(data),
                        .responseCode = 5,
                        .opcodeName = std::move(opcode),
                        .description = std::move(description)};
}

class PacketLogTest : public ScreenFixture {
protected:
    // Sets the page that the other helpers dereference, so it must run before any of them.
    PacketLogScreen *open()
    {
        page = push(new PacketLogScreen(connection().bleService()));
        return page;
    }
    QString subtitle() const
    {
        for (auto *label : page->findChildren<bw::ui::PlainLabel *>())
            if (label->objectName() == QStringLiteral("bwAppBarSubtitle"))
                return label->text();
        return {};
    }
    QListView *list() const { return page->findChild<QListView *>(QStringLiteral("packetLogList")); }
    int rows() const { return list()->model()->rowCount(); }
    // Visibility is asked relative to the page, so the answer does not depend on the page itself
    // being shown. The first visible label starting with "No " wins, and an empty string means no
    // notice is up.
    QString noticeText() const
    {
        for (auto *label : page->findChildren<bw::ui::PlainLabel *>())
            if (label->isVisibleTo(page) && label->text().startsWith(QStringLiteral("No ")))
                return label->text();
        return {};
    }
    QAbstractButton *clearFiltersButton() const { return findNamed<QAbstractButton>(page, QStringLiteral("Clear filters")); }
    bw::ui::TextField *search() const { return page->findChild<bw::ui::TextField *>(); }
    // Sends real key events, which add to whatever the field already holds. Clear the field first
    // if a test needs a fresh query.
    void typeSearch(const QString &text)
    {
        search()->lineEdit()->setFocus();
        QTest::keyClicks(search()->lineEdit(), text);
        flush();
    }
    void filter(const QString &entryText)
    {
        chooseFromMenu(findNamed<QAbstractButton>(page, QStringLiteral("Filter by direction")), entryText);
    }
    void exportAs(const QString &entryText)
    {
        chooseFromMenu(findNamed<QAbstractButton>(page, QStringLiteral("Export logs")), entryText);
        // Callers read the share offers or the message bar straight after this, so the wait
        // belongs here, after the menu choice.
        settle(100);
    }

    PacketLogScreen *page = nullptr;
};

} // namespace

TEST(PacketLogExport, CsvQuotesEveryFieldAndRoundTripsCommasQuotesAndLineBreaks)
{
    const QList<BlePacketLog> logs = {
        entry(PacketDirection::rx, QStringLiteral("RESP,SELF"), QStringLiteral("say \"hi\", then\nnew line")),
        entry(PacketDirection::tx, QStringLiteral("CMD_APP_START"), QString(), QByteArray::fromHex("0a0b0c")),
    };
    const QString csv = PacketLogExport::toCsv(logs);
    EXPECT_TRUE(csv.startsWith(QStringLiteral("Timestamp,Direction,Size (bytes),Opcode Name,Code,Hex Data,Description\n")));
    EXPECT_TRUE(csv.endsWith(u'\n'));
    const QList<QStringList> records = parseCsv(csv);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0], PacketLogExport::csvHeader.split(u','));
    // The expected time goes through the same local-time conversion as the entry's timestamp, so
    // the test does not depend on the machine's time zone.
    const QString time = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_EQ(records[1], (QStringList{time, "RX", "2", "RESP,SELF", "0x05", "b5 7e", "say \"hi\", then\nnew line"}));
    // The null description must still produce a seventh, empty field, or the row would no longer
    // line up with the header.
    EXPECT_EQ(records[2], (QStringList{time, "TX", "3", "CMD_APP_START", "0x05", "0a 0b 0c", ""}));
    EXPECT_EQ(PacketLogExport::csvField(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

TEST(PacketLogExport, SearchMatchesNamesDescriptionsCodesAndHexInAnyCase)
{
    const QList<BlePacketLog> logs = {
        entry(PacketDirection::rx, QStringLiteral("RESP_SELF_INFO"), QStringLiteral("seq 1")),
        entry(PacketDirection::tx, QStringLiteral("CMD_SEND_LOGIN"), QStringLiteral("room 1a:2b, password masked"),
              QByteArray::fromHex("b57e0a0b")),
    };
    // Each count is out of two entries. Both carry code 5, so 0x05 finds two; 0a 0b and 0A0B both
    // find only the entry with data b57e0a0b, so spaces and case in hex do not matter; tx occurs
    // in no name or description and matches by direction.
    const std::vector<std::pair<QString, int>> table = {
        {"", 2}, {"self", 1}, {"PASSWORD", 1}, {"0x05", 2}, {"0a 0b", 1}, {"0A0B", 1}, {"tx", 1}, {"zzz", 0},
    };
    for (const auto &[query, count] : table)
        EXPECT_EQ(PacketLogExport::filter(logs, std::nullopt, query).size(), count) << query.toStdString();
    EXPECT_EQ(PacketLogExport::filter(logs, PacketDirection::rx, QString()).size(), 1);
    // Direction and query must both hold: self matches only the RX entry, so asking for TX leaves
    // nothing.
    EXPECT_EQ(PacketLogExport::filter(logs, PacketDirection::tx, QStringLiteral("self")).size(), 0);
}

TEST_F(PacketLogTest, WithoutEntriesItSaysSoAndOffersClearFiltersOnlyWhenFiltered)
{
    open();
    EXPECT_EQ(subtitle(), QStringLiteral("0 packets"));
    EXPECT_EQ(noticeText(), QStringLiteral("No packets logged yet"));
    EXPECT_FALSE(clearFiltersButton()->isVisibleTo(page));

    filter(QStringLiteral("TX (Sent)"));
    EXPECT_EQ(page->directionFilter(), PacketDirection::tx);
    EXPECT_EQ(noticeText(), QStringLiteral("No matching packets found"));
    ASSERT_TRUE(clearFiltersButton()->isVisibleTo(page));
    // With both a direction and a query set, one click has to reset the two together.
    typeSearch(QStringLiteral("abc"));
    clearFiltersButton()->click();
    flush();
    EXPECT_EQ(search()->text(), QString());
    EXPECT_EQ(page->searchQuery(), QString());
    EXPECT_FALSE(page->directionFilter());
    EXPECT_EQ(noticeText(), QStringLiteral("No packets logged yet"));
}

TEST_F(PacketLogTest, DirectionFilterAndSearchNarrowTheList)
{
    connectRadio();
    // A copy taken before the screen opens supplies the expected totals, so the row checks hold
    // only while no further packet is logged.
    const QList<BlePacketLog> all = connection().bleService().packetLogs();
    const auto sent = std::count_if(all.begin(), all.end(), [](const BlePacketLog &l) { return l.direction == PacketDirection::tx; });
    // Both directions must be present, otherwise a filter that did nothing could still pass the
    // counts below.
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, all.size());
    open();
    EXPECT_EQ(rows(), all.size());
    EXPECT_EQ(subtitle(), QString::number(all.size()) + QStringLiteral(" packets"));

    filter(QStringLiteral("RX (Received)"));
    EXPECT_EQ(rows(), all.size() - sent);
    filter(QStringLiteral("All"));
    EXPECT_EQ(rows(), all.size());

    typeSearch(QStringLiteral("self_info"));
    EXPECT_EQ(rows(), 1); // RESP_SELF_INFO; its command is CMD_APP_START
    EXPECT_EQ(subtitle(), QStringLiteral("1 packets"));
    QLineEdit *edit = search()->lineEdit();
    // The clear action is found by position, so adding another action after it would make this
    // pick the wrong one.
    QAction *clearAction = edit->actions().last();
    ASSERT_TRUE(clearAction->isVisible());
    clearAction->trigger();
    flush();
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(rows(), all.size());
}

TEST_F(PacketLogTest, ExportsWriteTheFilteredEntriesAndNameTheirCount)
{
    connectRadio();
    QTemporaryDir temp;
    // Qt takes its temporary folder from TMPDIR on Unix, so this has to be set before an export
    // runs.
    qputenv("TMPDIR", temp.path().toUtf8());
    // The shared temporary folder: the exports are readable by their owner alone.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    open();
    filter(QStringLiteral("TX (Sent)"));
    const int sent = rows();

    // The file name carries the clock reading at export, so it is taken before exportAs() waits.
    const qint64 startedMs = clock.nowMs();
    exportAs(QStringLiteral("Export as CSV"));
    ASSERT_EQ(share.offers.size(), 1u);
    const auto csvOffer = share.offers[0];
    ASSERT_EQ(csvOffer.paths.size(), 1);
    EXPECT_EQ(csvOffer.paths[0], QDir(temp.path()).filePath("ble_packets_" + QString::number(startedMs) + ".csv"));
    EXPECT_EQ(csvOffer.text, "Exported " + QString::number(sent) + " BLE packets from Brimwave SAR app");
    EXPECT_EQ(csvOffer.subject, QStringLiteral("Brimwave BLE Packet Logs"));
    EXPECT_EQ(QFile::permissions(csvOffer.paths[0]), ownerOnly);
    const QList<QStringList> records = parseCsv(readFile(csvOffer.paths[0]));
    // One header record plus one per filtered entry: 3 sent packets give 4 records.
    ASSERT_EQ(records.size(), sent + 1);
    EXPECT_EQ(records[0].join(u','), QStringLiteral("Timestamp,Direction,Size (bytes),Opcode Name,Code,Hex Data,Description"));
    for (int i = 1; i <= sent; ++i)
        EXPECT_EQ(records[i][1], QStringLiteral("TX"));

    const QDateTime reportTime = clock.now();
    exportAs(QStringLiteral("Export as Text"));
    ASSERT_EQ(share.offers.size(), 2u);
    EXPECT_TRUE(share.offers[1].paths[0].endsWith(".txt"));
    EXPECT_EQ(QFile::permissions(share.offers[1].paths[0]), ownerOnly);
    EXPECT_EQ(share.offers[1].text, csvOffer.text);
    const QStringList lines = readFile(share.offers[1].paths[0]).split(u'\n');
    // More than six lines means something follows the report head, which takes up the first six
    // including the blank one.
    ASSERT_GT(lines.size(), 6);
    const QString rule(80, u'=');
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"Brimwave BLE Packet Logs", rule,
                                            "Exported: " + reportTime.toString("yyyy-MM-ddTHH:mm:ss.zzz"),
                                            "Total packets: " + QString::number(sent), rule, ""}));
    qunsetenv("TMPDIR");
}

TEST_F(PacketLogTest, ExportReportsAnEmptyListAndAFailedWrite)
{
    open();
    // No radio is connected yet, so the log is empty and the export must stop with a message and
    // offer nothing to share.
    exportAs(QStringLiteral("Export as CSV"));
    EXPECT_EQ(barText(), QStringLiteral("No logs to export"));
    EXPECT_EQ(bar()->durationMs(), 4000);
    EXPECT_TRUE(share.offers.empty());

    connectRadio();
    // A folder where the file should go: the write fails whatever the user's rights.
    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    // The folder must bear the exact name the export will build, so the clock is read just before
    // exporting. Only the .txt name is blocked.
    ASSERT_TRUE(QDir(temp.path()).mkdir("ble_packets_" + QString::number(clock.nowMs()) + ".txt"));
    exportAs(QStringLiteral("Export as Text"));
    qunsetenv("TMPDIR");
    EXPECT_TRUE(barText().startsWith(QStringLiteral("Export failed: "))) << barText().toStdString();
    EXPECT_EQ(barKind(), BarKind::neutral);
    EXPECT_TRUE(share.offers.empty());
}

TEST_F(PacketLogTest, ClearingAsksFirstAndEmptiesTheLog)
{
    connectRadio();
    open();
    ASSERT_GT(rows(), 0);
    auto *clear = findNamed<QAbstractButton>(page, QStringLiteral("Clear logs"));
    clear->click();
    flush();
    ASSERT_NE(dialog(), nullptr);
    pressDialogAction(QStringLiteral("Cancel"));
    // Looks at the service's log and not just the rows, since cancelling must leave the stored
    // packets alone.
    EXPECT_GT(connection().bleService().packetLogs().size(), 0);

    clear->click();
    flush();
    pressDialogAction(QStringLiteral("Clear"));
    EXPECT_TRUE(connection().bleService().packetLogs().isEmpty());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(noticeText(), QStringLiteral("No packets logged yet"));
    EXPECT_EQ(barText(), QStringLiteral("Packet logs cleared"));
    EXPECT_EQ(bar()->durationMs(), 4000);
}

TEST_F(PacketLogTest, TheRoomPasswordAndThePairingPinAppearNowhere)
{
    connectRadio();
    radio.state.contacts = {bw::test::SimulatedRadio::makeContact(0x20, "Base Room", 3, -1)};
    const QByteArray roomKey = radio.state.contacts[0].publicKey;
    auto login = bw::test::probe(connection().sendRoomLogin(roomKey, QStringLiteral("hunter2secret")));
    settle(1000);
    ASSERT_TRUE(login->done);
    // Shows that the radio did receive the password in clear. Without this, its absence from the
    // log could merely mean it was never sent.
    ASSERT_EQ(radio.logins, QList<QByteArray>{"hunter2secret"});

    QTemporaryDir temp;
    qputenv("TMPDIR", temp.path().toUtf8());
    open();
    const QString passwordHex = bw::toHex("hunter2secret");
    const QString pinHex = bw::toHex(QByteArray::fromHex("ae2d0700")); // 470958, little-endian
    // The hex needle is only the start of the password, so a cut-off copy in the log would be
    // found too.
    for (const QString &needle : {QStringLiteral("hunter2"), passwordHex.left(12), pinHex}) {
        // setText() replaces the previous needle, where typeSearch() would append to it.
        page->findChild<bw::ui::TextField *>()->setText(needle);
        flush();
        EXPECT_EQ(rows(), 0) << needle.toStdString();
    }
    // The search must be emptied first: the last needle leaves no rows, so the loop below would
    // check nothing and the exports would have no entries.
    page->findChild<bw::ui::TextField *>()->setText(QString());
    flush();
    for (int row = 0; row < rows(); ++row) {
        QString shown = list()->model()->index(row, 0).data().toString();
        EXPECT_FALSE(shown.contains(QStringLiteral("hunter2"))) << shown.toStdString();
        // Hex may be shown with spaces between bytes, as in b5 7e, while the needles have none.
        shown.remove(u' ');
        EXPECT_FALSE(shown.contains(pinHex) || shown.contains(passwordHex.left(12))) << shown.toStdString();
    }
    exportAs(QStringLiteral("Export as CSV"));
    exportAs(QStringLiteral("Export as Text"));
    ASSERT_EQ(share.offers.size(), 2u);
    for (const auto &offer : share.offers) {
        QString text = readFile(offer.paths[0]);
        // The login and device info entries must be in the file, so that the checks for missing
        // secrets are made against the packets that matter.
        EXPECT_TRUE(text.contains(QStringLiteral("CMD_SEND_LOGIN")));
        EXPECT_TRUE(text.contains(QStringLiteral("RESP_CODE_DEVICE_INFO")));
        EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
        text.remove(u' ');
        EXPECT_FALSE(text.contains(passwordHex.left(12)));
        EXPECT_FALSE(text.contains(pinHex));
    }
    qunsetenv("TMPDIR");
}
