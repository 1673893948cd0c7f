// The program module that brings QtPositioning into the process (location_service.h).
#include "core/program_module.h"
#include "location/qt_location_service.h"

#include <type_traits>

BW_MODULE_EXPORT bw::LocationService *bw_create_qt_location_service()
{
    static_assert(std::is_same_v<decltype(&bw_create_qt_location_service), bw::QtLocationServiceFactory>);
    return new bw::QtLocationService;
}
