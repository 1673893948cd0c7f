#pragma once

#include <QString>

namespace bw::engine {

// The program's version record. On Windows it is the version resource of the running program;
// elsewhere the constants the build wrote into the program.
struct VersionRecord {
    QString companyName;
    QString productName;
    QString internalName;
    QString productVersion;
    QString fileDescription;
};

VersionRecord hostVersionRecord();

} // namespace bw::engine
