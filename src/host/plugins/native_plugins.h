#pragma once

#include "engine/engine.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace bw {
class LocationService;
class ShareService;
} // namespace bw

// The five native plugin components of the host. Each registers itself, with one function, through
// the registrar the engine hands out for its fixed name; the overloads that take a service are for
// tests, which put a fake behind the channel.
namespace bw::host {

inline const QString locationPluginName = QStringLiteral("LocationPlugin");
inline const QString tileStoreRuntimePluginName = QStringLiteral("TileStoreRuntimePlugin");
inline const QString permissionPluginName = QStringLiteral("PermissionPlugin");
inline const QString sharePluginName = QStringLiteral("SharePlugin");
inline const QString urlLauncherPluginName = QStringLiteral("UrlLauncherPlugin");

inline const QString tileStoreRuntimeChannel = QStringLiteral("brimwave/tile_store_runtime");
inline const QString permissionChannel = QStringLiteral("brimwave/permissions");
inline const QString urlLauncherChannel = QStringLiteral("brimwave/url_launcher");

// The location service on the channels of location/location_channel.h; by default the process's
// one (`LocationService::instance()`: QtPositioning's, loaded with its module at the first
// question, which the start-up permission check asks), shared with the permission plugin.
void registerLocationPlugin(engine::PluginRegistrar &registrar);
void registerLocationPlugin(engine::PluginRegistrar &registrar, LocationService &service);

// The tile store's database runtime: "runtimeInfo" loads the database library as the tile store
// does (the folder "lib" beside the program first, then the system's search path) and answers
// {version}, or "unavailable" with the loader's reason.
using RuntimeVersion = std::function<QString()>; // throws when the library cannot be loaded
void registerTileStoreRuntimePlugin(engine::PluginRegistrar &registrar);
void registerTileStoreRuntimePlugin(engine::PluginRegistrar &registrar, RuntimeVersion version);

// Permissions by name ("location", "notification"): "checkPermissionStatus" {permission},
// "requestPermissions" {permissions}, "shouldShowRequestPermissionRationale" {permission},
// "openAppSettings". Statuses: "granted", "denied", "permanentlyDenied". By default the location
// permission is the one of the location plugin's service.
void registerPermissionPlugin(engine::PluginRegistrar &registrar);
void registerPermissionPlugin(engine::PluginRegistrar &registrar, LocationService &location);

// The share sheet on the channel of share/share_channel.h; the desktop form by default.
void registerSharePlugin(engine::PluginRegistrar &registrar);
void registerSharePlugin(engine::PluginRegistrar &registrar, ShareService &service);

// "canLaunch" {url} and "launch" {url}. Only web, mail and telephone addresses are opened: a file
// or custom-scheme URL could start a program.
using UrlOpener = std::function<bool(const QUrl &url)>;
void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar);
void registerUrlLauncherPlugin(engine::PluginRegistrar &registrar, UrlOpener opener);

} // namespace bw::host
