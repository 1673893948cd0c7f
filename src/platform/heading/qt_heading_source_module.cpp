// The program module that brings QtSensors into the process (heading_source.h).
#include "core/program_module.h"
#include "heading/qt_heading_source.h"

#include <type_traits>

BW_MODULE_EXPORT bw::HeadingSource *bw_create_qt_heading_source()
{
    static_assert(std::is_same_v<decltype(&bw_create_qt_heading_source), bw::QtHeadingSourceFactory>);
    return new bw::QtHeadingSource;
}
