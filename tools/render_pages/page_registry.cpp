/*
 * Creates the page list on first use, so static initialisers in different files can register in
 * any order.
 */
#include "page_registry.h"

std::vector<RegisteredPage> &registeredPages()
{
    static std::vector<RegisteredPage> pages;
    return pages;
}

bool registerPage(const QString &name, QSize size, PageBuilder build)
{
    registeredPages().push_back({name, size, std::move(build)});
    return true;
}
