/*
 * Runs the location permission dialog against a fake location service and checks where each state
 * leads: closed as granted, or still open with an error text and its buttons. A test sets the
 * fake's fields first and then calls open(), because the dialog begins its check on opening. The
 * two callbacks only count their calls in granted and denied, so the tests can tell how often the
 * caller hears of a result. The fake is in place from SetUp() to TearDown().
 */
#include "widgets/permission_request_dialog.h"

#include "core/clock.h"
#include "platform/ui/ui_fixture.h"
#include "support/fake_location_service.h"
#include "ui/dialogs.h"

#include <QAbstractButton>

namespace {

using bw::LocationPermission;
using bw::ui::Dialog;

const QString kDisabled =
    QStringLiteral("Location services are disabled. Please enable location services in your device settings.");
const QString kDenied = QStringLiteral(
    "Location permission denied. This app requires location access to track your position and share it with your team.");
const QString kForever =
    QStringLiteral("Location permission permanently denied. Please enable location access in your device settings.");

// dialog and content are QPointers because a granted dialog closes by itself and may be deleted
// while a test still holds it; the helpers then find null instead of a dangling pointer.
class PermissionDialogTest : public bw::ui::test::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        scoped.emplace(location);
    }
    void TearDown() override
    {
        // Ends the fake's scope before the base class tears down, the reverse of the order in
        // SetUp().
        scoped.reset();
        UiTest::TearDown();
    }

    void open()
    {
        dialog = PermissionRequestDialog::open(
            root, [this] { ++granted; }, [this] { ++denied; });
        // Looked up before the flush: a state that grants at once can close the dialog during it,
        // and there would be nothing left to search.
        content = dialog->findChild<PermissionRequestDialog *>();
        bw::ui::test::flush();
    }
    // Empty for a dialog that is gone as well as for one that shows no buttons, as during a check.
    QStringList buttons() const
    {
        QStringList texts;
        if (dialog)
            for (QAbstractButton *button : dialog->actionButtons())
                texts << button->text();
        return texts;
    }
    // A dialog on its way out can still exist, so a pointer that is not null does not prove it
    // open.
    bool isOpen() const { return dialog && !dialog->isClosing(); }

    bw::test::FakeLocationService location;
    std::optional<bw::test::ScopedLocationService> scoped;
    QPointer<Dialog> dialog;
    QPointer<PermissionRequestDialog> content;
    int granted = 0;
    int denied = 0;
};

// One state of the fake and what must come of it. afterRequest matters only if the dialog asks: in
// "denied forever" it is whileInUse, so a needless request would end as granted and the row would
// fail.
struct Outcome {
    const char *name;
    bool serviceEnabled;
    LocationPermission permission;
    LocationPermission afterRequest;
    std::optional<QString> message; // none: the dialog closed as granted
    QStringList buttons;
    int denied;
    int requests;
};

