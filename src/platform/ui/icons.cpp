/*
 * Finds an icon font, turns icon names into glyph numbers and draws those glyphs into painters,
 * pixmaps and QIcons. Construction loads the font and keeps a copy of its GSUB table for name
 * lookups. glyphIndex answers from a cache or sends the name's letters through ligatureGlyph,
 * whose reads are bounds-checked. Glyph 0 means "none" throughout and ends in a placeholder
 * square. The icon engine and the pixmap method both draw through IconSet::paint. The glyph cache
 * is filled from const methods without a lock, so calls on one set must not overlap between
 * threads.
 */
#include "ui/icons.h"

#include "ui/colors.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>

#include <optional>

namespace bw::ui {

namespace {

const QString kFamily = QStringLiteral("Material Icons");
const QString kFileName = QStringLiteral("MaterialIcons-Regular.ttf");
const QString kDebianPath =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

// The Private Use Area of the basic plane. A code such as 0xE1A7 passes, while 0x41 does not, so a
// code point name cannot draw an ordinary letter.
bool isPrivateUse(char32_t code) { return code >= 0xE000 && code <= 0xF8FF; }

// The system font folders are walked only when no known path holds the font (a font installed by
// hand under another folder name).
QString searchFontFolders()
{
    // The user's and system's standard font locations come before the two fixed folders, and the
    // first match ends the walk.
    QStringList roots = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    roots << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts");
    for (const QString &root : roots) {
        QDirIterator it(root, {kFileName}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            return it.next();
    }
    return {};
}

// Big-endian reads inside one font table; a read past its end gives nothing, so a damaged font
// draws placeholders instead of reading out of bounds.
class TableReader {
public:
    explicit TableReader(const QByteArray &data) : m_data(data) {}
    std::optional<quint32> u16(qsizetype at) const
    {
        // Both bytes must lie inside: in a table of 10 bytes, 8 is the last offset that can be
        // read.
        if (at < 0 || at + 2 > m_data.size())
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData() + at);
        return quint32(p[0]) << 8 | p[1];
    }
    std::optional<quint32> u32(qsizetype at) const
    {
        const auto high = u16(at);
        const auto low = u16(at + 2);
        if (!high || !low)
            return std::nullopt;
        // The high half comes first: 0x0001 followed by 0x0002 gives 0x00010002.
        return *high << 16 | *low;
    }

private:
    // A reference, not a copy: the byte array must outlive the reader and stay unchanged while it
    // is read.
    const QByteArray &m_data;
};

// Index of `glyph` in an OpenType coverage table, if it is covered.
std::optional<quint32> coverageIndex(const TableReader &r, qsizetype coverage, quint32 glyph)
{
    const auto format = r.u16(coverage);
    const auto count = r.u16(coverage + 2);
    if (!format || !count)
        return std::nullopt;
    // The count is of glyphs in format 1 (2 bytes each) and of ranges in format 2 (6 bytes each),
    // hence the different strides below.
    for (quint32 i = 0; i < *count; ++i) {
        if (*format == 1) {
            const auto g = r.u16(coverage + 4 + 2 * i);
            if (!g)
                return std::nullopt;
            if (*g == glyph)
                return i;
        } else if (*format == 2) {
            const qsizetype range = coverage + 4 + 6 * i;
            const auto start = r.u16(range);
            const auto end = r.u16(range + 2);
            const auto first = r.u16(range + 4);
            if (!start || !end || !first)
                return std::nullopt;
            // A range gives its first glyph the index `first` and counts up from there: with start
            // 40, end 45 and first 10, glyph 42 has index 10 + 42 - 40 = 12.
            if (glyph >= *start && glyph <= *end)
                return *first + glyph - *start;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The ligature of a substitution subtable (type 4, format 1) that replaces exactly `glyphs`.
quint32 ligatureIn(const TableReader &r, qsizetype subtable, const QList<quint32> &glyphs)
{
    const auto format = r.u16(subtable);
    const auto coverage = r.u16(subtable + 2);
    const auto setCount = r.u16(subtable + 4);
    // An empty optional differs from 1, so a failed read of the format ends here too.
    if (format != 1u || !coverage || !setCount)
        return 0;
    // The first glyph selects the set of ligatures that begin with it. `glyphs` must not be empty;
    // glyphIndex passes on only names of two or more letters.
    const auto index = coverageIndex(r, subtable + *coverage, glyphs.first());
    if (!index || *index >= *setCount)
        return 0;
    const auto setOffset = r.u16(subtable + 6 + 2 * *index);
    if (!setOffset)
        return 0;
    // Offsets nest: the set counts from the subtable, and a ligature counts from its set.
    const qsizetype set = subtable + *setOffset;
    const auto ligatureCount = r.u16(set);
    for (quint32 i = 0; ligatureCount && i < *ligatureCount; ++i) {
        const auto offset = r.u16(set + 2 + 2 * i);
        if (!offset)
            return 0;
        const qsizetype ligature = set + *offset;
        const auto result = r.u16(ligature);
        const auto components = r.u16(ligature + 2);
        // The component count includes the first glyph, so it compares directly with the name's
        // length. Ligatures of another length are skipped, which keeps a short name from matching
        // a longer one that starts with it.
        if (!result || !components || *components != quint32(glyphs.size()))
            continue;
        // The first glyph is implied by the set and not stored again, so the comparison starts at
        // the second: c = 1 reads at ligature + 4, c = 2 at ligature + 6.
        bool same = true;
        for (qsizetype c = 1; c < glyphs.size() && same; ++c)
            same = r.u16(ligature + 4 + 2 * (c - 1)) == glyphs[c];
        if (same)
            return *result;
    }
    return 0;
}

// Backs a QIcon with a name and a colour instead of a finished picture, so each request is drawn
// at the size asked for and in the scheme's colour of that moment.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(const IconSet *set, QString name, QColor color, int size)
        : m_set(set), m_name(std::move(name)), m_color(color), m_size(size)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        m_set->paint(painter, rect, m_name, colorFor(mode));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize pixels = size * scale;
        const QColor color = colorFor(mode);
        // The key holds the resolved colour, not the stored one: after a scheme change an icon
        // without a colour of its own gets a new entry instead of the old picture.
        const QString key = QStringLiteral("bwicon:%1:%2:%3x%4").arg(m_name).arg(color.rgba()).arg(pixels.width()).arg(pixels.height());
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = QPixmap(pixels);
            pixmap.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixmap is handed to the cache.
                QPainter painter(&pixmap);
                m_set->paint(&painter, QRect(QPoint(), pixels), m_name, color);
            }
            QPixmapCache::insert(key, pixmap);
        }
        // Set after the cache lookup because the ratio is not part of the key: 24 at scale 2 and
        // 48 at scale 1 share one entry of 48 pixels and differ only here.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }
    QString key() const override { return QStringLiteral("bw-glyph"); }
    QIconEngine *clone() const override { return new GlyphIconEngine(m_set, m_name, m_color, m_size); }
    // An unknown name still draws the placeholder, so the icon counts as having something to show.
    bool isNull() override { return false; }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        QColor color = m_color.isValid() ? m_color : scheme().onSurfaceVariant;
        // The reduction multiplies the colour's own alpha: a colour at 0.5 is asked for at 0.5 *
        // 0.38 = 0.19.
        if (mode == QIcon::Disabled)
            color = withOpacity(color, color.alphaF() * 0.38);
        return color;
    }

