#pragma once

#include "services/position_link.h"

#include <deque>
#include <utility>
#include <vector>

namespace bw::test {

// A radio link for the location services: connected or not, and a record of the positions it was
// asked to send. Each broadcast takes the next scripted answer (true when none is left).
class FakePositionLink final : public PositionLink {
public:
    bool connected = true;
    std::deque<bool> answers;
    std::vector<std::pair<double, double>> sent;

    bool isConnected() const override { return connected; }
    QCoro::Task<bool> broadcastPosition(double latitude, double longitude) override
    {
        sent.emplace_back(latitude, longitude);
        bool answer = true;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
};

} // namespace bw::test
