#pragma once

#include <string_view>

namespace bw {

// Nesting a stored JSON text may have. nlohmann parses any depth, but copying, comparing and
// writing a value recurse once per level, so a file or list nested a hundred thousand deep would
// overflow the stack at every start. Our own records nest a handful of levels.
inline constexpr int maxStoredJsonDepth = 64;

// Whether arrays and objects in `text` nest deeper than `maxDepth`, counted without recursion over
// the brackets outside strings. Text that is not JSON is not judged here: the parser rejects it.
bool jsonDeeperThan(std::string_view text, int maxDepth = maxStoredJsonDepth);

} // namespace bw
