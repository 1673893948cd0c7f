/*
 * Gives the SAR tests a screen with a known set of templates and short ways to the contacts, the
 * current page and the open sheet. SetUp() initialises the service and then resets it, because it
 * outlives the single test and would carry deleted templates into the next.
 */
#pragma once

#include "app/screens/screen_fixture.h"

#include "providers/contacts_provider.h"
#include "services/sar_template_service.h"
#include "support/await_task.h"
#include "support/compass_samples.h"
#include "ui/bottom_sheet.h"

namespace sar_test {

using bw::test::compass::contact;

// The screen fixture with the process-wide template service back at the four built-in templates.
class SarFixture : public screens_test::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        bw::test::awaitTask(templates().initialize());
        bw::test::awaitTask(templates().resetToDefaults());
    }

    static SarTemplateService &templates() { return SarTemplateService::instance(); }
    ContactsProvider &contacts() { return scope.read<ContactsProvider>(); }
    QWidget *page() const { return navigator->currentPage(); }
    bw::ui::BottomSheet *sheet() const { return bw::ui::BottomSheet::current(navigator); }

    template <class W>
    W *named(QWidget *parent, const char *name) const
    {
        // Null if no such child exists.
        return parent->findChild<W *>(QString::fromLatin1(name));
    }
};

} // namespace sar_test
