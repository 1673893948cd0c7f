/*
 * Draws a theme's check, radio, switch and arrow pictures with QPainter and keeps them as PNG
 * files. One table serves both sides: drawStyleImages walks it to render and name the files, and
 * styleImagePath reads it to give the style sheet the same names. For each row, draw picks colours
 * through inkOf and one of four shape routines. saveImages then writes the set, either straight
 * into a given folder or, for the cache, into a side folder that is renamed once complete.
 */
#include "theme/style_images.h"

#include "scheme/scheme_fallbacks.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <vector>

namespace {

struct ImageSpec {
    StyleImage image;
    const char *name;
    QSize size;
};

// Each StyleImage member needs a row: the rows are what gets drawn, and a member without one would
// get the path of check_off. Sizes are unscaled pixels and agree with the coordinates in the shape
// routines and the indicator sizes in the style sheet.
constexpr ImageSpec kImages[] = {
    {StyleImage::checkOff, "check_off", {18, 18}},
    {StyleImage::checkOn, "check_on", {18, 18}},
    {StyleImage::checkMixed, "check_mixed", {18, 18}},
    {StyleImage::checkOffDisabled, "check_off_disabled", {18, 18}},
    {StyleImage::checkOnDisabled, "check_on_disabled", {18, 18}},
    {StyleImage::radioOff, "radio_off", {20, 20}},
    {StyleImage::radioOn, "radio_on", {20, 20}},
    {StyleImage::radioOffDisabled, "radio_off_disabled", {20, 20}},
    {StyleImage::radioOnDisabled, "radio_on_disabled", {20, 20}},
    {StyleImage::switchOff, "switch_off", {52, 32}},
    {StyleImage::switchOn, "switch_on", {52, 32}},
    {StyleImage::switchOffDisabled, "switch_off_disabled", {52, 32}},
    {StyleImage::switchOnDisabled, "switch_on_disabled", {52, 32}},
    {StyleImage::arrowDown, "arrow_down", {12, 12}},
    {StyleImage::arrowUp, "arrow_up", {12, 12}},
    {StyleImage::arrowDownDisabled, "arrow_down_disabled", {12, 12}},
    {StyleImage::arrowUpDisabled, "arrow_up_disabled", {12, 12}},
};

const ImageSpec &specOf(StyleImage image)
{
    for (const ImageSpec &spec : kImages) {
        if (spec.image == image)
            return spec;
    }
    return kImages[0];
}

// The colours the images are drawn in.
struct Ink {
    QColor primary, onPrimary, idle, track, page;
};

Ink inkOf(const ThemeData &theme, bool disabled)
{
    const bw::ColorScheme &s = theme.colorScheme;
    Ink ink{s.primary, s.onPrimary, s.onSurfaceVariant, s.surfaceContainerHighest, theme.pageBackground};
    if (disabled) {
        // Disabled controls fade into the page.
        const QColor faded = bw::mixColors(theme.pageBackground, s.onSurface, 0.38);
        ink.primary = faded;
        ink.idle = faded;
        // The mark on a disabled box takes the page colour, so it looks cut out of the box.
        ink.onPrimary = theme.pageBackground;
        ink.track = bw::mixColors(theme.pageBackground, s.onSurface, 0.12);
    }
    return ink;
}

void drawCheck(QPainter &p, const Ink &ink, bool on, bool mixed)
{
    if (!on && !mixed) {
        p.setPen(QPen(ink.idle, 2));
        p.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred on the outline, so a box from 1 to 17 paints from 0 to 18 and
        // just fills the image.
        p.drawRoundedRect(QRectF(1, 1, 16, 16), 2, 2);
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ink.primary);
    p.drawRoundedRect(QRectF(0, 0, 18, 18), 2, 2);
    p.setPen(QPen(ink.onPrimary, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    if (mixed) {
        // Square caps add 1 at each end: the dash covers 3.5 to 14.5, leaving 3.5 free on both
        // sides.
        p.drawLine(QPointF(4.5, 9), QPointF(13.5, 9));
        return;
    }
    QPainterPath mark;
    mark.moveTo(4, 9.5);
    mark.lineTo(7.5, 13);
    mark.lineTo(14, 5.5);
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
}

void drawRadio(QPainter &p, const Ink &ink, bool on)
{
    p.setPen(QPen(on ? ink.primary : ink.idle, 2));
    p.setBrush(Qt::NoBrush);
    // With its 2-wide pen the ring covers radius 7 to 9; the dot of radius 5 leaves a gap of 2
    // inside it.
    p.drawEllipse(QPointF(10, 10), 8, 8);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink.primary);
        p.drawEllipse(QPointF(10, 10), 5, 5);
    }
}

void drawSwitch(QPainter &p, const Ink &ink, bool on)
{
    // Inset by half the pen width, so the outlined track ends at 0 and 52 like the filled one.
    const QRectF track(1, 1, 50, 30);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink.primary);
        p.drawRoundedRect(QRectF(0, 0, 52, 32), 16, 16);
        p.setBrush(ink.onPrimary);
        // The centre lies 16 from the right end, as the off knob's lies 16 from the left; radius
        // 12 leaves a rim of 4.
        p.drawEllipse(QPointF(36, 16), 12, 12);
        return;
    }
    p.setPen(QPen(ink.idle, 2));
    p.setBrush(ink.track);
    p.drawRoundedRect(track, 15, 15);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.idle);
    p.drawEllipse(QPointF(16, 16), 8, 8);
}

