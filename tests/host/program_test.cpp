/*
 * Runs the built program as a child process and judges it from outside, by its exit status and its
 * output. Tests that need another application library copy the program to a temporary folder and
 * write the library to data/app.so beside it. One of them installs a probe library, whose output
 * lines are parsed back from JSON and compared with the expected answers. The children use Qt's
 * offscreen platform, except where a test names a platform that does not exist to make the start
 * fail.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <elf.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Keeps the parent's environment and replaces only the platform choice, so the program can create
// windows without a display server.
QProcessEnvironment offscreen()
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The application library the build put beside the program.
QByteArray builtLibrary()
{
    // An unreadable file gives an empty array, so a caller must check the size before it reads a
    // header from the result.
    QFile file(QFileInfo(QStringLiteral(BW_PROGRAM_PATH)).absolutePath() + QStringLiteral("/data/app.so"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library cut in the middle of its last loaded segment: the loader maps it and dies of a bus
// error when it touches the missing part.
QByteArray cutInsideALoadedSegment(const QByteArray &library)
{
    // Copied out with memcpy, since the bytes need not be aligned for the struct. The caller must
    // make sure that a whole ELF header is there.
    Elf64_Ehdr header{};
    std::memcpy(&header, library.constData(), sizeof header);
    quint64 cut = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, library.constData() + header.e_phoff + i * sizeof segment, sizeof segment);
        // Loaded segments stand in ascending address order in an ELF file, so the last match wins;
        // those without bytes in the file are passed over. With an offset of 0x3000 and a file
        // size of 0x800, the cut falls at 0x3400.
        if (segment.p_type == PT_LOAD && segment.p_filesz > 0)
            cut = segment.p_offset + segment.p_filesz / 2;
    }
    // If no segment matched, the cut is 0 and the result is empty.
    return library.left(static_cast<qsizetype>(cut));
}

// A copy of the program in a folder of its own, with `library` as its application library.
struct InstalledProgram {
    // Removes the folder when this object is destroyed, so the object has to outlive the child
    // process that runs from it.
    QTemporaryDir dir;
    QString program;

    // Lays out the executable and data/app.so as the program expects them. ASSERT macros cannot be
    // used in a constructor, so a failed step is recorded and the test goes on.
    explicit InstalledProgram(const QByteArray &library)
    {
        program = dir.filePath(QStringLiteral("brimwave_sar_app"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(BW_PROGRAM_PATH), program));
        EXPECT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
        QFile file(dir.filePath(QStringLiteral("data/app.so")));
        // The write may still sit in the file object's buffer here; the end of the constructor
        // closes the file, which flushes it before a test starts the program.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(library) == library.size());
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the array by value, and data() detaches it from the caller's shared bytes, so each case
// changes its own copy. The value is stored in this machine's byte order.
QByteArray withHalfWord(QByteArray library, int offset, quint16 value)
{
    std::memcpy(library.data() + offset, &value, sizeof value);
    return library;
}

} // namespace

TEST(Program, RefusesAnApplicationLibraryThatCannotBeLoadedAndSaysWhy)
{
    const QByteArray library = builtLibrary();
    // Guards the header reads and patches below: a library that was not built, or is too short,
    // stops the test here.
    ASSERT_GT(library.size(), static_cast<qsizetype>(sizeof(Elf64_Ehdr)));
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
    // Each entry spoils one property. An ELF64 header has 64 bytes, so the first 40 leave it
    // incomplete. Dropping a single byte is enough to cut the section header table when that table
    // ends the file. EM_SPARCV9 is 43 and ET_REL is 1, the numbers the messages must name.
    const Case cases[] = {
        {"cut inside a segment", cutInsideALoadedSegment(library), "is truncated: its"},
        {"cut before its section headers", library.left(library.size() - 1), "is truncated: its section header table ends at byte"},
        {"cut inside its header", library.left(40), "is truncated: its ELF header ends at byte 64"},
        {"a text file", QByteArray("not a library\n"), "is no ELF shared library"},
        {"another machine", withHalfWord(library, offsetof(Elf64_Ehdr, e_machine), EM_SPARCV9), "is built for ELF machine 43, this program for "},
        {"a 32-bit library", [&] { QByteArray b = library; b[EI_CLASS] = ELFCLASS32; return b; }(), "is a 32-bit library; this program is 64-bit"},
        {"no shared library", withHalfWord(library, offsetof(Elf64_Ehdr, e_type), ET_REL), "is no shared library (ELF type 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InstalledProgram installed(c.bytes);
        // Hides the byte array of the same name: from here on it is the path that the error
        // message must quote.
        const QString library = installed.dir.filePath(QStringLiteral("data/app.so"));
        QProcess run;
        run.setProcessEnvironment(offscreen());
        run.start(installed.program, {});
        ASSERT_TRUE(run.waitForFinished(15000));
        const QByteArray errors = run.readAllStandardError();
        // Death by a signal, such as the bus error from a truncated mapping, would be reported as
        // CrashExit. This separates an orderly refusal from a crash in the loader.
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(run.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains("Failed to start the application library: " + library.toUtf8() + ' ' + c.reason))
            << errors.toStdString();
    }
}

TEST(Program, StartsFromAnyFolderShowsItsWindowAndExitsCleanly)
{
    QTemporaryDir elsewhere;
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.setWorkingDirectory(elsewhere.path()); // the library is found beside the program, not here
    // With both streams merged, the awaited line is found whichever one it is printed on.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(BW_PROGRAM_PATH), {QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    // Collects the output piece by piece while Qt's event loop runs. The condition also becomes
    // true when the program stops early, to avoid waiting out the 30 seconds, so the text itself
    // is checked again afterwards.
    const bool shown = QTest::qWaitFor(
        [&] {
            output += program.readAll();
            return output.contains("first frame shown") || program.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_TRUE(shown && output.contains("first frame shown")) << output.toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    // A process that leaves SIGTERM to its default action is killed by it and counts as crashed. A
    // normal exit with 0 means that the program handled the signal and shut down by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
}

// Only the executable is copied, so there is no data/app.so beside it.
TEST(Program, ExitsWithOneWhenTheApplicationLibraryIsMissing)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("brimwave_sar_app"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BW_PROGRAM_PATH), copy));
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.start(copy, {});
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 1);
}

TEST(Program, GivesTheApplicationItsArgumentsPluginsAndChannelsAndShowsTheWindowAtTheFirstFrame)
{
    InstalledProgram installed(readFile(QStringLiteral(BW_PROBE_APP_PATH)));
    QTemporaryDir elsewhere;
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.setWorkingDirectory(elsewhere.path());
    // The last argument holds a space and letters outside ASCII, so it shows both that arguments
    // are not split and that their encoding survives the way to the library.
    program.start(installed.program, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Ž ü")});
    // No signal is sent here: the probe closes its window itself once it was shown and all its
    // calls are answered. An answer that never comes therefore ends in this timeout.
    ASSERT_TRUE(program.waitForFinished(30000));
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();

    QJsonObject start;
    std::vector<QJsonObject> lines;
    std::map<QString, QString> answers; // "channel method" -> error code, "" for success
    for (const QByteArray &line : program.readAllStandardOutput().split('\n')) {
        // Other output on the stream is ignored. The prefix has six characters, which mid(6)
        // removes before parsing.
        if (!line.startsWith("probe "))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line.mid(6)).object();
        lines.push_back(object);
        if (object.contains(QStringLiteral("channel")))
            answers[object[QStringLiteral("channel")].toString() + ' ' + object[QStringLiteral("method")].toString()] =
                object[QStringLiteral("error")].toString();
    }
    ASSERT_FALSE(lines.empty()) << errors.toStdString();
    // The probe prints its start record before it creates the view or sends a call, so that record
    // is the first line.
    EXPECT_EQ(lines[0][QStringLiteral("arguments")].toVariant().toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Ž ü")}));
    EXPECT_EQ(lines[0][QStringLiteral("plugins")].toVariant().toStringList(),
              (QStringList{QStringLiteral("LocationPlugin"), QStringLiteral("TileStoreRuntimePlugin"), QStringLiteral("PermissionPlugin"),
                           QStringLiteral("SharePlugin"), QStringLiteral("UrlLauncherPlugin")}));
    // Gives the value from the first record that has the key, or a null value if none has.
    auto find = [&](const char *key) {
        // The const matters: operator[] then returns a QJsonValue, the same type as the final
        // return, as the lambda's deduced return type requires.
        for (const QJsonObject &object : lines) {
            if (object.contains(QLatin1String(key)))
                return object[QLatin1String(key)];
        }
        return QJsonValue();
    };
    // These two belong together: the first frame was painted while the window was hidden, and the
    // show event came after it.
    EXPECT_EQ(find("firstFrameWhileVisible").toVariant(), QVariant(false));
    EXPECT_EQ(find("shownAfterFirstFrame").toVariant(), QVariant(true));
    const std::map<QString, QString> expected{
        {QStringLiteral("brimwave/location isLocationServiceEnabled"), QString()},
        {QStringLiteral("brimwave/location getCurrentPosition"), QStringLiteral("invalidArgument")},
        {QStringLiteral("brimwave/location noSuchMethod"), QStringLiteral("notImplemented")},
        {QStringLiteral("brimwave/tile_store_runtime runtimeInfo"), QString()},
        {QStringLiteral("brimwave/tile_store_runtime noSuchMethod"), QStringLiteral("notImplemented")},
        {QStringLiteral("brimwave/permissions checkPermissionStatus"), QString()},
        {QStringLiteral("brimwave/permissions noSuchMethod"), QStringLiteral("notImplemented")},
        {QStringLiteral("brimwave/share shareFiles"), QStringLiteral("invalidArgument")},
        {QStringLiteral("brimwave/share noSuchMethod"), QStringLiteral("notImplemented")},
        {QStringLiteral("brimwave/url_launcher canLaunch"), QString()},
        {QStringLiteral("brimwave/url_launcher launch"), QStringLiteral("unsupportedUrl")},
        {QStringLiteral("brimwave/url_launcher noSuchMethod"), QStringLiteral("notImplemented")},
    };
    // Comparing whole maps makes a missing answer, an unexpected one and a wrong error code all
    // fail.
    EXPECT_EQ(answers, expected);
}

TEST(Program, ExitsWithOneWhenTheWindowCannotBeCreated)
{
    auto env = offscreen();
    // Overwrites the offscreen value that the helper has set.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-window-system"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(BW_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForFinished(15000));
    const QByteArray errors = program.readAllStandardError();
    // An abort inside the platform start-up would count as CrashExit, so the program has to report
    // the failure and leave normally.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("The window could not be created.")) << errors.toStdString();
}
