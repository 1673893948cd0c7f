/*
 * Connects the plugin components to a running engine by asking it for a registrar under each fixed
 * name and passing that to the matching function.
 */
#include "native_plugins.h"

namespace bw::win32 {

void RegisterNativePlugins(Engine &engine)
{
    RegisterLocationPlugin(engine.RegistrarForPlugin(locationPluginName));
    RegisterTileStoreRuntimePlugin(engine.RegistrarForPlugin(tileStoreRuntimePluginName));
    RegisterPermissionPlugin(engine.RegistrarForPlugin(permissionPluginName));
    RegisterSharePlugin(engine.RegistrarForPlugin(sharePluginName));
    RegisterUrlLauncherPlugin(engine.RegistrarForPlugin(urlLauncherPluginName));
}

} // namespace bw::win32
