// The program module that brings QtNetwork into the process (network_module.h).
#include "core/program_module.h"
#include "net/network_module.h"
#include "net/qt_network.h"

BW_MODULE_EXPORT bw::net::NetworkTransport *bw_create_qt_network()
{
    static_assert(std::is_same_v<decltype(&bw_create_qt_network), bw::net::QtNetworkFactory>);
    static bw::net::QtNetworkTransport transport;
    return &transport;
}
