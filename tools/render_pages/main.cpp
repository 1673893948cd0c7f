// Draws every registered page in every theme mode to PNG files, without a display:
//   render_pages [--page NAME]... [--scale N] [OUTPUT_FOLDER]   (default folder: out)
// The system mode is drawn twice, as the platform's light and dark: <page>_system_light.png and
// <page>_system_dark.png; the other modes give <page>_<mode>.png.

#include "page_registry.h"

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/apply_theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

struct Variant {
    AppThemeMode mode;
    Brightness platform;
    QString suffix;
};

std::vector<Variant> variants()
{
    std::vector<Variant> list;
    for (AppThemeMode mode : kAppThemeModes) {
        if (mode == AppThemeMode::system) {
            list.push_back({mode, Brightness::light, QStringLiteral("system_light")});
            list.push_back({mode, Brightness::dark, QStringLiteral("system_dark")});
        } else {
            list.push_back({mode, Brightness::light, appThemeModeName(mode)});
        }
    }
    return list;
}

bool render(const RegisteredPage &page, const Variant &variant, const AppLocalizations &l10n, qreal scale,
            const QDir &folder)
{
    const ThemeData theme = AppTheme::getTheme(variant.mode, variant.platform);
    applyTheme(theme);
    const QString language = l10n.canonicalLocale;
    std::unique_ptr<QWidget> widget = page.build(PageContext{theme, variant.mode, l10n, language});
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(page.size);
    widget->show();
    // Pages finish their start on later turns (queued reads, dialogs laid out over them).
    for (int turn = 0; turn < 5; ++turn) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    QImage image((QSizeF(page.size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(theme.pageBackground);
    QPainter painter(&image);
    widget->render(&painter);
    painter.end();
    const QString languageSuffix = language == QStringLiteral("en") ? QString() : QLatin1Char('_') + language;
    const QString path =
        folder.filePath(page.name + QLatin1Char('_') + variant.suffix + languageSuffix + QStringLiteral(".png"));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws pages in every theme mode to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Only this page (repeatable)."),
                                        QStringLiteral("name"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Device pixel ratio (default 1)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("Only this theme mode (repeatable)."),
                                        QStringLiteral("mode"));
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("Draw in this language (repeatable; default en)."),
                                            QStringLiteral("code"));
    parser.addOption(pageOption);
    parser.addOption(modeOption);
    parser.addOption(languageOption);
    parser.addOption(scaleOption);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Output folder (default: out)."));
    parser.process(application);

    const QStringList wanted = parser.values(pageOption);
    const QStringList modes = parser.values(modeOption);
    QStringList languages = parser.values(languageOption);
    if (languages.isEmpty())
        languages << QStringLiteral("en");
    std::vector<std::unique_ptr<AppLocalizations>> catalogues;
    for (const QString &code : languages) {
        try {
            catalogues.push_back(lookupAppLocalizations(code));
        } catch (const LocalizationError &) {
            std::fprintf(stderr, "no such language: %s\n", qPrintable(code));
            return 1;
        }
    }
    const qreal scale = std::clamp(parser.value(scaleOption).toDouble(), 1.0, 4.0);
    const QString folderPath = parser.positionalArguments().value(0, QStringLiteral("out"));
    if (!QDir().mkpath(folderPath)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(folderPath));
        return 1;
    }
    const QDir folder(folderPath);
    int failures = 0;
    int drawn = 0;
    for (const RegisteredPage &page : registeredPages()) {
        if (!wanted.isEmpty() && !wanted.contains(page.name))
            continue;
        for (const Variant &variant : variants()) {
            if (!modes.isEmpty() && !modes.contains(appThemeModeName(variant.mode)))
                continue;
            for (const auto &l10n : catalogues) {
                failures += render(page, variant, *l10n, scale, folder) ? 0 : 1;
                ++drawn;
            }
        }
    }
    if (drawn == 0) {
        std::fprintf(stderr, "no such page or mode\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
