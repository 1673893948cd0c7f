#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bw::host {

// The program's arguments after its name, as UTF-8 texts for the engine. An argument that is no
// valid UTF-8 becomes an empty text and keeps its place, as the Windows host does with one that is
// no valid UTF-16.
std::vector<std::string> argumentsUtf8(int argc, char *const argv[]);

bool isValidUtf8(std::string_view text);

} // namespace bw::host
