/*
 * Checks how a position is turned into text and how that text reaches the clipboard. A display
 * widget shows a short decimal form, a click on it opens a bottom sheet with one row per notation,
 * and a click on a row copies its value and brings up a timed notice bar. Further tests cover the
 * labelled copy rows, the label column and a toggle between two notations of one position. The
 * fixture supplies the root widget, the clock and the bar, and flush() runs after steps that open
 * or close a sheet, before the result is looked at.
 */
#include "compass_fixture.h"

#include "widgets/common/coordinate_widgets.h"
#include "widgets/map/compass/compass_header.h"
#include "widgets/map/compass/location_display.h"
#include "widgets/map/compass/selected_item_detail.h"

#include <QAbstractButton>
#include <QTest>

using namespace compass_test;
using bw::ui::test::flush;

namespace {

class LocationDisplayTest : public CompassTest {
protected:
    // The value buttons share one object name, so the accessible name tells them apart. The label
    // must match the row title exactly: an unknown one gives null, and the callers click the
    // result without a check.
    QAbstractButton *formatValue(bw::ui::BottomSheet *formats, const QString &label) const
    {
        for (QAbstractButton *box : formats->findChildren<QAbstractButton *>(QStringLiteral("formatValue")))
            if (box->accessibleName() == label)
                return box;
        return nullptr;
    }
};

} // namespace

TEST_F(LocationDisplayTest, ShowsFiveDecimalsAndTheSheetSixAndTheOtherForms)
{
    auto *display = new LocationDisplay({46.0569, 14.5058}, root);
    EXPECT_EQ(display->text(), QStringLiteral("46.05690, 14.50580"));
    const auto rows = LocationDisplay::formatRows({46.0569, 14.5058});
    ASSERT_EQ(rows.size(), 5);
    // The same position has one more decimal here than in the widget's own text: 46.0569 is padded
    // to 46.05690 there and to 46.056900 here.
    EXPECT_EQ(rows[0], std::pair(QStringLiteral("DD (Decimal Degrees)"), QStringLiteral("46.056900, 14.505800")));
    EXPECT_EQ(rows[1].first, QStringLiteral("DMS (Degrees Minutes Seconds)"));
    EXPECT_EQ(rows[2].first, QStringLiteral("DDM (Degrees Decimal Minutes)"));
    // Only the grid zone is given: longitude 14.5058 lies in the six-degree zone 33 (12 to 18
    // east) and latitude 46.0569 in band T (40 to 48 north).
    EXPECT_EQ(rows[3], std::pair(QStringLiteral("MGRS (Military Grid)"), QStringLiteral("33T (approximate)")));
    EXPECT_EQ(rows[4], std::pair(QStringLiteral("Plus Code"), QStringLiteral("QG4R84X9+F28CMV8Q")));

    // Southern and western positions keep a minus sign in the decimal forms; no hemisphere letter
    // replaces it.
    display->setLocation({-33.8688, -151.2093});
    EXPECT_EQ(display->text(), QStringLiteral("-33.86880, -151.20930"));
    EXPECT_EQ(LocationDisplay::formatRows({-33.8688, -151.2093})[0].second, QStringLiteral("-33.868800, -151.209300"));
}

TEST_F(LocationDisplayTest, TappingARowCopiesExactlyItsValueAndSaysSoForTwoSeconds)
{
    auto *display = new LocationDisplay({46.0569, 14.5058}, root);
    display->show();
    QTest::mouseClick(display, Qt::LeftButton);
    flush();
    bw::ui::BottomSheet *formats = bw::ui::BottomSheet::current(root);
    ASSERT_NE(formats, nullptr);
    // Emptied first, so that the text found below can only come from this click.
    QGuiApplication::clipboard()->clear();

    formatValue(formats, QStringLiteral("DD (Decimal Degrees)"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("46.056900, 14.505800"));
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->text(), QStringLiteral("DD (Decimal Degrees) copied to clipboard"));
    EXPECT_EQ(bar()->durationMs(), 2000);
    // The test clock moves by exactly the bar's duration, so the bar has to be gone at 2000 ms and
    // not some time after it.
    clock.advance(2000);
    flush();
    EXPECT_EQ(bar(), nullptr);

    formatValue(formats, QStringLiteral("DMS (Degrees Minutes Seconds)"))->click();
    // 0.0569 degrees is 3.414 minutes, and 0.414 minutes is 24.84 seconds. The sheet leaves the
    // minutes unpadded, unlike the toggle tested below.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("46°3'24.84\"N, 14°30'20.88\"E"));
    EXPECT_FALSE(formats->isClosing()) << "copying leaves the sheet open";
    formats->findChild<QAbstractButton *>(QStringLiteral("closeFormats"))->click();
    flush();
    EXPECT_EQ(bw::ui::BottomSheet::current(root), nullptr);
}

