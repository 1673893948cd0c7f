#include "screens/packet_log_screen.h"

#include "widgets/placeholder_content.h"

PacketLogScreen::PacketLogScreen(BrimwaveBleService &bleService, QWidget *parent)
    : QWidget(parent), bleService(bleService)
{
    buildPlaceholderPage(this, QStringLiteral("list_alt"), QStringLiteral("BLE Packet Logs"));
}
