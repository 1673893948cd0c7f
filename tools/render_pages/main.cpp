// Draws every registered page in every theme mode to PNG files, without a display:
//   render_pages [--page NAME]... [--mode MODE]... [--language CODE]... [--scale N] [--contrast] [OUTPUT_FOLDER]
// (default folder: out; --contrast lists the labels whose text is hard to read)
// The system mode is drawn twice, as the platform's light and dark: <page>_system_light.png and
// <page>_system_dark.png; the other modes give <page>_<mode>.png.

#include "page_registry.h"

#include "scheme/system_color_scheme.h"
#include "support/readable_labels.h"
#include "theme/app_theme.h"
#include "theme/apply_theme.h"
#include "ui/motion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

// Draws each page, language and theme variant that passes the command-line filters into a PNG of
// its own. A variant couples a theme mode with the platform brightness it is drawn under and the
// suffix that keeps its file name distinct. For each one, render sets the global theme, builds the
// page, paints it to an image and destroys it before the next begins. main prepares the
// environment before the application object exists, and returns 0 only if something was drawn and
// every file was written.
struct Variant {
    AppThemeMode mode;
    Brightness platform;
    QString suffix;
};

// Modes other than system are paired with light, so render resets the platform override for them
// too and a preceding system_dark leaves nothing behind.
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

// Pages that open dialogs after their first frame need a few turns of the event loop.
void settle()
{
    // main never calls exec, and processEvents does not carry out deleteLater by itself, so
    // deferred deletions are sent explicitly.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// The override and theme come before page.build, so that the page is built under them. Returns
// false only when the file cannot be written; contrast findings are printed and do not change the
// result.
bool render(const RegisteredPage &page, const Variant &variant, const QString &language, qreal scale,
            const QDir &folder, bool checkContrast)
{
    bw::SystemColorScheme::instance().setOverride(variant.platform == Brightness::dark);
    const ThemeData theme = AppTheme::getTheme(variant.mode, variant.platform);
    applyTheme(theme);
    std::unique_ptr<QWidget> widget = page.build(PageContext{theme, variant.mode, variant.platform, language});
    // Has to be set before show: the widget then gets its show and layout events without a window
    // appearing.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(page.size);
    widget->show();
    settle();
    // The image is sized in device pixels while painting stays in page units: 420 x 900 at scale 2
    // gives 840 x 1800. It is filled first because a new QImage holds undefined pixels.
    QImage image((QSizeF(page.size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(theme.pageBackground);
    QPainter painter(&image);
    widget->render(&painter);
    // Open menus are windows of their own: drawn where they stand over the page.
    for (QWidget *popup : QApplication::topLevelWidgets()) {
        // The popup's corner goes through global coordinates into page coordinates. DrawChildren
        // alone leaves out the popup's window background.
        if (popup != widget.get() && popup->isVisible() && popup->windowType() == Qt::Popup)
            popup->render(&painter, widget->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), QRegion(),
                          QWidget::DrawChildren);
    }
    painter.end();
    // English adds nothing: contacts_tab_system_dark.png, but contacts_tab_system_dark_de.png for
    // de.
    const QString languageSuffix = language == QLatin1String("en") ? QString() : QLatin1Char('_') + language;
    const QString path =
        folder.filePath(page.name + QLatin1Char('_') + variant.suffix + languageSuffix + QStringLiteral(".png"));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    if (checkContrast) {
        for (const QString &line : bw::test::unreadableLabels(widget.get()))
            std::printf("  unreadable: %s\n", qPrintable(line));
    }
    // Settling after the reset clears this page's deferred deletions before another page is built.
    widget.reset();
    settle();
    return true;
}

} // namespace

// The platform and home variables must be set before QApplication is constructed, since Qt reads
// the platform then. The temporary home is declared earlier than the application, so it is removed
// after it.
int main(int argc, char **argv)
{
    // A platform chosen by the caller is kept; an empty value counts as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the pages write (the tile store, offline maps, kept styles) goes into a home of its own,
    // never the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "could not make a temporary home\n");
        return 1;
    }
    qputenv("HOME", home.path().toUtf8());
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.filePath(QString::fromLatin1(variable)).toUtf8());
    QApplication application(argc, argv);
    // The pages' diagnostic lines would drown the list of files written.
    QLoggingCategory::setFilterRules(QStringLiteral("brimwave.debug=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws pages in every theme mode to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Only this page (repeatable)."),
                                        QStringLiteral("name"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Device pixel ratio (default 1)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption languageOption(QStringLiteral("language"),
                                            QStringLiteral("Draw in this language (repeatable; default en)."),
                                            QStringLiteral("code"));
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("Only this theme mode (repeatable)."),
                                        QStringLiteral("mode"));
    const QCommandLineOption contrastOption(QStringLiteral("contrast"),
                                            QStringLiteral("List the labels whose text is under 4.5:1 on its background."));
    parser.addOption(contrastOption);
    parser.addOption(pageOption);
    parser.addOption(modeOption);
    parser.addOption(languageOption);
    parser.addOption(scaleOption);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Output folder (default: out)."));
    // Ends the program itself for --help or an unknown option.
    parser.process(application);

    const QStringList wanted = parser.values(pageOption);
    const QStringList modes = parser.values(modeOption);
    QStringList languages = parser.values(languageOption);
    if (languages.isEmpty())
        languages << QStringLiteral("en");
    // Without this, a sheet or dialog could be captured in the middle of its opening.
    bw::ui::setAnimationsEnabled(false);
    // Text that is no number converts to 0 and so becomes 1, and 8 becomes 4.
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
        for (const QString &language : languages) {
            for (const Variant &variant : variants()) {
                // Compares the mode's name, not the suffix, so choosing the system mode draws both
                // of its variants.
                if (!modes.isEmpty() && !modes.contains(appThemeModeName(variant.mode)))
                    continue;
                // A failed file is counted and the run goes on, so the remaining pages are still
                // drawn.
                failures += render(page, variant, language, scale, folder, parser.isSet(contrastOption)) ? 0 : 1;
                ++drawn;
            }
        }
    }
    // drawn also counts failed attempts, so 0 means that the filters matched nothing. A wrong name
    // given beside a right one does not lead here.
    if (drawn == 0) {
        std::fprintf(stderr, "no such page or mode\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
