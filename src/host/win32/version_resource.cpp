/*
 * Reads the version texts and the numeric file version out of a module file. The whole resource is
 * loaded into one block, and the queries return pointers into it, so the values are copied into
 * the record while the block lives. A missing text leaves its field empty without failing the
 * record.
 */
#include "version_resource.h"

#include "text.h"

#include <windows.h>

#include <vector>

namespace bw::win32 {

namespace {

std::string Text(const std::vector<unsigned char> &block, const wchar_t *name)
{
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    void *value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value || length == 0)
        return {};
    // The length counts characters including the terminator; never read past it.
    const auto *characters = static_cast<const wchar_t *>(value);
    // The copy ends at the terminator or at the reported length, whichever comes first, and gives
    // ToUtf8 the terminated text it needs.
    return ToUtf8(std::wstring(characters, ::wcsnlen(characters, length)).c_str());
}

} // namespace

std::optional<VersionResource> ReadVersionResource(const std::wstring &path)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return std::nullopt;
    VersionResource record;
    record.companyName = Text(block, L"CompanyName");
    record.productName = Text(block, L"ProductName");
    record.internalName = Text(block, L"InternalName");
    record.productVersion = Text(block, L"ProductVersion");
    record.fileDescription = Text(block, L"FileDescription");
    record.fileVersion = Text(block, L"FileVersion");
    record.originalFilename = Text(block, L"OriginalFilename");
    void *fixed = nullptr;
    UINT length = 0;
    // The root entry holds the fixed numbers; when it is absent or too short, all four stay 0.
    if (::VerQueryValueW(block.data(), L"\\", &fixed, &length) && fixed && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto *info = static_cast<const VS_FIXEDFILEINFO *>(fixed);
        // Each DWORD packs two numbers, the high word first: 0x00020005 gives 2 and 5.
        record.fixedFileVersion[0] = HIWORD(info->dwFileVersionMS);
        record.fixedFileVersion[1] = LOWORD(info->dwFileVersionMS);
        record.fixedFileVersion[2] = HIWORD(info->dwFileVersionLS);
        record.fixedFileVersion[3] = LOWORD(info->dwFileVersionLS);
    }
    return record;
}

std::optional<VersionResource> ReadProgramVersionResource()
{
    std::wstring path(MAX_PATH, L'\0');
    // A path that does not fit is cut and its length equals the buffer size, so the buffer doubles
    // from 260 and the call is repeated. The loop gives up when 33280 characters do not suffice.
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::nullopt;
        // On success the length leaves out the terminator and is therefore smaller than the
        // buffer.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768)
            return std::nullopt;
        path.resize(path.size() * 2);
    }
    return ReadVersionResource(path);
}

} // namespace bw::win32
