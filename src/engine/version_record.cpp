#include "engine/version_record.h"

#include "engine/version_constants.h"

namespace bw::engine {

VersionRecord hostVersionRecord()
{
    VersionRecord record;
    record.companyName = QStringLiteral(BW_COMPANY_NAME);
    record.productName = QStringLiteral(BW_PRODUCT_NAME);
    record.internalName = QStringLiteral(BW_PRODUCT_NAME);
    record.productVersion = QStringLiteral(BW_PRODUCT_VERSION);
    record.fileDescription = QStringLiteral(BW_PRODUCT_NAME);
    return record;
}

} // namespace bw::engine
