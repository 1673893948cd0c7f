/*
 * Keeps one process-wide flag, on at start, for whether animations run.
 */
#include "ui/motion.h"

namespace bw::ui {

namespace {
bool g_enabled = true;
} // namespace

bool animationsEnabled() { return g_enabled; }
void setAnimationsEnabled(bool enabled) { g_enabled = enabled; }

} // namespace bw::ui