TEST_F(LocationDisplayTest, TheFormatsSheetOpensAboveTheCompassAndLeavesItOpen)
{
    // The contact stands in the list and is also passed as the last argument, so the dialog starts
    // with a detail whose location display can be asked for its formats.
    sheet = DetailedCompassDialog::open(root, fix(origin), 0, {contact(QStringLiteral("A"), ContactType::chat,
                                                                       offset(origin, 10, 100), 1)},
                                        {}, contact(QStringLiteral("A"), ContactType::chat, offset(origin, 10, 100), 1));
    flush();
    auto *dialog = qobject_cast<DetailedCompassDialog *>(sheet->content());
    bw::ui::BottomSheet *formats = dialog->detail()->locationDisplay()->_showLocationFormats();
    flush();
    // current() gives the sheet on top. Once the formats sheet has closed it has to give the
    // compass sheet again.
    EXPECT_EQ(bw::ui::BottomSheet::current(root), formats);
    EXPECT_FALSE(sheet.isNull());
    EXPECT_FALSE(sheet->isClosing());
    formats->closeWith({});
    flush();
    EXPECT_EQ(bw::ui::BottomSheet::current(root), sheet);
}

TEST_F(LocationDisplayTest, TheDetailRowCopiesWithItsLabel)
{
    auto *row = new DetailRowWithCopy(QStringLiteral("DMS"), QStringLiteral("46°3'24.84\"N, 14°30'20.88\"E"), root);
    row->show();
    QTest::mouseClick(row->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("46°3'24.84\"N, 14°30'20.88\"E"));
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->text(), QStringLiteral("DMS copied to clipboard"));
}

// A word wider than the 100-wide column would be cut at its edge: the label's font gives way
// just enough for the longest word, and a short label keeps the body size.
TEST_F(LocationDisplayTest, DetailLabelsKeepEveryWordWholeInTheirColumn)
{
    const int bodySize = bw::ui::textFont(bw::ui::TextStyle::bodyMedium).pixelSize();
    for (const QString &text : {QStringLiteral("Berechtigungen"), QStringLiteral("Anmeldestatus"),
                                QStringLiteral("Öffentlicher Schlüssel"), QStringLiteral("Vu en dernier"),
                                QStringLiteral("DD")}) {
        bw::ui::PlainLabel *label = makeDetailLabel(text, root);
        EXPECT_EQ(label->width(), 100);
        // Four of the 100 pixels are kept free, so words are measured against 96.
        EXPECT_EQ(label->contentsRect().width(), 96); // a gap before the value beside it
        const QFontMetrics metrics(label->font());
        // Lines break at spaces, so the widest single word decides whether the text fits. Each
        // word is measured in the label's own font, which may already be smaller than the body
        // size.
        for (const QString &word : label->text().split(QLatin1Char(' ')))
            EXPECT_LE(metrics.horizontalAdvance(word), 96) << word.toStdString();
        if (text == QStringLiteral("DD"))
            EXPECT_EQ(label->font().pixelSize(), bodySize);
    }
}

TEST_F(LocationDisplayTest, TheCopyRowsValueStandsAtTheTopBesideATwoLineLabel)
{
    auto *row = new DetailRowWithCopy(QStringLiteral("Öffentlicher Schlüssel"), QStringLiteral("ab12"), root);
    row->resize(360, row->sizeHint().height());
    row->show();
    // The children come in the order they were added: the label first, the value second.
    const QList<bw::ui::PlainLabel *> labels = row->findChildren<bw::ui::PlainLabel *>();
    ASSERT_EQ(labels.size(), 2);
    // With a one-line label both would have the same height and equal tops would prove nothing
    // about the alignment.
    ASSERT_GT(labels[0]->height(), labels[1]->height()); // the label takes two lines
    EXPECT_EQ(labels[1]->geometry().top(), labels[0]->geometry().top());
}

TEST_F(LocationDisplayTest, CoordinateToggleSwitchesBetweenDecimalAndPaddedDms)
{
    auto *toggle = new LocationFormatToggle(root);
    toggle->setPosition(fix({46.0569, 14.5058}));
    toggle->show();
    EXPECT_EQ(toggle->text(), QStringLiteral("Lat: 46.05690 Lon: 14.50580"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->text(), QStringLiteral("46°03'24.84\"N 14°30'20.88\"E"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->text(), QStringLiteral("Lat: 46.05690 Lon: 14.50580"));

    // The edge cases: 7.68 seconds is padded to 07.68, negative zero still counts as north, 46.05
    // must not come out as 02'60.00, and 89.9999999 rounds up to 60 seconds, which carries through
    // the minutes into 90 degrees.
    const std::pair<double, const char *> latitudes[] = {
        {-33.8688, "33°52'07.68\"S"}, {-0.0, "0°00'00.00\"N"}, {46.05, "46°03'00.00\"N"}, {89.9999999, "90°00'00.00\"N"}};
    for (const auto &[value, text] : latitudes)
        EXPECT_EQ(LocationFormatToggle::_formatDMS(true, value), QString::fromUtf8(text)) << value;
    // The first argument picks the letters: true gives N or S, false gives E or W.
    EXPECT_EQ(LocationFormatToggle::_formatDMS(false, -14.5058), QStringLiteral("14°30'20.88\"W"));

    toggle->setPosition(std::nullopt);
    // Asked relative to root, so the answer depends on the toggle's own hidden state and not on
    // whether root is on screen.
    EXPECT_FALSE(toggle->isVisibleTo(root));
}
