#pragma once

#include "services/position_link.h"

#include <QPointer>

class BrimwaveBleService;

// The position broadcast over the radio-link facade: the radio's advertised position is set, and
// 100 ms later (as the status bar's advertise action does) a flooded self-advert carries it to the
// mesh. The facade is owned by the connection holder; a facade that has gone counts as no radio.
class BlePositionLink final : public PositionLink {
public:
    static constexpr int advertPauseMs = 100;

    explicit BlePositionLink(BrimwaveBleService *facade);

    bool isConnected() const override;
    QCoro::Task<bool> broadcastPosition(double latitude, double longitude) override;

private:
    QPointer<BrimwaveBleService> _facade;
};
