#pragma once

#include "theme/app_theme_mode.h"
#include "theme/theme_data.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

// What a page builder gets: the theme in force, the mode it came from (with the platform's
// light or dark for the system mode) and the language to draw in.
struct PageContext {
    const ThemeData &theme;
    AppThemeMode mode;
    Brightness platform;
    QString languageCode;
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

// Points the map tab at tiles drawn by the tool and served on 127.0.0.1 (every page that holds a
// map tab calls it before the tab is made), so no page asks a public tile server.
void useLocalTileServer();
