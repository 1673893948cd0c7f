#pragma once

#include <QString>

class QWidget;

// The body of a page or tab whose real content comes later: a large faint icon over its name.
QWidget *buildPlaceholderContent(const QString &iconName, const QString &title, QWidget *parent);
// A full page (app bar with `title`, back button above the root) with that body.
QWidget *buildPlaceholderPage(QWidget *page, const QString &iconName, const QString &title);
