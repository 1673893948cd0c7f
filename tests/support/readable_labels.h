#pragma once

#include "scheme/color_scheme.h"
#include "scheme/hct.h"
#include "theme/app_theme.h"
#include "theme/apply_theme.h"
#include "ui/colors.h"
#include "ui/surface.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QPalette>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace bw::test {

// Whether something drawn later than `label` (a sheet's scrim, a dialog, a floating button)
// stands over the label's centre: what shows there is not the label on its background.
inline bool coveredBelow(QWidget *label, QWidget *root)
{
    for (QWidget *w = label; w != root && w->parentWidget(); w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        const QPoint centre = label->mapTo(parent, label->rect().center());
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
            auto *over = qobject_cast<QWidget *>(siblings[i]);
            if (over && !over->isWindow() && over->isVisibleTo(root) && over->geometry().contains(centre))
                return true;
        }
    }
    return false;
}

// The labels shown under `root` whose text colour is under 4.5:1 on what is drawn behind them,
// each as "name 'text': #text on #background (ratio)". The background is read from the drawn
// window: the commonest colour inside the label, where the glyphs cover the least. Disabled
// labels and labels under something drawn over them are left out.
inline QStringList unreadableLabels(QWidget *root)
{
    const QImage image = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStringList found;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || !label->isEnabled() || label->text().trimmed().isEmpty()
            || coveredBelow(label, root))
            continue;
        const QRect area = QRect(label->mapTo(root, label->contentsRect().topLeft()), label->contentsRect().size())
                               .intersected(image.rect());
        if (area.width() < 4 || area.height() < 4)
            continue;
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[line[x]];
        }
        QRgb background = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        const QColor back = QColor::fromRgb(background);
        QColor text = label->palette().color(label->foregroundRole());
        if (text.alpha() < 255) {
            const double a = text.alphaF();
            text = QColor::fromRgbF(float(text.redF() * a + back.redF() * (1 - a)),
                                    float(text.greenF() * a + back.greenF() * (1 - a)),
                                    float(text.blueF() * a + back.blueF() * (1 - a)));
        }
        const double ratio = contrastRatio(text, back);
        if (ratio < ui::kMinTextContrast)
            found << QStringLiteral("%1 '%2': %3 on %4 (%5)")
                         .arg(label->objectName(), label->text().left(40), text.name(), back.name())
                         .arg(ratio, 0, 'f', 2);
    }
    return found;
}

// Puts back what applying a theme changes in the application (palette, font, style sheet, the
// kit's scheme), so a test that goes through the themes leaves the next test as it found it.
class ScopedAppLook {
public:
    ScopedAppLook()
        : m_palette(QApplication::palette()), m_font(QApplication::font()), m_styleSheet(qApp->styleSheet()),
          m_scheme(ThemeState::instance().scheme())
    {
    }
    ~ScopedAppLook()
    {
        qApp->setStyleSheet(m_styleSheet);
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
        ThemeState::instance().setScheme(m_scheme);
    }
    ScopedAppLook(const ScopedAppLook &) = delete;
    ScopedAppLook &operator=(const ScopedAppLook &) = delete;

private:
    QPalette m_palette;
    QFont m_font;
    QString m_styleSheet;
    ColorScheme m_scheme;
};

// The unreadable labels of what `fill` puts on a page in each of the five themes, each line led by
// the theme's name; the application's look is put back afterwards.
inline QStringList unreadableInEveryTheme(const std::function<void(QWidget *page, const ThemeData &theme)> &fill)
{
    ScopedAppLook look;
    QStringList found;
    for (AppThemeMode mode : {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::sarRed, AppThemeMode::sarGreen,
                              AppThemeMode::sarNavyBlue}) {
        const ThemeData theme = AppTheme::getTheme(mode, Brightness::light);
        applyTheme(theme);
        ui::Surface page;
        page.setFill(theme.pageBackground);
        fill(&page, theme);
        page.resize(360, 400);
        page.show();
        for (const QString &line : unreadableLabels(&page))
            found << appThemeModeName(mode) + QStringLiteral(": ") + line;
    }
    return found;
}

} // namespace bw::test
