#include "ui/icons.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using bw::ui::IconSet;

namespace {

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
    for (const char *name : {"bluetooth", "map", "message", "people", "settings", "delete", "my_location",
                             "chevron_right", "0xe1a7"})
        EXPECT_TRUE(icons.contains(QString::fromLatin1(name))) << name;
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
    const QPixmap placeholder =
        IconSet({QStringLiteral("/nonexistent.ttf")}, false).pixmap(QStringLiteral("x"), Qt::black, 24);
    EXPECT_EQ(unknown.toImage(), placeholder.toImage());
}
