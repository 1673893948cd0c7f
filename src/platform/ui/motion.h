#pragma once

namespace bw::ui {

// Slide and fade animations of the kit (sheets, spinners). Off, every transition completes at
// once: tests and the offscreen renderer use that. Logical state (open, closed, result delivered)
// never waits for an animation that is off.
bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

} // namespace bw::ui
