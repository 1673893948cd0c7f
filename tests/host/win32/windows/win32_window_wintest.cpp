/*
 * Opens real windows through EngineWindow, with a FakeEmbedding in the engine's place that sets
 * what the engine reports and records what the window asks of it. The tests send messages straight
 * to the window or through the thread's queue, then read the outcome back from the system and from
 * the fake. Plugin registrations and title bar calls land in global lists, which have to be
 * emptied before anything is counted. In each test the fake is made before its windows, so it
 * outlives them.
 */
#include "fake_embedding.h"
#include "host/win32/engine_window.h"
#include "host/win32/native_plugins.h"
#include "host/win32/system_theme.h"
#include "host/win32/window_metrics.h"

#include <gtest/gtest.h>

namespace bw::win32 {
// Holds a component name and its registrar for each registration, and keeps them from one test to
// the next.
extern std::vector<std::pair<std::string, PluginRegistrar *>> g_registered;
}

using bw::win32::EngineProject;
using bw::win32::EngineWindow;
using bw::win32::Win32Window;
using bw::win32::test::FakeEmbedding;

namespace {

RECT WindowBounds(HWND window)
{
    RECT bounds{};
    ::GetWindowRect(window, &bounds);
    return bounds;
}

// The lookup succeeds only while the class is registered for this program, so no window is needed
// to find out.
bool ClassRegistered()
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    return ::GetClassInfoExW(::GetModuleHandleW(nullptr), Win32Window::windowClassName, &info) != 0;
}

// Empties the thread's queue and returns, since PeekMessageW does not wait when nothing is left,
// as GetMessageW would.
void PumpMessages()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

const EngineProject project(L"data");

} // namespace

TEST(Win32Window, IsCreatedHiddenAtTheOriginAndSizeScaledToTheMonitorsDpi)
{
    // 96 dpi is Windows' 100 percent; the others are 125, 150 and 175 percent.
    for (unsigned dpi : {96u, 120u, 144u, 168u}) {
        SCOPED_TRACE(dpi);
        FakeEmbedding embedding;
        embedding.dpi = dpi;
        EngineWindow window(embedding, project);
        ASSERT_TRUE(window.Open(L"brimwave_sar_app", 10, 10, 1280, 720));
        // These are the outer bounds in screen coordinates, frame and title bar included, so the
        // scaled size is that of the whole window.
        const RECT bounds = WindowBounds(window.GetHandle());
        const auto expected = bw::win32::ScaleToDpi(10, 10, 1280, 720, dpi);
        EXPECT_EQ(bounds.left, expected.x);
        EXPECT_EQ(bounds.top, expected.y);
        EXPECT_EQ(bounds.right - bounds.left, expected.width);
        EXPECT_EQ(bounds.bottom - bounds.top, expected.height);
        EXPECT_FALSE(::IsWindowVisible(window.GetHandle()));
        wchar_t title[64] = {};
        ::GetWindowTextW(window.GetHandle(), title, 64);
        EXPECT_STREQ(title, L"brimwave_sar_app");
    }
}

TEST(Win32Window, ShowsItselfAtTheEnginesFirstFrameWithTheViewFillingIt)
{
    FakeEmbedding embedding;
    EngineWindow window(embedding, project);
    ASSERT_TRUE(window.Open(L"brimwave_sar_app", 10, 10, 1280, 720));
    // Handling all that is queued first shows that no pending message makes the window visible;
    // only the frame below does.
    PumpMessages();
    EXPECT_FALSE(::IsWindowVisible(window.GetHandle()));
    EXPECT_EQ(::GetParent(embedding.viewWindow), window.GetHandle());
    embedding.DrawFrame();
    // The window was still hidden when the frame arrived, so it is shown in answer to the frame
    // and not before it.
    EXPECT_FALSE(embedding.visibleAtFirstFrame);
    EXPECT_TRUE(::IsWindowVisible(window.GetHandle()));

    ::SetWindowPos(window.GetHandle(), nullptr, 0, 0, 900, 500, SWP_NOZORDER | SWP_NOMOVE);
    // 900 by 500 is the outer size, so the view is compared with the client area, which the frame
    // makes smaller.
    const RECT client = window.ClientBounds();
    RECT view{};
    ::GetClientRect(embedding.viewWindow, &view);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);
}

