#pragma once

#include <optional>
#include <string>

namespace bw::win32 {

// The texts of a module's version resource (language 0409, code page 04E4), UTF-8.
struct VersionResource {
    std::string companyName;
    std::string productName;
    std::string internalName;
    std::string productVersion;
    std::string fileDescription;
    std::string fileVersion;
    std::string originalFilename;
    unsigned fixedFileVersion[4] = {0, 0, 0, 0};
};

// Of the module file at `path`; nothing when it has no readable version resource.
std::optional<VersionResource> ReadVersionResource(const std::wstring &path);
// Of the running program.
std::optional<VersionResource> ReadProgramVersionResource();

} // namespace bw::win32
