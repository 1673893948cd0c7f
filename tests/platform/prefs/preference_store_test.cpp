/*
 * Exercises a JSON-backed preference store against real files: typed values, delayed writes,
 * damaged input and disks that refuse a write. A typical test builds a store on a path in a fresh
 * temporary directory, changes values, and forces the write with flush() or by destroying the
 * store. It then opens a second store on the same path, or reads the raw bytes, to see what
 * reached the disk. Memory and file may differ until a flush succeeds, and the failure tests
 * compare both sides. Where a log line is checked, the capture is created before the step that
 * logs it.
 */
#include "core/logging.h"
#include "prefs/preference_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/mount.h>
#include <limits>

using bw::PreferenceError;
using bw::PreferenceStore;

namespace {
// Gives an empty array for a file that cannot be opened, so a missing file shows up as a failed
// comparison in the calling test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT_TRUE returns from this helper only; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(PreferenceStore, ValuesSurviveARestartWithTheirTypes)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the store has to create it before its first write
    // can succeed.
    const QString path = dir.filePath(QStringLiteral("sub/prefs.json"));
    {
        PreferenceStore store(path);
        store.setBool(QStringLiteral("show_rx_tx_indicators"), false);
        store.setInt(QStringLiteral("map_last_layer_type"), 3);
        store.setDouble(QStringLiteral("map_last_zoom"), 46.0);
        store.setString(QStringLiteral("theme_mode"), QStringLiteral("sarRed"));
        store.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("ž")});
        EXPECT_TRUE(store.flush());
    }
    // The first store is already destroyed here, so these values can only come from the file.
    PreferenceStore store(path);
    EXPECT_EQ(store.getBool(QStringLiteral("show_rx_tx_indicators")), false);
    EXPECT_EQ(store.getInt(QStringLiteral("map_last_layer_type")), 3);
    EXPECT_EQ(store.getDouble(QStringLiteral("map_last_zoom")), 46.0);
    EXPECT_EQ(store.getString(QStringLiteral("theme_mode")), QStringLiteral("sarRed"));
    EXPECT_EQ(store.getStringList(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("ž")}));
    EXPECT_EQ(store.getString(QStringLiteral("missing")), std::nullopt);
    // Keys live under the store's own prefix in the file.
    EXPECT_TRUE(readAll(path).contains("\"brimwave.theme_mode\":\"sarRed\""));
    // The fraction has to be kept in the text: written as plain 46, the value could not be told
    // from an integer on the next load.
    EXPECT_TRUE(readAll(path).contains("46.0"));
}

