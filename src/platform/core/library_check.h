#pragma once

#include <QString>

#include <optional>

namespace bw {

// What makes the file at `path` unfit to load as this program's application library, or nothing.
// The loader maps a cut-short library and dies of a bus error when it touches the missing part,
// so an ELF file is checked first: its kind (class, byte order, machine, a shared object) and that
// its program headers, loaded segments and section headers lie within the file. A file that
// cannot be opened, or a platform whose libraries are no ELF files, gives nothing here and is left
// to the loader's own message.
std::optional<QString> checkApplicationLibrary(const QString &path);

} // namespace bw
