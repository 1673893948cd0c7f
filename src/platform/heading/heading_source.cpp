/*
 * Gives out a process-wide compass source, either the installed override or a module-backed one
 * that loads its module at the first stream request and passes that request and later ones on to
 * it.
 */
#include "heading/heading_source.h"

#include "core/logging.h"
#include "core/program_module.h"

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

PlatformHeadingSource::PlatformHeadingSource(QString modulePath)
    : m_module(ProgramModule::named(qtHeadingSourceModule, qtHeadingSourceFactory, std::move(modulePath)))
{
}

PlatformHeadingSource::~PlatformHeadingSource() = default;

std::unique_ptr<HeadingSubscription> PlatformHeadingSource::headingStream(ReadingHandler onReading)
{
    // A failed attempt leaves m_source empty, so the next stream request tries the module again.
    if (!m_source) {
        QString why;
        m_source.reset(m_module->make<QtHeadingSourceFactory>(&why, QStringLiteral("the compass module made no source")));
        if (!m_source) {
            logDebug(QStringLiteral("⚠️ [Heading] No compass: ") + why);
            return nullptr;
        }
    }
    return m_source->headingStream(std::move(onReading));
}

} // namespace bw
