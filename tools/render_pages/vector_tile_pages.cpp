// "vector_tile": real fixture tiles drawn with the bright-shaped fixture style: a 3 x 3 block of
// Chicago at zoom 13 and of San Francisco at zoom 15, four zoom-15 tiles cut from one zoom-13
// tile (overzoom), and one tile at device pixel ratio 2.

#include "page_registry.h"

#include "vectortile/gzip.h"
#include "vectortile/mvt.h"
#include "vectortile/renderer.h"
#include "vectortile/style.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so callers cannot tell
// the two apart.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives nothing when tileBytes yields no bytes, which drawTile turns into a note and
// vectorTilePage into a gap.
std::optional<bw::vt::Tile> loadTile(const QString &city, int z, int x, int y)
{
    // The directory is a macro joined to the literal at build time, so the path is fixed in the
    // binary. Chicago 13, 2100, 3044 becomes chicago/13-2100-3044.mvt.
    const QString path = QStringLiteral(BW_NODE_PEERS_DIR "/node_modules/@mapbox/mvt-fixtures/real-world/%1/%2-%3-%4.mvt")
                             .arg(city).arg(z).arg(x).arg(y);
    const auto bytes = bw::vt::tileBytes(readAll(path));
    if (!bytes)
        return std::nullopt;
    auto decoded = bw::vt::decodeTile({bytes->constData(), std::size_t(bytes->size())});
    return std::move(decoded.tile);
}

void drawNote(QPainter &painter, const QRect &rect, const QString &text)
{
    painter.fillRect(rect, QColor(0xee, 0xee, 0xee));
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// The data coordinate picks the file, the shown one the square that is drawn from it. They are
// equal for a plain tile. For overzoom the shown tile lies deeper inside the data tile:
// 15/8401/12177 comes from 13/2100/3044, as 8401 / 4 and 12177 / 4 round down to 2100 and 3044.
void drawTile(QPainter &painter, QPoint at, const bw::vt::Style &style, const QString &city, bw::map::TileCoord data,
              bw::map::TileCoord shown, qreal ratio = 1.0)
{
    const auto tile = loadTile(city, data.z, data.x, data.y);
    const int size = 256;
    // A missing file costs only its own square; the tiles around it are still drawn.
    if (!tile) {
        drawNote(painter, QRect(at, QSize(size, size)), QStringLiteral("tile %1 missing: run scripts/install-deps").arg(city));
        return;
    }
    const QImage image = bw::vt::renderTile(*tile, style, {.tile = shown, .dataZoom = data.z, .devicePixelRatio = ratio});
    // The target rectangle fixes the size at 256 by 256, whatever pixel size the image has.
    painter.drawImage(QRect(at, QSize(size, size)), image);
}

// Everything is painted once, while the page is built, and then shown as a picture. The context is
// not used, so the result does not follow theme or language.
std::unique_ptr<QWidget> vectorTilePage(const PageContext &)
{
    // Six tiles of 256 make the width of 1536: three columns of Chicago from x 0 and three of San
    // Francisco from x 768.
    QImage canvas(1536, 1300, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    const auto read = bw::vt::readStyle(readAll(QStringLiteral(BW_VECTORTILE_FIXTURE_STYLE)));
    if (!read.style) {
        drawNote(painter, canvas.rect(), QStringLiteral("fixture style unreadable: ") + read.error);
    } else {
        const bw::vt::Style &style = *read.style;
        for (int dx = 0; dx < 3; ++dx)
            for (int dy = 0; dy < 3; ++dy) {
                // With both offsets at 1 this is 13/2100/3044, the middle of the block, which is
                // also the tile used for the overzoom and ratio 2 samples below.
                drawTile(painter, QPoint(dx * 256, dy * 256), style, QStringLiteral("chicago"), {13, 2099 + dx, 3043 + dy},
                         {13, 2099 + dx, 3043 + dy});
                drawTile(painter, QPoint(768 + dx * 256, dy * 256), style, QStringLiteral("sanfrancisco"),
                         {15, 5237 + dx, 12665 + dy}, {15, 5237 + dx, 12665 + dy});
            }
        // Zoom 15 from the zoom-13 tile 2100/3044: its children 8401..8402 x 12177..12178.
        for (int dx = 0; dx < 2; ++dx)
            for (int dy = 0; dy < 2; ++dy)
                drawTile(painter, QPoint(dx * 256, 790 + dy * 256), style, QStringLiteral("chicago"), {13, 2100, 3044},
                         {15, 8401 + dx, 12177 + dy});
        // One tile at ratio 2, shown at its pixel size.
        const auto tile = loadTile(QStringLiteral("chicago"), 13, 2100, 3044);
        // Without the tile this spot stays white and has no note, though its caption is still
        // drawn.
        if (tile) {
            const QImage sharp = bw::vt::renderTile(*tile, style, {.tile = {13, 2100, 3044}, .dataZoom = 13, .devicePixelRatio = 2});
            QImage unscaled = sharp;
            // At ratio 1 each image pixel covers one canvas pixel. With ratio 2 left on the image,
            // the painter would draw it at half that size and hide the extra detail.
            unscaled.setDevicePixelRatio(1);
            painter.drawImage(QPoint(640, 790), unscaled);
        }
        painter.setPen(Qt::black);
        // The captions have their baseline at 782, in the gap between the upper blocks, which end
        // at 768, and the samples starting at 790.
        painter.drawText(QPoint(8, 782), QStringLiteral("overzoom: zoom 15 cut from 13/2100/3044"));
        painter.drawText(QPoint(640, 782), QStringLiteral("13/2100/3044 at device pixel ratio 2"));
    }
    // The painter has to let go of the image before it is turned into a pixmap.
    painter.end();
    auto label = std::make_unique<QLabel>();
    label->setPixmap(QPixmap::fromImage(canvas));
    return label;
}

// The page has the size of the canvas, since a QLabel shows its pixmap unscaled; change both
// together.
const bool registered = registerPage(QStringLiteral("vector_tile"), QSize(1536, 1300), vectorTilePage);

} // namespace
