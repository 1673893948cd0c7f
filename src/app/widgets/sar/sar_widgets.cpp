/*
 * Builds two small coloured pieces as plain widget trees: a Surface whose horizontal layout holds
 * a label, preceded in the notice box by an icon. Both functions return the outer Surface, which
 * belongs to the given parent under Qt's ownership rule and takes its children with it when
 * deleted.
 */
#include "widgets/sar/sar_widgets.h"

#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/surface.h"
#include "ui/typography.h"

#include <QHBoxLayout>

using namespace bw::ui;

QWidget *makeSarBadge(const QString &text, const QColor &color, QWidget *parent)
{
    auto *badge = new Surface(parent);
    badge->setFill(color);
    badge->setCornerRadius(4);
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(6, 2, 6, 2);
    PlainLabel *label = makeLabel(text, TextStyle::labelSmall, badge, true);
    label->setTextColor(textOn(color));
    row->addWidget(label);
    // Keeps a layout from stretching the pill beyond its size hint.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QWidget *makeSarNoticeBox(const QString &iconName, const QColor &color, const QString &text, QWidget *parent)
{
    auto *box = new Surface(parent);
    box->setFill([color] { return withOpacity(color, 0.12); });
    box->setCornerRadius(8);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new IconView(iconName, 20, color, box), 0, Qt::AlignTop);
    PlainLabel *label = makeLabel(text, TextStyle::bodySmall, box, false, true);
    // Computed for the same 0.12 tint as the fill, so change both together.
    label->setTextColor(readableOnTint(color, 0.12));
    row->addWidget(label, 1);
    return box;
}