    // Borrowed, and passed on to clones: the set must outlive the icons made from it.
    const IconSet *m_set;
    QString m_name;
    QColor m_color;
    int m_size;
};

void paintPlaceholder(QPainter *painter, const QRectF &square, const QColor &color)
{
    // For a square of 24 the inset is 4.8, the box 14.4 wide and the pen 2. Below 12 the pen stays
    // at 1 so that the outline remains visible.
    const qreal inset = square.width() * 0.2;
    const QRectF box = square.adjusted(inset, inset, -inset, -inset);
    QPen pen(color, std::max<qreal>(1.0, square.width() / 12.0));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(box, box.width() * 0.2, box.width() * 0.2);
}

} // namespace

IconSet &IconSet::instance()
{
    // Built on the first call. That call should come after the application object exists, because
    // defaultFontFiles leaves out the folders beside the program without it, and the list is not
    // asked for again.
    static IconSet set(defaultFontFiles(), true);
    return set;
}

QStringList IconSet::defaultFontFiles()
{
    QStringList files;
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!appDir.isEmpty()) {
        files << appDir + QStringLiteral("/fonts/") + kFileName;
        files << appDir + QStringLiteral("/data/fonts/") + kFileName;
    }
    files << kDebianPath;
    return files;
}

IconSet::IconSet(const QStringList &fontFiles, bool useInstalledFamily)
{
    // The order of the list is the priority. A file that exists but does not load is passed over,
    // and the next one is tried.
    for (const QString &file : fontFiles) {
        if (QFileInfo::exists(file) && load(file))
            return;
    }
    if (!useInstalledFamily)
        return;
    const QString found = searchFontFolders();
    if (!found.isEmpty() && load(found))
        return;
    // A family the system has but whose file lies nowhere we know: the font system finds it.
    if (QFontDatabase::families().contains(kFamily)) {
        QFont font(kFamily);
        // Only a starting size, the same as in load; paint sets the real size on a copy.
        font.setPixelSize(48);
        m_font = QRawFont::fromFont(font);
        if (m_font.isValid()) {
            m_family = m_font.familyName();
            m_gsub = m_font.fontTable("GSUB");
        }
    }
}

