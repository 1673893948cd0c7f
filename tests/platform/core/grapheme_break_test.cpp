/*
 * Runs the grapheme functions of text_format against each case line of a conformance file and
 * reports mismatches by line number. parseCase turns a line into the joined text and the clusters
 * expected from it; the test passes that text to the functions and compares. describe is used only
 * for the failure message. Lines without a case are skipped, so the totals at the end prove that
 * no case line was lost on the way.
 */
#include "core/text_format.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Unicode's own conformance cases for user-perceived characters, from Debian's unicode-data.
const char *const testFile = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

struct BreakCase {
    int line = 0;
    QString text;
    QStringList clusters;
};

// "÷ 0020 × 0308 ÷ 0020 ÷\t# comment": ÷ marks a break, × none, between hex code points.
std::optional<BreakCase> parseCase(int lineNumber, const QString &line)
{
    const QString body = line.section(QLatin1Char('#'), 0, 0).trimmed();
    if (body.isEmpty())
        return std::nullopt;
    BreakCase c{.line = lineNumber};
    QString cluster;
    for (const QString &token : body.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A cluster is closed only by a break mark. The mark that opens the line finds an empty
        // cluster and adds nothing, and the one that ends it stores the last cluster. "÷ 0020 ×
        // 0308 ÷ 0020 ÷" gives two clusters, of two characters and one.
        if (token == QStringLiteral("÷")) {
            if (!cluster.isEmpty())
                c.clusters.append(cluster);
            cluster.clear();
        } else if (token != QStringLiteral("×")) {
            bool ok = false;
            const char32_t codePoint = token.toUInt(&ok, 16);
            // A token that is not hex drops the whole line, which then shows up as a difference
            // between cases and caseLines.
            if (!ok)
                return std::nullopt;
            // A code point above FFFF becomes two UTF-16 units here, so the text can be longer
            // than its number of tokens.
            const QString character = QString::fromUcs4(&codePoint, 1);
            cluster += character;
            c.text += character;
        }
    }
    return c;
}

// "0020 0308 | 0020": the clusters as code points, as the file writes them.
std::string describe(const QStringList &clusters)
{
    QStringList out;
    for (const QString &cluster : clusters) {
        QStringList codePoints;
        for (const char32_t codePoint : cluster.toUcs4())
            codePoints.append(QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        out.append(codePoints.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | ")).toStdString();
}

} // namespace

TEST(Graphemes, FollowUnicodeGraphemeBreakTest)
{
    QFile file(QString::fromLatin1(testFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text))
        << testFile << " is missing: scripts/install-deps installs it (Debian package unicode-data)";
    int lineNumber = 0;
    int caseLines = 0;
    int cases = 0;
    int failures = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        ++lineNumber;
        // Counted from the raw line, independently of parseCase, so that the two counts can check
        // each other.
        if (line.startsWith(QStringLiteral("÷")))
            ++caseLines;
        const auto c = parseCase(lineNumber, line);
        if (!c)
            continue;
        ++cases;
        const QStringList clusters = bw::graphemes(c->text);
        const bool ok = clusters == c->clusters && bw::graphemeCount(c->text) == c->clusters.size()
            && bw::firstGrapheme(c->text) == c->clusters.front()
            && bw::leftGraphemes(c->text, 1) == c->clusters.front();
        if (!ok) {
            ++failures;
            ADD_FAILURE() << testFile << ":" << c->line << ": " << line.trimmed().toStdString()
                          << "\n  got: " << describe(clusters);
        }
    }
    // A parser that skipped lines would pass on nothing.
    EXPECT_GT(cases, 0);
    EXPECT_EQ(cases, caseLines);
    EXPECT_EQ(failures, 0) << "of " << cases << " cases";
}
