/*
 * Builds archive files in memory and checks how checkTrailer() judges them by their last bytes.
 * Fixed cases alter a real trailer or cut it short, and random tails are then held against a plain
 * restatement of the rule. A file that is too short or lacks the mark gives notQeltStandard, while
 * a foreign backend name in front of a good mark gives notBackendCompatible.
 */
#include "tilestore/archive_trailer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace bw::tiles::archive;

namespace {
// last() must not be asked for more bytes than the view holds, so a file under 19 bytes is passed
// whole. The full size goes along as the second argument: 27 body bytes and a trailer give a
// 19-byte tail and the size 46.
TrailerCheck checkFile(const QByteArray &file) { return checkTrailer(QByteArrayView(file).last(std::min<qsizetype>(file.size(), 19)), file.size()); }
} // namespace

TEST(ArchiveTrailer, IsNineteenBytesEndingInTheMark)
{
    // The layout adds up as 4 bytes of 0xFF, 9 of name, 2 of 0xFF and 4 letters, which makes 19.
    const QByteArray bytes = trailer();
    ASSERT_EQ(bytes.size(), trailerSize);
    EXPECT_EQ(bytes.left(4), QByteArray(4, char(0xFF)));
    EXPECT_EQ(bytes.mid(4, 9), QByteArray(backendName));
    EXPECT_EQ(bytes.right(6), QByteArray("\xFF\xFFQELT"));
}

TEST(ArchiveTrailer, JudgesFilesByTheirLastBytes)
{
    const QByteArray body("SQLite format 3\0 some pages", 27);
    const QByteArray good = body + trailer();
    QByteArray wrongMark = good;
    wrongMark[wrongMark.size() - 1] = 'X';
    QByteArray wrongBackend = good;
    // Counted from the start of the trailer, the name takes offsets 4 to 12, the separator 13 and
    // 14, and the letters 15 to 18. Offset 6 is therefore the third letter of the name.
    wrongBackend[body.size() + 6] = 'x';
    QByteArray firstTwoDiffer = good;
    firstTwoDiffer[body.size()] = 0;
    firstTwoDiffer[body.size() + 1] = 0;
    // This trailer is 18 bytes long, so the 19-byte tail begins with the last body byte and the
    // name field reads as 0xFF followed by the eight letters.
    QByteArray eightLetterName = body + QByteArray(4, char(0xFF)) + "BwTileSq" + QByteArray(2, char(0xFF)) + "QELT";
    QByteArray noSeparator = good;
    noSeparator[body.size() + 13] = 'A';

    const struct {
        const char *name;
        QByteArray file;
        TrailerCheck expected;
    } cases[] = {
        {"archive", good, TrailerCheck::ok},
        {"only a trailer, no database", trailer(), TrailerCheck::ok},
        {"first two trailer bytes are not compared", firstTwoDiffer, TrailerCheck::ok},
        {"empty file", QByteArray(), TrailerCheck::notQeltStandard},
        {"shorter than the mark", QByteArray("QELT"), TrailerCheck::notQeltStandard},
        {"mark only", QByteArray("\xFF\xFFQELT"), TrailerCheck::notQeltStandard},
        {"too short for a whole trailer", trailer().mid(2), TrailerCheck::notQeltStandard},
        {"wrong mark letters", wrongMark, TrailerCheck::notQeltStandard},
        {"lower-case mark", body + trailer().left(15) + "qelt", TrailerCheck::notQeltStandard},
        {"other backend", wrongBackend, TrailerCheck::notBackendCompatible},
        {"backend name one letter short", eightLetterName, TrailerCheck::notBackendCompatible},
        {"mark without its 0xFF 0xFF", noSeparator, TrailerCheck::notQeltStandard},
        {"plain SQLite file", body, TrailerCheck::notQeltStandard},
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkFile(c.file), c.expected) << c.name;
}

TEST(ArchiveTrailer, RandomTailsNeverPassUnlessTheyHoldTheTrailer)
{
    // The fixed seed makes a failing round repeat on the next run.
    QRandomGenerator random(20240613);
    const QByteArray mark = trailer();
    for (int round = 0; round < 20000; ++round) {
        QByteArray file(random.bounded(40), Qt::Uninitialized);
        for (char &byte : file)
            byte = char(random.bounded(256));
        // Some rounds keep parts of a real trailer, so every branch is reached.
        if (round % 3 == 0 && file.size() >= 6)
            file.replace(file.size() - 6, 6, mark.right(6));
        // Files of 17 or 18 bytes get a matching end here but are still shorter than a trailer, so
        // they must be refused.
        if (round % 9 == 0 && file.size() >= 17)
            file.replace(file.size() - 17, 17, mark.right(17));
        const TrailerCheck check = checkFile(file);
        const bool holdsTrailer = file.size() >= 19 && file.right(17) == mark.right(17);
        EXPECT_EQ(check == TrailerCheck::ok, holdsTrailer) << file.toHex().constData();
        // Short reads of a longer file are refused, never read past.
        EXPECT_EQ(checkTrailer(QByteArrayView(file).last(std::min<qsizetype>(file.size(), 5)), file.size() + 100),
                  TrailerCheck::notQeltStandard);
    }
}
