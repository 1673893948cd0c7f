#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace bw {

class ProgramModule;

// One event of the compass heading stream. Either value may be missing: a sensor that has not
// settled yet reports no heading, and many report no accuracy.
struct HeadingReading {
    std::optional<double> heading;  // degrees clockwise from north, 0 to 360
    std::optional<double> accuracy; // degrees
};

// A running heading stream; destroying it (or cancel()) ends it.
class HeadingSubscription {
public:
    virtual ~HeadingSubscription() = default;
    virtual void cancel() = 0;
};

// The platform's compass heading stream. One process-wide instance; tests install a fake.
class HeadingSource {
public:
    using ReadingHandler = std::function<void(const HeadingReading &)>;

    virtual ~HeadingSource() = default;

    // Starts a stream that calls `onReading` for every event. nullptr means this platform offers
    // no heading stream at all, which is not the same as a stream that has not delivered yet.
    virtual std::unique_ptr<HeadingSubscription> headingStream(ReadingHandler onReading) = 0;

    static HeadingSource &instance();
    // Installs a source (not owned); nullptr returns to the platform's.
    static void setInstance(HeadingSource *source);
};

// The module that holds QtSensors' compass (qt_heading_source.h), and its factory: a source that
// lives as long as the process.
inline constexpr const char *qtHeadingSourceModule = "qt_heading_source";
inline constexpr const char *qtHeadingSourceFactory = "bw_create_qt_heading_source";
using QtHeadingSourceFactory = HeadingSource *(*)();

// The platform's heading stream, and what instance() gives unless a source is installed: QtSensors'
// compass, made from its program module at the first stream, so the program's start does not load
// QtSensors. A module that cannot be loaded is logged, and then there is no heading stream, as on
// a machine without a compass.
class PlatformHeadingSource final : public HeadingSource {
public:
    // `modulePath`: the module's file; empty: the one in the program's folder.
    explicit PlatformHeadingSource(QString modulePath = QString());
    ~PlatformHeadingSource() override;

    std::unique_ptr<HeadingSubscription> headingStream(ReadingHandler onReading) override;

private:
    std::unique_ptr<ProgramModule> m_module;
    std::unique_ptr<HeadingSource> m_source; // made by the module, which stays loaded
};

} // namespace bw
