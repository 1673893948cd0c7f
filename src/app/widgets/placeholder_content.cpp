/*
 * Builds a large icon over a title, centred in the space it gets, either as a bare widget or as a
 * full page in which a scaffold adds an app bar above that same widget.
 */
#include "widgets/placeholder_content.h"

#include "ui/app_bar.h"
#include "ui/colors.h"
#include "ui/icon_view.h"
#include "ui/scaffold.h"
#include "ui/typography.h"

#include <QVBoxLayout>

QWidget *buildPlaceholderContent(const QString &iconName, const QString &title, QWidget *parent)
{
    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body);
    // This stretch and the one after the label share the spare height equally, which keeps icon
    // and title vertically centred.
    column->addStretch(1);
    column->addWidget(new bw::ui::IconView(iconName, 64, bw::ui::withOpacity(bw::ui::material::grey(), 0.5), body), 0,
                      Qt::AlignHCenter);
    auto *label = bw::ui::makeLabel(title, bw::ui::TextStyle::titleMedium, body);
    label->setTextColor(bw::ui::greyText());
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

QWidget *buildPlaceholderPage(QWidget *page, const QString &iconName, const QString &title)
{
    // Installs the layout on `page`, so the page must not have one yet.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new bw::ui::Scaffold(page);
    scaffold->setAppBar(new bw::ui::AppBar(title));
    scaffold->setBody(buildPlaceholderContent(iconName, title, scaffold));
    layout->addWidget(scaffold);
    return scaffold;
}
