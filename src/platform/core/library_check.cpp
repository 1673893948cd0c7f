/*
 * Reads the headers of an ELF library and reports the first reason why it cannot be loaded into
 * this program. The checks run from the identification bytes to the full header, then the tables
 * and last the loaded segments, and each relies on the ones before it. Every range is compared
 * with the file's size before it is used. On platforms without ELF the check finds nothing.
 */
#include "core/library_check.h"

#include <QFile>
#include <QtGlobal>

#if defined(__ELF__)
#include <elf.h>

#include <cstring>
#include <type_traits>
#endif

namespace bw {

#if defined(__ELF__)

namespace {

// The program's own kind: a library of another one cannot be loaded into it.
constexpr bool is64Bit = sizeof(void *) == 8;
using Header = std::conditional_t<is64Bit, Elf64_Ehdr, Elf32_Ehdr>;
using ProgramHeader = std::conditional_t<is64Bit, Elf64_Phdr, Elf32_Phdr>;
// Class and byte order are single bytes of the identification, so they can be compared before any
// wider header field is read.
constexpr unsigned char ownClass = is64Bit ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char ownByteOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;

#if defined(__x86_64__)
constexpr int ownMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int ownMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int ownMachine = EM_386;
#elif defined(__arm__)
constexpr int ownMachine = EM_ARM;
#elif defined(__riscv)
constexpr int ownMachine = EM_RISCV;
#else
constexpr int ownMachine = -1; // not checked
#endif

// A machine without a name here is shown by its ELF number, so the message still tells what the
// file was built for.
QString machineName(int machine)
{
    switch (machine) {
    case EM_X86_64:
        return QStringLiteral("x86-64");
    case EM_AARCH64:
        return QStringLiteral("AArch64");
    case EM_386:
        return QStringLiteral("x86 (32-bit)");
    case EM_ARM:
        return QStringLiteral("ARM (32-bit)");
    case EM_RISCV:
        return QStringLiteral("RISC-V");
    default:
        return QStringLiteral("ELF machine ") + QString::number(machine);
    }
}

QString bytes(quint64 count) { return QString::number(count) + QStringLiteral(" bytes"); }

// A table of `count` entries of `entrySize` bytes at `offset` fits in a file of `size` bytes;
// no sum or product may overflow on the way.
bool fits(quint64 offset, quint64 count, quint64 entrySize, quint64 size)
{
    // Dividing the space left avoids the overflow: in a file of 500 bytes, a table at 64 with
    // 56-byte entries has room for (500 - 64) / 56 = 7, so 10 entries do not fit. The first test
    // must come first, or size - offset would wrap around.
    return offset <= size && (entrySize == 0 || count <= (size - offset) / entrySize);
}

QString pastTheEnd(const QString &what, quint64 end, quint64 size)
{
    return QStringLiteral("is truncated: ") + what + QStringLiteral(" ends at byte ") + QString::number(end)
        + QStringLiteral(", past the end of the file (") + bytes(size) + QLatin1Char(')');
}

// Each reason starts with a verb, since the caller puts the path in front of it to make a
// sentence. Nothing is returned when all checks pass.
std::optional<QString> problem(QFile &file)
{
    const auto size = static_cast<quint64>(file.size());
    // Zeroed, so that fields which a short read does not reach hold 0 and not stray memory.
    Header header{};
    const qint64 headerBytes = file.read(reinterpret_cast<char *>(&header), sizeof header);
    if (headerBytes < EI_NIDENT || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return QStringLiteral("is no ELF shared library (it does not begin with the ELF signature)");
    // The class decides the layout of the header, so a file of the other class must be turned away
    // before the fields after the identification are used.
    if (header.e_ident[EI_CLASS] != ownClass)
        return QStringLiteral("is a ") + (header.e_ident[EI_CLASS] == ELFCLASS64 ? QStringLiteral("64-bit") : QStringLiteral("32-bit"))
            + QStringLiteral(" library; this program is ") + (is64Bit ? QStringLiteral("64-bit") : QStringLiteral("32-bit"));
    if (header.e_ident[EI_DATA] != ownByteOrder)
        return QStringLiteral("is built for the other byte order");
    // Comes after the identification checks, so a short file of the wrong kind is reported as the
    // wrong kind. From here on the whole header has been read.
    if (static_cast<quint64>(headerBytes) < sizeof header)
        return pastTheEnd(QStringLiteral("its ELF header"), sizeof header, size);
    if (header.e_type != ET_DYN)
        return QStringLiteral("is no shared library (ELF type ") + QString::number(header.e_type) + QLatin1Char(')');
    if (ownMachine >= 0 && header.e_machine != ownMachine)
        return QStringLiteral("is built for ") + machineName(header.e_machine) + QStringLiteral(", this program for ")
            + machineName(ownMachine);

    // The segment loop reads entries of exactly this size one after another, so another entry size
    // would put it out of step.
    if (header.e_phnum > 0 && header.e_phentsize != sizeof(ProgramHeader))
        return QStringLiteral("has program headers of an unknown size");
    if (!fits(header.e_phoff, header.e_phnum, sizeof(ProgramHeader), size))
        return pastTheEnd(QStringLiteral("its program header table"),
                          quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(ProgramHeader), size);
    // An offset of 0 means that the file has no section header table, and there is nothing to
    // check.
    if (header.e_shoff != 0) {
        // More than 0xff00 sections keep their count elsewhere; at least the first entry must fit.
        const quint64 sections = header.e_shnum > 0 ? header.e_shnum : 1;
        if (!fits(header.e_shoff, sections, header.e_shentsize, size))
            return pastTheEnd(QStringLiteral("its section header table"),
                              quint64(header.e_shoff) + sections * header.e_shentsize, size);
    }

    // The loader maps each loaded segment from the file: a segment cut short is what crashes it.
    if (!file.seek(static_cast<qint64>(header.e_phoff)))
        return QStringLiteral("cannot be read: ") + file.errorString();
    for (int i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment{};
        if (file.read(reinterpret_cast<char *>(&segment), sizeof segment) != sizeof segment)
            return QStringLiteral("cannot be read: ") + file.errorString();
        // With an entry size of 1 the count is a number of bytes. Only the bytes stored in the
        // file matter; a segment may take more room in memory, which the loader fills with zeros.
        if (segment.p_type == PT_LOAD && !fits(segment.p_offset, segment.p_filesz, 1, size))
            return pastTheEnd(QStringLiteral("its loaded segment ") + QString::number(i),
                              quint64(segment.p_offset) + quint64(segment.p_filesz), size);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> checkApplicationLibrary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (auto found = problem(file))
        return path + QLatin1Char(' ') + *found;
    return std::nullopt;
}

#else

std::optional<QString> checkApplicationLibrary(const QString &) { return std::nullopt; }

#endif

} // namespace bw
