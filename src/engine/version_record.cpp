/*
 * Fills the version record in two layers: the constants of the build go in first, and on Windows
 * the texts of the program's version resource then replace them field by field.
 */
#include "engine/version_record.h"

#include "engine/version_constants.h"

#if defined(_WIN32)
#include "host/win32/version_resource.h"
#endif

namespace bw::engine {

VersionRecord hostVersionRecord()
{
    VersionRecord record;
    record.companyName = QStringLiteral(BW_COMPANY_NAME);
    record.productName = QStringLiteral(BW_PRODUCT_NAME);
    // The internal name and the file description have no constant of their own, so both start as
    // the product name.
    record.internalName = QStringLiteral(BW_PRODUCT_NAME);
    record.productVersion = QStringLiteral(BW_PRODUCT_VERSION);
    record.fileDescription = QStringLiteral(BW_PRODUCT_NAME);
#if defined(_WIN32)
    // The running program's version resource; the build's constants stand where it says nothing.
    if (const auto resource = bw::win32::ReadProgramVersionResource()) {
        // An empty text leaves the constant in place: a resource that gives only a product version
        // changes that one field.
        auto take = [](QString &field, const std::string &text) {
            if (!text.empty())
                field = QString::fromStdString(text);
        };
        take(record.companyName, resource->companyName);
        take(record.productName, resource->productName);
        take(record.internalName, resource->internalName);
        take(record.productVersion, resource->productVersion);
        take(record.fileDescription, resource->fileDescription);
    }
#endif
    return record;
}

} // namespace bw::engine
