#include "screens/map_management_screen.h"

#include "l10n/localization_scope.h"
#include "widgets/placeholder_content.h"

MapManagementScreen::MapManagementScreen(TileCacheService &tileCacheService, std::optional<MapLayer> initialLayer,
                                         std::optional<LatLngBounds> initialBounds, std::optional<int> initialZoom,
                                         QWidget *parent)
    : QWidget(parent), tileCacheService(tileCacheService), initialLayer(std::move(initialLayer)),
      initialBounds(initialBounds), initialZoom(initialZoom)
{
    buildPlaceholderPage(this, QStringLiteral("layers"), LocalizationScope::catalogueOf(this).mapManagement());
}
