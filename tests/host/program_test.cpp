#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <elf.h>

#include <csignal>
#include <cstddef>
#include <cstring>

namespace {

QProcessEnvironment offscreen()
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The application library the build put beside the program.
QByteArray builtLibrary()
{
    QFile file(QFileInfo(QStringLiteral(BW_PROGRAM_PATH)).absolutePath() + QStringLiteral("/data/app.so"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library cut in the middle of its last loaded segment: the loader maps it and dies of a bus
// error when it touches the missing part.
QByteArray cutInsideALoadedSegment(const QByteArray &library)
{
    Elf64_Ehdr header{};
    std::memcpy(&header, library.constData(), sizeof header);
    quint64 cut = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, library.constData() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD && segment.p_filesz > 0)
            cut = segment.p_offset + segment.p_filesz / 2;
    }
    return library.left(static_cast<qsizetype>(cut));
}

QByteArray withHalfWord(QByteArray library, int offset, quint16 value)
{
    std::memcpy(library.data() + offset, &value, sizeof value);
    return library;
}

} // namespace

TEST(Program, RefusesAnApplicationLibraryThatCannotBeLoadedAndSaysWhy)
{
    const QByteArray library = builtLibrary();
    ASSERT_GT(library.size(), static_cast<qsizetype>(sizeof(Elf64_Ehdr)));
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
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
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("brimwave_sar_app"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(BW_PROGRAM_PATH), program));
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
        QFile file(dir.filePath(QStringLiteral("data/app.so")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.bytes) == c.bytes.size());
        file.close();
        QProcess run;
        run.setProcessEnvironment(offscreen());
        run.start(program, {});
        ASSERT_TRUE(run.waitForFinished(15000));
        const QByteArray errors = run.readAllStandardError();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(run.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains("Failed to start the application library: " + file.fileName().toUtf8() + ' ' + c.reason))
            << errors.toStdString();
    }
}

TEST(Program, StartsFromAnyFolderShowsItsWindowAndExitsCleanly)
{
    QTemporaryDir elsewhere;
    QProcess program;
    program.setProcessEnvironment(offscreen());
    program.setWorkingDirectory(elsewhere.path()); // the library is found beside the program, not here
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(BW_PROGRAM_PATH), {QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    const bool shown = QTest::qWaitFor(
        [&] {
            output += program.readAll();
            return output.contains("first frame shown") || program.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_TRUE(shown && output.contains("first frame shown")) << output.toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
}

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