bool IconSet::load(const QString &file)
{
    QRawFont font(file, 48);
    // The members are written only after this check, so a failed attempt leaves the set as it was
    // for the next candidate.
    if (!font.isValid())
        return false;
    m_font = font;
    m_family = font.familyName();
    // A font without this table gives an empty array. Ligature names then find nothing, while code
    // point names still work.
    m_gsub = font.fontTable("GSUB");
    return true;
}

quint32 IconSet::ligatureGlyph(const QList<quint32> &glyphs) const
{
    const TableReader r(m_gsub);
    // Byte 8 of the GSUB header holds the offset of the lookup list. An empty table fails this
    // first read and yields 0.
    const auto lookupList = r.u16(8);
    if (!lookupList)
        return 0;
    const auto lookupCount = r.u16(*lookupList);
    // The lookups are searched in table order without regard to scripts or features, and the first
    // ligature that matches wins.
    for (quint32 l = 0; lookupCount && l < *lookupCount; ++l) {
        const auto offset = r.u16(*lookupList + 2 + 2 * l);
        if (!offset)
            return 0;
        const qsizetype lookup = *lookupList + *offset;
        const auto type = r.u16(lookup);
        const auto subtableCount = r.u16(lookup + 4);
        for (quint32 s = 0; type && subtableCount && s < *subtableCount; ++s) {
            const auto subtableOffset = r.u16(lookup + 6 + 2 * s);
            // Gives up on this lookup only; the outer loop goes on with the next one.
            if (!subtableOffset)
                break;
            qsizetype subtable = lookup + *subtableOffset;
            quint32 subtableType = *type;
            // An extension subtable points further on to the real one.
            if (subtableType == 7) {
                const auto realType = r.u16(subtable + 2);
                const auto realOffset = r.u32(subtable + 4);
                if (!realType || !realOffset)
                    break;
                subtableType = *realType;
                // The 32-bit offset counts from the extension subtable itself: one at 100 with
                // offset 5000 leads to 5100.
                subtable += *realOffset;
            }
            if (subtableType != 4)
                continue;
            if (const quint32 glyph = ligatureIn(r, subtable, glyphs))
                return glyph;
        }
    }
    return 0;
}

