#include "engine/engine.h"
#include "engine/version_record.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The preference store and the other per-user folders are named after the host's version record.
void nameApplicationFolders()
{
    const auto record = bw::engine::hostVersionRecord();
    QCoreApplication::setOrganizationName(record.companyName);
    QCoreApplication::setApplicationName(record.productName);
}

} // namespace

BW_APP_EXPORT int brimwave_app_main(bw::engine::Engine *engine)
{
    nameApplicationFolders();
    auto *root = new QWidget;
    root->setWindowTitle(QStringLiteral("Brimwave SAR"));
    auto *layout = new QVBoxLayout(root);
    auto *label = new QLabel(QStringLiteral("Brimwave SAR"), root);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    engine->setRootView(root);
    return 0;
}
