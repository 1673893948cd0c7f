#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRawFont>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace bw::ui {

// The Material Icons font (Debian's fonts-material-design-icons-iconfont): an icon is named by its
// ligature ("bluetooth", "map", "message", "people", "settings", "delete", "my_location", ...) or
// by its code point written "0xe1a7". When the font cannot be found, or a name is not in it, a
// plain rounded square is drawn instead: an icon never fails and never crashes.
//
// The font file is read straight into a raw font, and names are looked up in its own ligature
// table: the font system's matching of a family, which costs a start milliseconds, never runs,
// and painting an icon draws one glyph without laying out any text.
class IconSet {
public:
    // The process-wide set, loaded from defaultFontFiles() (then the installed "Material Icons"
    // family) at first use.
    static IconSet &instance();

    // Loads the first of `fontFiles` that exists and holds the font; `useInstalledFamily` also
    // accepts a "Material Icons" family the system already has.
    explicit IconSet(const QStringList &fontFiles, bool useInstalledFamily = true);

    // Where the font is looked for: "fonts" beside the program (and in its "data" folder), the
    // Debian path, then the system's font folders.
    static QStringList defaultFontFiles();

    bool isAvailable() const { return m_font.isValid(); }
    QString family() const { return m_family; }
    bool contains(const QString &name) const;

    // Draws the icon centred in the largest square inside `rect`.
    void paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color) const;
    QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0) const;
    // A QIcon that paints sharply at every size; an invalid `color` follows the colour scheme's
    // onSurfaceVariant at each paint. The disabled mode paints at 38 % opacity.
    QIcon icon(const QString &name, const QColor &color = {}, int size = 24) const;

    // The glyph of `name` in the font, or 0 when the font has none.
    quint32 glyphIndex(const QString &name) const;

private:
    bool load(const QString &file);
    quint32 ligatureGlyph(const QList<quint32> &glyphs) const;

    QRawFont m_font;
    QString m_family;
    QByteArray m_gsub;
    mutable QHash<QString, quint32> m_glyphs;
};

// Shorthands on IconSet::instance().
QIcon icon(const QString &name, const QColor &color = {}, int size = 24);
QPixmap iconPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0);

} // namespace bw::ui
