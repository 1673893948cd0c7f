/*
 * Hands out scripted compass streams and pushes readings into the active ones. m_streams owns each
 * stream, while the subscription only refers weakly to its flag, so cancelling clears the flag and
 * the entry stays in the list.
 */
#include "support/fake_heading_source.h"

#include "support/flag_subscription.h"

namespace bw::test {

std::unique_ptr<HeadingSubscription> FakeHeadingSource::headingStream(ReadingHandler onReading)
{
    if (!available)
        return nullptr;
    ++streamsStarted;
    auto stream = std::make_shared<Stream>();
    stream->onReading = std::move(onReading);
    m_streams.push_back(stream);
    return std::make_unique<FlagSubscription<HeadingSubscription>>(std::shared_ptr<bool>(stream, &stream->active));
}

void FakeHeadingSource::emitReading(const HeadingReading &reading)
{
    // Iterating over a copy keeps the loop valid when a handler starts another stream, which
    // appends to m_streams.
    const auto streams = m_streams;
    for (const auto &stream : streams) {
        if (stream->active && stream->onReading)
            stream->onReading(reading);
    }
}

int FakeHeadingSource::activeStreams() const
{
    int count = 0;
    for (const auto &stream : m_streams)
        count += stream->active ? 1 : 0;
    return count;
}

} // namespace bw::test