void drawArrow(QPainter &p, const Ink &ink, bool down)
{
    QPainterPath path;
    if (down) {
        path.moveTo(1, 4);
        path.lineTo(11, 4);
        path.lineTo(6, 9);
    } else {
        path.moveTo(1, 8);
        path.lineTo(11, 8);
        path.lineTo(6, 3);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink.idle);
    p.drawPath(path);
}

// There is no default case, so compilers can warn about a new member; without a case its image
// would stay transparent.
void draw(QPainter &p, const ThemeData &theme, StyleImage image)
{
    switch (image) {
    case StyleImage::checkOff:
        return drawCheck(p, inkOf(theme, false), false, false);
    case StyleImage::checkOn:
        return drawCheck(p, inkOf(theme, false), true, false);
    case StyleImage::checkMixed:
        return drawCheck(p, inkOf(theme, false), false, true);
    case StyleImage::checkOffDisabled:
        return drawCheck(p, inkOf(theme, true), false, false);
    case StyleImage::checkOnDisabled:
        return drawCheck(p, inkOf(theme, true), true, false);
    case StyleImage::radioOff:
        return drawRadio(p, inkOf(theme, false), false);
    case StyleImage::radioOn:
        return drawRadio(p, inkOf(theme, false), true);
    case StyleImage::radioOffDisabled:
        return drawRadio(p, inkOf(theme, true), false);
    case StyleImage::radioOnDisabled:
        return drawRadio(p, inkOf(theme, true), true);
    case StyleImage::switchOff:
        return drawSwitch(p, inkOf(theme, false), false);
    case StyleImage::switchOn:
        return drawSwitch(p, inkOf(theme, false), true);
    case StyleImage::switchOffDisabled:
        return drawSwitch(p, inkOf(theme, true), false);
    case StyleImage::switchOnDisabled:
        return drawSwitch(p, inkOf(theme, true), true);
    case StyleImage::arrowDown:
        return drawArrow(p, inkOf(theme, false), true);
    case StyleImage::arrowUp:
        return drawArrow(p, inkOf(theme, false), false);
    case StyleImage::arrowDownDisabled:
        return drawArrow(p, inkOf(theme, true), true);
    case StyleImage::arrowUpDisabled:
        return drawArrow(p, inkOf(theme, true), false);
    }
}

} // namespace

