#pragma once

#include "core/dependency_scope.h"
#include "support/fake_location_service.h"

#include <QSize>
#include <QString>
#include <QWidget>

namespace bw::ui {
class Navigator;
}

// A window with a navigator over an empty root page, a dependency scope above it and the
// catalogue of one language, with a fake location service of its own for as long as it is drawn;
// animations are off. Subclasses provide their scope entries in their constructor and call
// teardown() first in their destructor, while the fakes they own still exist.
class NavigatorHost : public QWidget {
public:
    NavigatorHost(const QString &languageCode, QSize size);
    ~NavigatorHost() override;

    // Ends the pages, then the scope; later calls do nothing.
    void teardown();

    bw::test::FakeLocationService location;
    bw::DependencyScope scope;
    bw::ui::Navigator *navigator = nullptr;
    QWidget *root = nullptr;

private:
    bw::LocationService *m_previousLocation;
};
