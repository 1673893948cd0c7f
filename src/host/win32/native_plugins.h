#pragma once

#include "engine_embedding.h"

// The five native plugin components: each registers itself, with one function, through the
// registrar the engine hands out for its fixed name. The names are those the engine contract
// uses on every platform. The functions come with the components the program links.
namespace bw::win32 {

inline constexpr const char *locationPluginName = "LocationPlugin";
inline constexpr const char *tileStoreRuntimePluginName = "TileStoreRuntimePlugin";
inline constexpr const char *permissionPluginName = "PermissionPlugin";
inline constexpr const char *sharePluginName = "SharePlugin";
inline constexpr const char *urlLauncherPluginName = "UrlLauncherPlugin";

void RegisterLocationPlugin(PluginRegistrar *registrar);
void RegisterTileStoreRuntimePlugin(PluginRegistrar *registrar);
void RegisterPermissionPlugin(PluginRegistrar *registrar);
void RegisterSharePlugin(PluginRegistrar *registrar);
void RegisterUrlLauncherPlugin(PluginRegistrar *registrar);

// In this order: location service, tile-store database runtime, permission service, share
// service, URL launcher.
void RegisterNativePlugins(Engine &engine);

} // namespace bw::win32