TEST(Win32Window, RegistersTheFivePluginsInTheirOrderThroughTheRegistrarOfEachName)
{
    // Windows opened by earlier tests register plugins too, so the count of five holds only from
    // an empty list.
    bw::win32::g_registered.clear();
    FakeEmbedding embedding;
    EngineWindow window(embedding, project);
    ASSERT_TRUE(window.Open(L"brimwave_sar_app", 10, 10, 1280, 720));
    EXPECT_EQ(embedding.registrars, (std::vector<std::string>{"LocationPlugin", "TileStoreRuntimePlugin", "PermissionPlugin",
                                                               "SharePlugin", "UrlLauncherPlugin"}));
    // A wrong size has to end the test here, as the loop below indexes five entries.
    ASSERT_EQ(bw::win32::g_registered.size(), 5u);
    const char *components[] = {"location", "tile store runtime", "permission", "share", "url launcher"};
    // The fake's registrars are plain numbers in the order of the requests, 1 for the first name,
    // so entry i must carry i + 1. They are only compared here, never followed.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bw::win32::g_registered[i].first, components[i]);
        // Each with the registrar handed out for its own name.
        EXPECT_EQ(bw::win32::g_registered[i].second, reinterpret_cast<bw::win32::PluginRegistrar *>(i + 1));
    }
}

TEST(Win32Window, OffersEveryMessageToTheEngineFirst)
{
    FakeEmbedding embedding;
    EngineWindow window(embedding, project);
    ASSERT_TRUE(window.Open(L"brimwave_sar_app", 10, 10, 1280, 720));
    // SendMessageW runs the window procedure at once and returns its result, so getting the fake's
    // own value back shows that an answer from the engine is final.
    EXPECT_EQ(::SendMessageW(window.GetHandle(), FakeEmbedding::hookedMessage, 0, 0), FakeEmbedding::hookedResult);
    ::SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
    // The font message reaches the engine's hook and still causes one reload, so being offered to
    // the engine does not use a message up.
    EXPECT_EQ(embedding.fontReloads, 1);
    EXPECT_NE(std::find(embedding.hookedMessages.begin(), embedding.hookedMessages.end(), UINT(WM_FONTCHANGE)),
              embedding.hookedMessages.end());
}

TEST(Win32Window, OpenFailsWhenTheEngineOrItsViewCannotBeCreated)
{
    // The first round has no controller at all; the second has a controller but no engine, so each
    // failure is met on its own.
    for (bool controller : {false, true}) {
        SCOPED_TRACE(controller);
        FakeEmbedding embedding;
        embedding.createsController = controller;
        embedding.createsEngine = false;
        EngineWindow window(embedding, project);
        EXPECT_FALSE(window.Open(L"brimwave_sar_app", 10, 10, 1280, 720));
        // Open gives up before the plugins are registered, so no registrar was ever asked for.
        EXPECT_TRUE(embedding.registrars.empty());
    }
}

TEST(Win32Window, ClosingReleasesTheEngineAndEndsTheLoopWithCodeZero)
{
    FakeEmbedding embedding;
    EngineWindow window(embedding, project);
    ASSERT_TRUE(window.Open(L"brimwave_sar_app", 10, 10, 1280, 720));
    // Has to be set before the close message is handled, because the loop below ends only on a
    // quit message.
    window.SetExitOnClose(true);
    ::PostMessageW(window.GetHandle(), WM_CLOSE, 0, 0);
    MSG message;
    BOOL got = 0;
    // GetMessageW returns 0 for the quit message and -1 for an error; both end the loop, and the
    // check of got tells them apart.
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0)
        ::DispatchMessageW(&message);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(message.wParam, 0u); // the quit code
    EXPECT_EQ(window.GetHandle(), nullptr);
    EXPECT_EQ(embedding.controllersReleased, 1);
}

TEST(Win32Window, FollowsTheMonitorsSuggestedRectangleWhenTheDpiChanges)
{
    FakeEmbedding embedding;
    EngineWindow window(embedding, project);
    ASSERT_TRUE(window.Open(L"brimwave_sar_app", 10, 10, 1280, 720));
    // The message carries a pointer to this rectangle, which stays valid because SendMessageW
    // returns only after the message is handled. It spans 100 to 1700 and 50 to 950, so the window
    // must become 1600 by 900.
    RECT suggested{100, 50, 100 + 1600, 50 + 900};
    EXPECT_EQ(::SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested)), 0);
    const RECT bounds = WindowBounds(window.GetHandle());
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, 50);
    EXPECT_EQ(bounds.right - bounds.left, 1600);
    EXPECT_EQ(bounds.bottom - bounds.top, 900);
}

