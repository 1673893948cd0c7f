#include "brimwave_sar_app.h"
#include "engine/engine.h"
#include "engine/version_record.h"
#include "screens/map_tab.h"

#include <QCoreApplication>

namespace {

// The preference store and the other per-user folders are named after the host's version record.
void nameApplicationFolders()
{
    const auto record = bw::engine::hostVersionRecord();
    QCoreApplication::setOrganizationName(record.companyName);
    QCoreApplication::setApplicationName(record.productName);
}

} // namespace

// Shows the root component; the host's arguments are not used.
BW_APP_EXPORT int brimwave_app_main(bw::engine::Engine *engine)
{
    nameApplicationFolders();
    // The local check of the program points the map at a tile server on this machine.
    MapTab::applyLocalTileServerFromEnvironment();
    engine->setRootView(new BrimwaveSarApp);
    return 0;
}
