// The program module that brings QtBluetooth into the process (platform_ble_central.h).
#include "ble/platform_ble_central.h"
#include "ble/qt_ble_central.h"
#include "core/program_module.h"

BW_MODULE_EXPORT bw::BleCentral *bw_create_qt_ble_central(QObject *parent)
{
    static_assert(std::is_same_v<decltype(&bw_create_qt_ble_central), bw::QtBleCentralFactory>);
    return new bw::QtBleCentral(parent);
}