quint32 IconSet::glyphIndex(const QString &name) const
{
    if (!isAvailable() || name.isEmpty())
        return 0;
    // Misses are cached as 0 as well, so an unknown name costs one table search and not one per
    // paint.
    if (auto it = m_glyphs.constFind(name); it != m_glyphs.constEnd())
        return *it;
    quint32 glyph = 0;
    if (name.startsWith(QLatin1String("0x"))) {
        bool ok = false;
        // "0xe1a7" is parsed from "e1a7" as hexadecimal. A name with this prefix that does not
        // parse, or lies outside the private use range, gives 0 and is not tried as a ligature.
        const char32_t code = name.mid(2).toUInt(&ok, 16);
        if (ok && isPrivateUse(code) && m_font.supportsCharacter(static_cast<uint>(code)))
            glyph = m_font.glyphIndexesForString(QString::fromUcs4(&code, 1)).value(0);
    } else if (name.size() > 1) {
        // A ligature name replaces its letters with one glyph; an unknown name stays letters.
        const QList<quint32> letters = m_font.glyphIndexesForString(name);
        // One glyph per character is needed, and glyph 0 marks a character the font lacks. A name
        // that cannot be spelled in the font is not searched for.
        if (letters.size() == name.size() && !letters.contains(0))
            glyph = ligatureGlyph(letters);
    }
    // Entries stay valid because the font is set only during construction.
    m_glyphs.insert(name, glyph);
    return glyph;
}

bool IconSet::contains(const QString &name) const { return glyphIndex(name) != 0; }

void IconSet::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color) const
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    // A rectangle of 40 by 24 at the origin gives a side of 24 and a square from x = 20 - 12 = 8.
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const quint32 glyph = glyphIndex(name);
    if (glyph == 0) {
        paintPlaceholder(painter, square, color);
    } else {
        // A copy, because the size changes with each call while m_font stays as loaded. The lower
        // bound of 1 covers a side such as 0.4, which would round to 0.
        QRawFont font = m_font;
        font.setPixelSize(std::max(1, qRound(side)));
        const quint32 glyphs[] = {glyph};
        QPointF advance[1];
        font.advancesForGlyphIndexes(glyphs, advance, 1);
        // Centred as a line of text is: its advance across, its ascent and descent down.
        const qreal lineHeight = font.ascent() + font.descent();
        // With side 24, advance 20, ascent 22 and descent 4, the baseline starts 2 right of the
        // square's left edge and (24 - 26) / 2 + 22 = 21 below its top.
        const QPointF baseline(square.left() + (side - advance[0].x()) / 2,
                               square.top() + (side - lineHeight) / 2 + font.ascent());
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes({glyph});
        // Relative to the baseline point given to drawGlyphRun, which does the actual placing.
        run.setPositions({QPointF(0, 0)});
        painter->setPen(color);
        painter->drawGlyphRun(baseline, run);
    }
    painter->restore();
}

QPixmap IconSet::pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio) const
{
    // Size 24 at ratio 1.5 gives 36 pixels; the ratio set at the end makes it count as 24 again in
    // layouts.
    const int pixels = std::max(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        // The scheme's colour is fixed here: unlike an icon from icon(), a finished pixmap does
        // not follow a later scheme change.
        paint(&painter, QRectF(0, 0, pixels, pixels), name, color.isValid() ? color : scheme().onSurfaceVariant);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon IconSet::icon(const QString &name, const QColor &color, int size) const
{
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(this, name, color, size));
}

QIcon icon(const QString &name, const QColor &color, int size) { return IconSet::instance().icon(name, color, size); }

QPixmap iconPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    return IconSet::instance().pixmap(name, color, size, devicePixelRatio);
}

} // namespace bw::ui
