#pragma once

#include "heading/heading_source.h"

#include <memory>
#include <optional>
#include <vector>

namespace bw::test {

// A scripted heading stream: `available` false stands for a platform without a compass; events
// are pushed by the test.
class FakeHeadingSource final : public HeadingSource {
public:
    bool available = true;
    int streamsStarted = 0;

    std::unique_ptr<HeadingSubscription> headingStream(ReadingHandler onReading) override;

    // Delivers an event to every running stream.
    void emitReading(const HeadingReading &reading);
    void emitHeading(double heading, std::optional<double> accuracy = std::nullopt)
    {
        emitReading(HeadingReading{.heading = heading, .accuracy = accuracy});
    }
    int activeStreams() const;

private:
    struct Stream {
        bool active = true;
        ReadingHandler onReading;
    };
    std::vector<std::shared_ptr<Stream>> m_streams;
};

// Installs a fake as the process-wide heading source for its lifetime.
class ScopedHeadingSource {
public:
    explicit ScopedHeadingSource(HeadingSource &source) { HeadingSource::setInstance(&source); }
    ~ScopedHeadingSource() { HeadingSource::setInstance(nullptr); }
};

} // namespace bw::test