TEST(Win32Window, TheClassIsSharedAndUnregisteredWithTheLastWindowObject)
{
    FakeEmbedding embedding;
    auto first = std::make_unique<EngineWindow>(embedding, project);
    auto second = std::make_unique<EngineWindow>(embedding, project);
    ASSERT_TRUE(first->Open(L"one", 10, 10, 400, 300));
    ASSERT_TRUE(second->Open(L"two", 20, 20, 400, 300));
    EXPECT_TRUE(ClassRegistered());
    // The second window still needs the class, so the end of the first object must leave it
    // registered.
    first.reset();
    EXPECT_TRUE(ClassRegistered());
    ASSERT_NE(second->GetHandle(), nullptr);
    // With the last object gone the class goes too. This also relies on earlier tests having left
    // no window object alive.
    second.reset();
    EXPECT_FALSE(ClassRegistered());
    // And it can be registered again.
    EngineWindow third(embedding, project);
    EXPECT_TRUE(third.Open(L"three", 10, 10, 400, 300));
}

namespace {

struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
};
// Global because the setter is a plain function pointer, which leaves RecordAttribute no other
// place to store its calls.
std::vector<AttributeCall> g_attributeCalls;

// Has the signature of DwmSetWindowAttribute and reports success without touching the window. The
// value is copied, since the pointer need only be valid during the call.
HRESULT WINAPI RecordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    EXPECT_EQ(size, sizeof(BOOL));
    g_attributeCalls.push_back({window, attribute, *static_cast<const BOOL *>(value)});
    return S_OK;
}

const wchar_t *personalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Works on the current user's real registry: a number is written as a DWORD, and nothing deletes
// the value. A failed ASSERT_EQ leaves only this helper, not the test that called it.
void SetAppsUseLightTheme(std::optional<DWORD> value)
{
    if (value) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, &*value, sizeof *value),
                  ERROR_SUCCESS);
    } else {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
    }
}

} // namespace

TEST(Win32Window, TheTitleBarFollowsTheUsersAppTheme)
{
    // The recorder must be in place before Open, which already sets the title bar once.
    bw::win32::SetWindowAttributeSetter(&RecordAttribute);
    FakeEmbedding embedding;
    EngineWindow window(embedding, project);
    struct Case {
        std::optional<DWORD> appsUseLightTheme;
        std::optional<BOOL> dark; // nothing: the title bar is left alone
    };
    // The sense is inverted: 0 for the light theme means a dark title bar, so TRUE is expected
    // below.
    SetAppsUseLightTheme(0);
    g_attributeCalls.clear();
    ASSERT_TRUE(window.Open(L"brimwave_sar_app", 10, 10, 400, 300)); // at creation
    ASSERT_EQ(g_attributeCalls.size(), 1u);
    EXPECT_EQ(g_attributeCalls[0].window, window.GetHandle());
    EXPECT_EQ(g_attributeCalls[0].attribute, 20u);
    EXPECT_EQ(g_attributeCalls[0].value, TRUE);
    // And again when the system's colours change.
    for (const Case &c : {Case{1, FALSE}, Case{0, TRUE}, Case{std::nullopt, std::nullopt}}) {
        // Emptied in each round, so that the size counts only the calls caused by this round's
        // message.
        g_attributeCalls.clear();
        SetAppsUseLightTheme(c.appsUseLightTheme);
        ::SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        if (c.dark) {
            ASSERT_EQ(g_attributeCalls.size(), 1u);
            EXPECT_EQ(g_attributeCalls[0].value, *c.dark);
        } else {
            // With the registry value deleted there is no preference to follow, so the setter must
            // not be called at all.
            EXPECT_TRUE(g_attributeCalls.empty());
        }
    }
    // The setter is shared by the whole process, so the recorder must not stay in place for later
    // tests.
    bw::win32::SetWindowAttributeSetter(nullptr);
}
