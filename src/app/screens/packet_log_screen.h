#pragma once

#include <QWidget>

class BrimwaveBleService;

// The radio link's packet log, opened by a long press on the status bar's gear or its lamps.
class PacketLogScreen : public QWidget {
    Q_OBJECT
public:
    explicit PacketLogScreen(BrimwaveBleService &bleService, QWidget *parent = nullptr);

    BrimwaveBleService &bleService;
};
