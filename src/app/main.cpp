#include "brimwave_sar_app.h"
#include "engine/engine.h"
#include "engine/version_record.h"
#include "screens/map_tab.h"
#include "location/channel_location_service.h"
#include "location/location_channel.h"
#include "share/channel_share_service.h"
#include "share/share_channel.h"

#include <QCoreApplication>

#include <memory>

namespace {

// The preference store and the other per-user folders are named after the host's version record.
void nameApplicationFolders()
{
    const auto record = bw::engine::hostVersionRecord();
    QCoreApplication::setOrganizationName(record.companyName);
    QCoreApplication::setApplicationName(record.productName);
}

// Inside the host, location and sharing are the host's components, reached over their channels;
// an engine that serves no such channel leaves the library's own implementations in place.
void useHostServices(bw::engine::Engine &engine)
{
    static std::unique_ptr<bw::ChannelLocationService> location;
    static std::unique_ptr<bw::ChannelShareService> share;
    const auto &messenger = engine.messenger();
    if (messenger.hasMethodHandler(bw::location_channel::methods)) {
        location = std::make_unique<bw::ChannelLocationService>(engine.messengerHandle());
        bw::LocationService::setInstance(location.get());
    }
    if (messenger.hasMethodHandler(bw::share_channel::methods)) {
        share = std::make_unique<bw::ChannelShareService>(engine.messengerHandle());
        bw::ShareService::setInstance(share.get());
    }
}

} // namespace

// Shows the root component; the host's arguments are not used.
BW_APP_EXPORT int brimwave_app_main(bw::engine::Engine *engine)
{
    nameApplicationFolders();
    // The local check of the program points the map at a tile server on this machine.
    MapTab::applyLocalTileServerFromEnvironment();
    useHostServices(*engine);
    engine->setRootView(new BrimwaveSarApp);
    return 0;
}
