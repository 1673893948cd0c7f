#include "heading/heading_source.h"

#include "core/logging.h"
#include "engine/program_module.h"

namespace bw {

namespace {

HeadingSource *g_override = nullptr;

} // namespace

HeadingSource &HeadingSource::instance()
{
    if (g_override)
        return *g_override;
    static PlatformHeadingSource source;
    return source;
}

void HeadingSource::setInstance(HeadingSource *source) { g_override = source; }

PlatformHeadingSource::PlatformHeadingSource(QString modulePath) : m_modulePath(std::move(modulePath)) {}

PlatformHeadingSource::~PlatformHeadingSource() = default;

std::unique_ptr<HeadingSubscription> PlatformHeadingSource::headingStream(ReadingHandler onReading)
{
    if (!m_source) {
        if (!m_module) {
            // The program's folder is known only once the application object exists.
            const QString path = m_modulePath.isEmpty()
                                     ? engine::ProgramModule::inProgramFolder(QString::fromLatin1(qtHeadingSourceModule))
                                     : m_modulePath;
            m_module = std::make_unique<engine::ProgramModule>(path, qtHeadingSourceFactory);
        }
        auto factory = m_module->factory<QtHeadingSourceFactory>();
        m_source = factory ? factory() : nullptr;
        if (!m_source) {
            logDebug(QStringLiteral("⚠️ [Heading] No compass: ") +
                     (factory ? QStringLiteral("the compass module made no source") : m_module->error()));
            return nullptr;
        }
    }
    return m_source->headingStream(std::move(onReading));
}

} // namespace bw