// Builds the path without looking for the file. It names the 1x image; Qt finds the "@2x" one
// beside it on high-density screens.
QString styleImagePath(const QString &folder, StyleImage image)
{
    return folder + QLatin1Char('/') + QLatin1String(specOf(image).name) + QStringLiteral(".png");
}

QString styleImageFolderName(const ThemeData &theme)
{
    const bw::ColorScheme &s = theme.colorScheme;
    QByteArray colors = QByteArray::number(kStyleImageDrawingVersion) + ':';
    // These are the six colours inkOf reads. Another colour used in a drawing must be added here,
    // or themes differing only in it would share one folder.
    for (const QColor &color : {s.primary, s.onPrimary, s.onSurfaceVariant, s.onSurface, s.surfaceContainerHighest,
                                theme.pageBackground})
        colors += color.name(QColor::HexArgb).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(colors, QCryptographicHash::Sha1).toHex().left(16));
}

namespace {

struct DrawnImage {
    QString fileName;
    QImage image;
};

// Every image at 1x and 2x, drawn in memory.
std::vector<DrawnImage> drawStyleImages(const ThemeData &theme)
{
    std::vector<DrawnImage> drawn;
    for (const ImageSpec &spec : kImages) {
        for (int scale : {1, 2}) {
            QImage image(spec.size * scale, QImage::Format_ARGB32_Premultiplied);
            // A new QImage starts with undefined pixels, which would show around the shapes.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // At scale 2 an 18x18 image has 36x36 pixels, while the shape routines go on using
            // coordinates up to 18.
            painter.scale(scale, scale);
            draw(painter, theme, spec.image);
            // The painter must let go of the image before it is moved into the list.
            painter.end();
            QString name = QLatin1String(spec.name) + (scale == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
            drawn.push_back({std::move(name), std::move(image)});
        }
    }
    return drawn;
}

bool saveImages(const std::vector<DrawnImage> &drawn, const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    bool written = true;
    // save() stands before the && so that the remaining files are still tried after one has
    // failed.
    for (const DrawnImage &entry : drawn)
        written = entry.image.save(folder + QLatin1Char('/') + entry.fileName, "PNG") && written;
    return written;
}

// An empty file whose presence says that the set beside it is whole.
const QString kCompleteMarker = QStringLiteral("complete");

} // namespace

bool writeStyleImages(const ThemeData &theme, const QString &folder)
{
    return saveImages(drawStyleImages(theme), folder);
}

QString cachedStyleImageFolder(const ThemeData &theme, const QString &cacheRoot)
{
    // A start finds the folder by name alone: nothing is drawn unless it has to be written.
    const QString folder = cacheRoot + QLatin1Char('/') + styleImageFolderName(theme);
    if (QFileInfo::exists(folder + QLatin1Char('/') + kCompleteMarker))
        return folder;
    // Written aside and moved in whole, so that a start that stops halfway, or another process
    // writing the same set, never leaves a folder with images missing.
    const QString staging = folder + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
    // A run that stopped halfway may have had the same process id and left its files here.
    QDir(staging).removeRecursively();
    QFile marker(staging + QLatin1Char('/') + kCompleteMarker);
    // The order matters: the marker is created only after all the images have been saved.
    if (!saveImages(drawStyleImages(theme), staging) || !marker.open(QIODevice::WriteOnly)) {
        QDir(staging).removeRecursively();
        return {};
    }
    // Windows does not rename a folder while a file in it is open.
    marker.close();
    if (QDir().rename(staging, folder))
        return folder;
    QDir(staging).removeRecursively();
    // The rename may have failed because another process put its set there first; the marker shows
    // that this set can be used. Otherwise the empty result tells the caller to look for another
    // place.
    return QFileInfo::exists(folder + QLatin1Char('/') + kCompleteMarker) ? folder : QString();
}
