#include "theme/apply_theme.h"

#include "theme/style_images.h"
#include "theme/style_sheet.h"
#include "theme/theme_palette.h"

#include "core/logging.h"
#include "ui/app_bar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <memory>

namespace {

// The indicator images are kept in the user's cache folder from one start to the next; where that
// cannot be written, in a temporary folder for the process, one subfolder per theme.
QString imageFolderFor(const ThemeData &theme)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty()) {
        const QString folder = cachedStyleImageFolder(theme, cache + QStringLiteral("/style-images"));
        if (!folder.isEmpty())
            return folder;
    }
    static std::unique_ptr<QTemporaryDir> root;
    if (!root)
        root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/brimwave-style-XXXXXX"));
    if (!root->isValid())
        return {};
    const QString folder = root->filePath(styleImageFolderName(theme));
    if (!QDir(folder).exists() && !writeStyleImages(theme, folder))
        bw::logDebug(QStringLiteral("Could not write the theme's indicator images to ") + folder);
    return folder;
}

// Item views lay out their rows as soon as a row is selected or scrolled to, which may happen
// before the style sheet has polished them; their rows then keep the unstyled height. Laying them
// out again once polished gives the rows their padding. The Polish event reaches this filter
// before the widget's own handler polishes it, hence the queued call.
class ItemViewRelayout : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched))
                QMetaObject::invokeMethod(view, [view] { view->doItemsLayout(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

void installItemViewRelayout(QApplication *application)
{
    static QPointer<ItemViewRelayout> filter;
    if (!filter) {
        filter = new ItemViewRelayout(application);
        application->installEventFilter(filter);
    }
}

// A still picture of the window's old look over it, fading out.
void startCrossFade(QWidget *window)
{
    if (!window || !window->isVisible() || window->size().isEmpty())
        return;
    auto *cover = new QLabel(window);
    cover->setPixmap(window->grab());
    cover->setGeometry(window->rect());
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *opacity = new QGraphicsOpacityEffect(cover);
    cover->setGraphicsEffect(opacity);
    cover->show();
    cover->raise();
    auto *fade = new QPropertyAnimation(opacity, "opacity", cover);
    fade->setDuration(kThemeAnimationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

} // namespace

void applyTheme(const ThemeData &theme, QWidget *fadeWindow)
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    startCrossFade(fadeWindow);
    installItemViewRelayout(application);
    // Once a style sheet is set, style() is the sheet's wrapper and no longer tells the base style.
    static QPointer<QApplication> styledApplication;
    if (styledApplication != application) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        styledApplication = application;
    }
    QFont font = QApplication::font();
    font.setPixelSize(14);
    QApplication::setFont(font);
    QApplication::setPalette(themePalette(theme));
    application->setStyleSheet(buildStyleSheet(theme, imageFolderFor(theme)));
    bw::ui::AppBar::setCenterTitleByDefault(theme.appBar.centerTitle);
    bw::ThemeState::instance().setScheme(theme.colorScheme);
}
