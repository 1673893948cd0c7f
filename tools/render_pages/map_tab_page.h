#pragma once

// A navigator filling `host` over one page that holds the map tab, as the home screen shows it;
// the host must already stand in the scope and the catalogue the tab reads.

#include "screens/map_tab.h"
#include "ui/navigator.h"

#include <QVBoxLayout>

inline MapTab *openMapTabPage(QWidget *host, bw::ui::Navigator **navigatorOut = nullptr)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new bw::ui::Navigator(host);
    layout->addWidget(navigator);
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    navigator->push(page);
    auto *tab = new MapTab([](bool) {}, [] {}, page);
    pageLayout->addWidget(tab);
    if (navigatorOut)
        *navigatorOut = navigator;
    return tab;
}
