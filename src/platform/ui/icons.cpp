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
#include <QRawFont>
#include <QStandardPaths>
#include <QTextLayout>

namespace bw::ui {

namespace {

const QString kFamily = QStringLiteral("Material Icons");
const QString kFileName = QStringLiteral("MaterialIcons-Regular.ttf");
const QString kDebianPath =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");

bool isPrivateUse(char32_t code) { return code >= 0xE000 && code <= 0xF8FF; }

// The system font folders are walked only when no known path holds the font and the system has
// no such family (a font installed by hand under another folder name).
QString searchFontFolders()
{
    QStringList roots = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    roots << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts");
    for (const QString &root : roots) {
        QDirIterator it(root, {kFileName}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            return it.next();
    }
    return {};
}

class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(const IconSet *set, QString name, QColor color, int size)
        : m_set(set), m_name(std::move(name)), m_color(color), m_size(size)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color.isValid() ? m_color : scheme().onSurfaceVariant;
        if (mode == QIcon::Disabled)
            color = withOpacity(color, color.alphaF() * 0.38);
        m_set->paint(painter, rect, m_name, color);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), pixmap.size()), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }
    QString key() const override { return QStringLiteral("bw-glyph"); }
    QIconEngine *clone() const override { return new GlyphIconEngine(m_set, m_name, m_color, m_size); }
    bool isNull() override { return false; }

private:
    const IconSet *m_set;
    QString m_name;
    QColor m_color;
    int m_size;
};

void paintPlaceholder(QPainter *painter, const QRectF &square, const QColor &color)
{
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
    for (const QString &file : fontFiles) {
        if (!QFileInfo::exists(file))
            continue;
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            m_family = families.first();
            return;
        }
    }
    if (!useInstalledFamily)
        return;
    if (QFontDatabase::families().contains(kFamily)) {
        m_family = kFamily;
        return;
    }
    const QString found = searchFontFolders();
    if (found.isEmpty())
        return;
    const int id = QFontDatabase::addApplicationFont(found);
    if (id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty())
        m_family = QFontDatabase::applicationFontFamilies(id).first();
}

QString IconSet::glyphText(const QString &name) const
{
    if (!isAvailable() || name.isEmpty())
        return {};
    if (auto it = m_glyphs.constFind(name); it != m_glyphs.constEnd())
        return *it;
    QString text;
    QFont font(m_family);
    font.setPixelSize(48);
    if (name.startsWith(QLatin1String("0x"))) {
        bool ok = false;
        const char32_t code = name.mid(2).toUInt(&ok, 16);
        if (ok && isPrivateUse(code) && QRawFont::fromFont(font).supportsCharacter(static_cast<uint>(code)))
            text = QString::fromUcs4(&code, 1);
    } else {
        // A ligature name shapes to exactly one glyph; an unknown name stays a row of letters.
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype glyphs = 0;
        bool real = true;
        for (const QGlyphRun &run : layout.glyphRuns()) {
            glyphs += run.glyphIndexes().size();
            for (quint32 index : run.glyphIndexes())
                real = real && index != 0;
        }
        const bool singleLetter = name.size() == 1 && !isPrivateUse(name.at(0).unicode());
        if (glyphs == 1 && real && !singleLetter)
            text = name;
    }
    m_glyphs.insert(name, text);
    return text;
}

bool IconSet::contains(const QString &name) const { return !glyphText(name).isEmpty(); }

void IconSet::paint(QPainter *painter, const QRectF &rect, const QString &name, const QColor &color) const
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QString text = glyphText(name);
    if (text.isEmpty()) {
        paintPlaceholder(painter, square, color);
    } else {
        QFont font(m_family);
        font.setPixelSize(std::max(1, qRound(side)));
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(square, Qt::AlignCenter, text);
    }
    painter->restore();
}

QPixmap IconSet::pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio) const
{
    const int pixels = std::max(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        paint(&painter, QRectF(0, 0, pixels, pixels), name, color.isValid() ? color : scheme().onSurfaceVariant);
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon IconSet::icon(const QString &name, const QColor &color, int size) const
{
    return QIcon(new GlyphIconEngine(this, name, color, size));
}

QIcon icon(const QString &name, const QColor &color, int size) { return IconSet::instance().icon(name, color, size); }

QPixmap iconPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    return IconSet::instance().pixmap(name, color, size, devicePixelRatio);
}

} // namespace bw::ui