// Only a plain denial leads to a request, and an undeterminable permission passes as granted. A
// disabled service calls neither callback, even with the permission given, whereas a denial is
// reported at once with the dialog still open. Retry is missing once the denial is permanent.
TEST_F(PermissionDialogTest, EachPermissionStateEndsAsTheDialogSays)
{
    const QStringList all{QStringLiteral("Skip"), QStringLiteral("Open Settings"), QStringLiteral("Retry")};
    const Outcome cases[] = {
        {"granted", true, LocationPermission::whileInUse, LocationPermission::whileInUse, std::nullopt, {}, 0, 0},
        {"always", true, LocationPermission::always, LocationPermission::always, std::nullopt, {}, 0, 0},
        {"undeterminable", true, LocationPermission::unableToDetermine, LocationPermission::denied, std::nullopt, {}, 0,
         0},
        {"granted on request", true, LocationPermission::denied, LocationPermission::whileInUse, std::nullopt, {}, 0, 1},
        {"service off", false, LocationPermission::whileInUse, LocationPermission::whileInUse, kDisabled, all, 0, 0},
        {"denied on request", true, LocationPermission::denied, LocationPermission::denied, kDenied, all, 1, 1},
        {"forever on request", true, LocationPermission::denied, LocationPermission::deniedForever, kForever,
         {QStringLiteral("Skip"), QStringLiteral("Open Settings")}, 1, 1},
        {"denied forever", true, LocationPermission::deniedForever, LocationPermission::whileInUse, kForever,
         {QStringLiteral("Skip"), QStringLiteral("Open Settings")}, 1, 0},
    };
    for (const Outcome &c : cases) {
        SCOPED_TRACE(c.name);
        location.serviceEnabled = c.serviceEnabled;
        location.permission = c.permission;
        location.permissionAfterRequest = c.afterRequest;
        location.permissionRequests = 0;
        // The rows share one fixture, so counts from the row before would add up.
        granted = denied = 0;
        open();
        EXPECT_EQ(location.permissionRequests, c.requests);
        EXPECT_EQ(denied, c.denied);
        if (!c.message) {
            EXPECT_FALSE(isOpen());
            EXPECT_EQ(granted, 1);
            // The granted dialog may already be deleted, so the checks below, which dereference
            // it, must be skipped.
            continue;
        }
        ASSERT_TRUE(isOpen());
        EXPECT_EQ(granted, 0);
        EXPECT_EQ(content->errorMessage(), c.message);
        EXPECT_FALSE(content->isRequesting());
        EXPECT_EQ(buttons(), c.buttons);
        dialog->closeNow();
        bw::ui::test::flush();
    }
}

// The refused request reports the first denial and Skip the second, so a caller must cope with
// being told twice by one dialog.
TEST_F(PermissionDialogTest, SkipClosesAndReportsTheDenialAgain)
{
    location.permission = LocationPermission::denied;
    location.permissionAfterRequest = LocationPermission::denied;
    open();
    ASSERT_EQ(denied, 1);
    dialog->actionButton(QStringLiteral("Skip"))->click();
    bw::ui::test::flush();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(denied, 2);
    EXPECT_EQ(granted, 0);
}

TEST_F(PermissionDialogTest, OpenSettingsKeepsTheDialogAndRetryChecksAgain)
{
    location.serviceEnabled = false;
    open();
    dialog->actionButton(QStringLiteral("Open Settings"))->click();
    bw::ui::test::flush();
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(content->errorMessage(), kDisabled);

    // Retry repeats the check in the same dialog and meets the fake's new state. The disabled
    // service was never reported as a denial, so denied is still 0 at the end.
    location.serviceEnabled = true;
    dialog->actionButton(QStringLiteral("Retry"))->click();
    bw::ui::test::flush();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(denied, 0);
}

// An exception from the check ends up as text behind a fixed prefix, and all three buttons stay.
// The sum of the two counters is 0 only if neither callback ran.
TEST_F(PermissionDialogTest, AFailingServiceShowsTheErrorAndCallsNoOne)
{
    location.throwOnCheckPermission = true;
    open();
    ASSERT_TRUE(isOpen());
    EXPECT_EQ(content->errorMessage(), QStringLiteral("Error requesting permissions: Location service unavailable"));
    EXPECT_EQ(buttons().size(), 3);
    EXPECT_EQ(granted + denied, 0);
}

TEST_F(PermissionDialogTest, NeitherTheBackActionNorATapBesideItClosesIt)
{
    location.serviceEnabled = false;
    open();
    EXPECT_TRUE(navigator->back());
    // The click goes to the dialog widget itself, near its corner and away from the buttons.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    bw::ui::test::flush();
    EXPECT_TRUE(isOpen());
}

// The manual clock holds the check open until advance(1000) makes up the fake's delay of 1000 ms.
// A start() in between must not begin another check, or permissionChecks would be 2.
TEST_F(PermissionDialogTest, ASecondStartWhileCheckingDoesNothing)
{
    bw::ManualClock clock;
    bw::ScopedClock scopedClock(clock);
    location.checkPermissionDelayMs = 1000;
    open();
    ASSERT_TRUE(content->isRequesting());
    EXPECT_TRUE(buttons().isEmpty());
    content->start();
    EXPECT_EQ(location.permissionChecks, 1);
    clock.advance(1000);
    bw::ui::test::flush();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(granted, 1);
}

} // namespace
