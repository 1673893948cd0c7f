#pragma once

#include <QColor>
#include <QString>

class QWidget;

// Small pieces the SAR marker sheet and the template pages share.

// A small pill in `color` with white bold text ("From Map", "DEFAULT").
QWidget *makeSarBadge(const QString &text, const QColor &color, QWidget *parent);

// A rounded box tinted with `color`: its icon at the start and the wrapped text (the destination
// notices, "No destinations available.").
QWidget *makeSarNoticeBox(const QString &iconName, const QColor &color, const QString &text, QWidget *parent);
