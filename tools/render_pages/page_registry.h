#pragma once

#include "theme/app_theme_mode.h"
#include "theme/theme_data.h"

#include <QSize>
#include <QString>

class AppLocalizations;

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// What a page builder gets: the theme in force, the mode it came from, and the catalogue of the
// language to draw in (with its code).
struct PageContext {
    const ThemeData &theme;
    AppThemeMode mode;
    const AppLocalizations &l10n;
    QString language;
};

using PageBuilder = std::function<std::unique_ptr<QWidget>(const PageContext &)>;

struct RegisteredPage {
    QString name;
    QSize size;
    PageBuilder build;
};

// The pages the tool can draw. A page file registers its builder with a namespace-scope
//   const bool registered = registerPage(QStringLiteral("name"), QSize(w, h), builder);
// and the tool draws it as <name>_<mode>.png.
std::vector<RegisteredPage> &registeredPages();
bool registerPage(const QString &name, QSize size, PageBuilder build);