TEST(PreferenceStore, IntAndDoubleAreDifferentTypes)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("p.json")));
    store.setInt(QStringLiteral("i"), 46);
    store.setDouble(QStringLiteral("d"), 46.0);
    // A key holding another type throws, even where 46 would convert without loss. That differs
    // from an absent key, which reads as nullopt.
    EXPECT_THROW(store.getDouble(QStringLiteral("i")), PreferenceError);
    EXPECT_THROW(store.getInt(QStringLiteral("d")), PreferenceError);
    EXPECT_THROW(store.getBool(QStringLiteral("i")), PreferenceError);
    // JSON has no notation for NaN or infinity, so the setter refuses them by returning false, and
    // no key is created for the NaN.
    EXPECT_FALSE(store.setDouble(QStringLiteral("nan"), std::nan("")));
    EXPECT_FALSE(store.setDouble(QStringLiteral("inf"), std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(store.containsKey(QStringLiteral("nan")));
}

TEST(PreferenceStore, ABurstOfWritesCostsOneFileWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    PreferenceStore store(path);
    // The interval has to outlast the loop below. Should the timer fire in between, the count
    // would no longer be 0 after the last set.
    store.setFlushIntervalMs(200);
    // Changes spread over many event-loop turns, as messages arriving one by one from the radio.
    for (int i = 0; i < 50; ++i) {
        store.setInt(QStringLiteral("counter"), i);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(store.writeCount(), 0);
    // This keeps the event loop running until the count matches or a timeout passes, which gives
    // the flush timer its chance to fire.
    QTRY_COMPARE(store.writeCount(), 1);
    // The single write carries the newest state: the loop ends with i = 49, and none of the values
    // before it reach the file.
    EXPECT_EQ(PreferenceStore(path).getInt(QStringLiteral("counter")), 49);
}

TEST(PreferenceStore, PendingChangesAreWrittenWhenTheStoreGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    {
        PreferenceStore store(path);
        // A minute is far longer than the test runs, so the timer cannot be what saves the value;
        // that leaves the destructor.
        store.setFlushIntervalMs(60'000);
        store.setString(QStringLiteral("k"), QStringLiteral("v"));
    }
    EXPECT_EQ(PreferenceStore(path).getString(QStringLiteral("k")), QStringLiteral("v"));
}

TEST(PreferenceStore, RemoveAndClearTouchOnlyOurKeys)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    // Two of the three keys carry the store's prefix, hence the size of 2 below. Callers leave the
    // prefix out, so "brimwave.a" is addressed as "a".
    writeAll(path, R"({"other.key": 1, "brimwave.a": "x", "brimwave.b": true})");
    PreferenceStore store(path);
    EXPECT_EQ(store.keys().size(), 2);
    store.remove(QStringLiteral("a"));
    EXPECT_FALSE(store.containsKey(QStringLiteral("a")));
    store.clear();
    EXPECT_TRUE(store.keys().isEmpty());
    // The flush rewrites the file, so the foreign key survives only if the store has carried it
    // along since loading.
    ASSERT_TRUE(store.flush());
    EXPECT_TRUE(readAll(path).contains("other.key"));
}

TEST(PreferenceStore, UnreadableFileIsMovedAsideNotOverwritten)
{
    // Three kinds of unusable content: broken syntax, valid JSON whose top level is an array and
    // not an object, and bytes that are not UTF-8.
    for (const QByteArray &content : {QByteArray("{not json"), QByteArray("[1,2,3]"), QByteArray("\xff\xfe")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        writeAll(path, content);
        bw::LogCapture log;
        {
            PreferenceStore store(path);
            EXPECT_TRUE(store.keys().isEmpty());
            // The store starts empty but stays usable: the new value goes to the original name,
            // while the old bytes are kept under another one.
            store.setString(QStringLiteral("k"), QStringLiteral("v"));
            store.flush();
        }
        // The end of the new name varies, so it is matched with a wildcard; exactly one such file
        // may exist for each damaged input.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("p.json.unreadable-*")});
        ASSERT_EQ(aside.size(), 1) << content.toStdString();
        EXPECT_EQ(readAll(dir.filePath(aside.front())), content);
        EXPECT_TRUE(log.containsPrefix(QStringLiteral("⚠️ [Preferences] Unreadable preference file")));
        EXPECT_EQ(PreferenceStore(path).getString(QStringLiteral("k")), QStringLiteral("v"));
    }
}

TEST(PreferenceStore, AFailedWriteIsReportedAndKeptPending)
{
    QTemporaryDir dir;
    // A path below a regular file can never be written, whatever the user's rights.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    writeAll(blocker, "x");
    PreferenceStore store(blocker + QStringLiteral("/p.json"));
    store.setString(QStringLiteral("k"), QStringLiteral("v"));
    bw::LogCapture log;
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [Preferences] Error saving preferences: ")));
    // The failed write must not cost the value in memory, nor touch the file that stands in the
    // way.
    EXPECT_EQ(store.getString(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(readAll(blocker), QByteArray("x"));
}

TEST(PreferenceStore, FailingStoreThrowsOnUse)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("p.json")));
    PreferenceStore::setInstance(&store);
    // While the flag is set, both the access through instance() and the getters throw. Clearing it
    // makes the same store usable again.
    store.setFailing(true);
    EXPECT_THROW(PreferenceStore::instance(), PreferenceError);
    EXPECT_THROW(store.getString(QStringLiteral("theme_mode")), PreferenceError);
    store.setFailing(false);
    EXPECT_NO_THROW(PreferenceStore::instance().getString(QStringLiteral("theme_mode")));
    // The shared instance points at a local object, so it is reset before that object is destroyed
    // at the end of the test.
    PreferenceStore::setInstance(nullptr);
}

TEST(PreferenceStore, Utf8TextIsTheSameValueAsText)
{
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath(QStringLiteral("p.json")));
    // Both kinds of accessor work on one string type: what is set as UTF-8 reads back as a QString
    // and the other way round. An integer is still refused.
    store.setUtf8String(QStringLiteral("list"), "[\"🔥 Škofja\"]");
    EXPECT_EQ(store.getString(QStringLiteral("list")), QStringLiteral("[\"🔥 Škofja\"]"));
    store.setString(QStringLiteral("name"), QStringLiteral("Žiga"));
    EXPECT_EQ(store.getUtf8String(QStringLiteral("name")), std::string("Žiga"));
    EXPECT_EQ(store.getUtf8String(QStringLiteral("missing")), std::nullopt);
    store.setInt(QStringLiteral("number"), 3);
    EXPECT_THROW(store.getUtf8String(QStringLiteral("number")), PreferenceError);
}

namespace {

// A tiny file system of its own, so a test can fill it or make it read-only. Mounting needs root
// (as CI runs); elsewhere the tests that need one skip.
class TinyFileSystem {
public:
    // Mounts a tmpfs over the temporary directory; 16 gives the options "size=16k,mode=0700". A
    // failed mount is only recorded, which leaves it to the test to ask mounted() and skip.
    explicit TinyFileSystem(int kilobytes)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    // This body runs before m_dir is destroyed, so the mount is gone by the time QTemporaryDir
    // removes the folder. MNT_DETACH lets the unmount succeed even while a file on it is still
    // open.
    ~TinyFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // MS_REMOUNT changes the flags of the existing mount, so files written before stay in place
    // and can still be read.
    bool makeReadOnly()
    {
        return ::mount(nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would not
    // go unnoticed.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

TEST(PreferenceStore, AFullDiskKeepsTheOldFileAndIsReportedOncePerReason)
{
    TinyFileSystem disk(16);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a file system needs root";
    const QString path = disk.filePath(QStringLiteral("prefs.json"));
    PreferenceStore store(path);
    store.setString(QStringLiteral("theme_mode"), QStringLiteral("sarRed"));
    ASSERT_TRUE(store.flush());
    const QByteArray good = readAll(path);

    QStringList reported;
    QObject::connect(&store, &PreferenceStore::writeFailed, [&](const QString &reason) { reported << reason; });
    bw::LogCapture log;
    // Far more than the disk holds.
    store.setString(QStringLiteral("stored_messages"), QString(64 * 1024, QLatin1Char('m')));
    // The value alone takes 65536 bytes against a disk of 16 KB, so the write cannot succeed; the
    // earlier file must stay byte for byte as it was.
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(readAll(path), good);
    EXPECT_EQ(disk.entries(), QStringList{QStringLiteral("prefs.json")}); // no half-written file left
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("❌ [Preferences] Error saving preferences: ")));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.front().contains(QStringLiteral("space"), Qt::CaseInsensitive)) << reported.front().toStdString();
    EXPECT_EQ(store.writeError(), reported.front());

    // Retries that fail the same way are not reported again; once the data fits it is written.
    store.setString(QStringLiteral("stored_messages"), QString(60 * 1024, QLatin1Char('m')));
    // 60 KB is still too much, so the same reason comes up again and the signal count stays at 1.
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(reported.size(), 1);
    store.setString(QStringLiteral("stored_messages"), QStringLiteral("[]"));
    EXPECT_TRUE(store.flush());
    // A successful write also clears the stored error, which was still set after the two failures.
    EXPECT_EQ(store.writeError(), std::nullopt);
    EXPECT_EQ(PreferenceStore(path).getString(QStringLiteral("stored_messages")), QStringLiteral("[]"));
}

TEST(PreferenceStore, AReadOnlyFolderIsAnotherReasonAndKeepsTheChangesPending)
{
    TinyFileSystem disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a file system needs root";
    const QString path = disk.filePath(QStringLiteral("prefs.json"));
    PreferenceStore store(path);
    store.setInt(QStringLiteral("a"), 1);
    ASSERT_TRUE(store.flush());
    // The switch comes after one good write, so the file holds 1 as the old value to compare with
    // later.
    ASSERT_TRUE(disk.makeReadOnly());
    QStringList reported;
    QObject::connect(&store, &PreferenceStore::writeFailed, [&](const QString &reason) { reported << reason; });
    store.setInt(QStringLiteral("a"), 2);
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(reported.size(), 1);
    // The two sides now differ: the file still says 1, while the open store answers with the
    // unsaved 2.
    EXPECT_EQ(PreferenceStore(path).getInt(QStringLiteral("a")), 1);
    EXPECT_EQ(store.getInt(QStringLiteral("a")), 2);
}

TEST(PreferenceStore, TheFileIsReadableByItsOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    // An older file that everybody could read is tightened at the next write.
    writeAll(path, "{}");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    PreferenceStore store(path);
    store.setString(QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_TRUE(store.flush());
    // Qt reports the rights of the current user next to those of the owner. The test owns the
    // file, so both pairs appear, and together they stand for mode 0600.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
}

TEST(PreferenceStore, AFileNestedTooDeeplyIsMovedAsideUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.json"));
    // A contact's telemetry nested a hundred thousand deep; brackets inside strings do not count.
    const QByteArray deep = QByteArray("{\"brimwave.k\":\"[[[[{{\",\"brimwave.t\":") + QByteArray(100'000, '[') +
                            QByteArray(100'000, ']') + "}";
    writeAll(path, deep);
    bw::LogCapture log;
    {
        PreferenceStore store(path);
        EXPECT_TRUE(store.keys().isEmpty());
        store.setString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_TRUE(store.flush());
    }
    EXPECT_TRUE(log.containsPrefix(QStringLiteral("⚠️ [Preferences] Unreadable preference file (nested deeper than 64 levels)")));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("p.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(aside.front())), deep);

    // Nesting that our own records use reads as usual.
    const QByteArray fine = QByteArray("{\"brimwave.t\":") + QByteArray(63, '[') + QByteArray(63, ']') + "}";
    // 63 arrays inside the outer object make 64 levels, exactly the limit named in the log line
    // above, so this file has to load.
    writeAll(path, fine);
    EXPECT_EQ(PreferenceStore(path).getJsonText(QStringLiteral("t")), std::string(63, '[') + std::string(63, ']'));
}
