/*
 * Checks that icon names turn into the right glyphs of the Material Icons font, and that a
 * placeholder is drawn when they cannot. The tests ask IconSet for names, glyph indexes and
 * pixmaps, and compare these with painted pixels or with Qt's own text shaping. The shared
 * instance needs the font to be installed, while sets built on a path that does not exist show the
 * behaviour without it.
 */
#include "ui/icons.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QTextLayout>
#include <QPainter>

#include <gtest/gtest.h>

using bw::ui::IconSet;

namespace {

// Counts pixels that are not fully transparent, so a caller can tell a drawn icon from a blank
// pixmap whatever its colour.
int paintedPixels(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(IconSet, NamesResolveThroughTheFontsLigatures)
{
    const IconSet &icons = IconSet::instance();
    ASSERT_TRUE(icons.isAvailable()) << "the Material Icons font is installed by scripts/install-deps";
    // A name may also be a code point written in hexadecimal, as the last entry shows.
    for (const char *name : {"bluetooth", "map", "message", "people", "settings", "delete", "my_location",
                             "chevron_right", "0xe1a7"})
        EXPECT_TRUE(icons.contains(QString::fromLatin1(name))) << name;
    // These must be refused: a lone letter and "0x41" are not icons even though they could name
    // ordinary characters, and "0xzz" is not a number.
    for (const char *name : {"", "no_such_icon_anywhere", "e", "0x41", "0xzz"})
        EXPECT_FALSE(icons.contains(QString::fromLatin1(name))) << name;
    EXPECT_GT(paintedPixels(icons.pixmap(QStringLiteral("bluetooth"), Qt::black, 24)), 20);
}

TEST(IconSet, WithoutTheFontEveryIconIsAPlaceholder)
{
    const IconSet missing({QStringLiteral("/nonexistent/MaterialIcons-Regular.ttf")}, false);
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_FALSE(missing.contains(QStringLiteral("bluetooth")));
    const QPixmap pixmap = missing.pixmap(QStringLiteral("bluetooth"), Qt::black, 24, 2.0);
    // At a ratio of 2.0 the pixmap holds 48 by 48 real pixels, but its size independent of the
    // device stays the requested 24 by 24.
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(24, 24));
    EXPECT_GT(paintedPixels(pixmap), 20) << "a placeholder is drawn";
    const QIcon icon = missing.icon(QStringLiteral("map"));
    EXPECT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
    EXPECT_FALSE(icon.pixmap(QSize(16, 16), QIcon::Disabled).isNull());
}

TEST(IconSet, AnUnknownNameDrawsThePlaceholderNotTheLetters)
{
    const IconSet &icons = IconSet::instance();
    const QPixmap unknown = icons.pixmap(QStringLiteral("no_such_icon_anywhere"), Qt::black, 24);
    // A different name is used for the placeholder on purpose: equal images show that the drawing
    // does not depend on the name asked for.
    const QPixmap placeholder =
        IconSet({QStringLiteral("/nonexistent.ttf")}, false).pixmap(QStringLiteral("x"), Qt::black, 24);
    EXPECT_EQ(unknown.toImage(), placeholder.toImage());
}

// The glyph found in the font's own ligature table is the one the text shaper would draw.
TEST(IconSet, LigatureLookupMatchesTheShapersGlyph)
{
    const IconSet &icons = IconSet::instance();
    ASSERT_TRUE(icons.isAvailable());
    const QStringList families = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")));
    ASSERT_FALSE(families.isEmpty());
    QFont font(families.first());
    font.setPixelSize(48);
    for (const char *name : {"bluetooth", "bluetooth_connected", "battery_5_bar", "battery_full", "campaign", "map",
                             "message", "people", "settings", "more_vert", "power_settings_new", "content_copy",
                             "my_location", "arrow_back", "chevron_right", "add_circle", "delete", "save"}) {
        QTextLayout layout(QString::fromLatin1(name), font);
        // QTextLayout accepts createLine() only between beginLayout() and endLayout(), and without
        // a line there would be no glyph runs to read.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1) << name;
        // A single glyph proves that the shaper formed the ligature. Without it, "map" would come
        // out as three glyphs, one for each letter.
        ASSERT_EQ(runs[0].glyphIndexes().size(), 1) << name;
        EXPECT_EQ(icons.glyphIndex(QString::fromLatin1(name)), runs[0].glyphIndexes()[0]) << name;
    }
}
