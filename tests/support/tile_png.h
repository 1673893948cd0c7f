#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>

namespace bw::test {

// A small PNG whose colour follows `seed` (a tile's path), so each tile's bytes differ.
inline QByteArray tilePng(const QByteArray &seed, int side = 4)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(qHash(seed) & 0xFFFFFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace bw::test
