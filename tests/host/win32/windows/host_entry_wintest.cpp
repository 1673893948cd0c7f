/*
 * Runs the Windows host against the fake embedding and checks its exit codes, the library search
 * restriction and the version resource. A run that should end with 0 needs something to close its
 * window, so the embedding's timer draws a frame and then posts the close. The library test
 * changes state of the whole process: it puts the current folder back but does not undo the search
 * restriction.
 */
#include "fake_embedding.h"
#include "host/win32/host_entry.h"
#include "host/win32/text.h"
#include "host/win32/version_resource.h"

#include <gtest/gtest.h>


using bw::win32::test::FakeEmbedding;

TEST(Win32Host, RunsUntilTheWindowIsClosedAndExitsWithZero)
{
    FakeEmbedding embedding;
    embedding.autoFrameThenClose = true;
    EXPECT_EQ(bw::win32::RunHost(embedding), 0);
    EXPECT_FALSE(embedding.visibleAtFirstFrame); // hidden until the first frame
    EXPECT_EQ(embedding.controllersCreated, 1);
    // One creation matched by one release shows that the controller was gone by the time RunHost
    // returned.
    EXPECT_EQ(embedding.controllersReleased, 1);
    EXPECT_EQ(embedding.lastArguments, bw::win32::CommandLineArgumentsUtf8());
}

TEST(Win32Host, ExitsWithOneWhenTheEngineCannotStart)
{
    FakeEmbedding embedding;
    embedding.createsController = false;
    EXPECT_EQ(bw::win32::RunHost(embedding), 1);
}

TEST(Win32Host, TheCurrentFolderIsNotSearchedForLibraries)
{
    // A library the current folder holds under a system library's name must not be the one loaded.
    wchar_t temp[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    // GetTempPathW returns a path that ends in a backslash, so the name is appended directly.
    const std::wstring folder = std::wstring(temp) + L"bw_library_search";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring decoy = folder + L"\\bw_decoy.dll";
    HANDLE file = ::CreateFileW(decoy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Plain text, 13 bytes long. If the loader found this file it would reject it with a bad-image
    // error, which is how the check below tells found from not found.
    ASSERT_TRUE(::WriteFile(file, "not a library", 13, &written, nullptr) && written == 13);
    ::CloseHandle(file);
    wchar_t previous[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));
    ASSERT_TRUE(bw::win32::RestrictLibrarySearch());
    ::SetLastError(0);
    HMODULE loaded = ::LoadLibraryW(L"bw_decoy.dll");
    // Read at once, because the next system call may overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(loaded, nullptr);
    // Not found at all, rather than found and refused as a bad image.
    EXPECT_EQ(error, DWORD(ERROR_MOD_NOT_FOUND));
    ::DeleteFileW(decoy.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

TEST(Win32Host, TheProgramCarriesItsVersionRecord)
{
    const auto record = bw::win32::ReadProgramVersionResource();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->productName, "brimwave_sar_app");
    EXPECT_EQ(record->internalName, "brimwave_sar_app");
    EXPECT_EQ(record->fileDescription, "brimwave_sar_app");
    EXPECT_EQ(record->originalFilename, "brimwave_sar_app.exe");
    EXPECT_EQ(record->productVersion, "1.0.0+1");
    EXPECT_EQ(record->fileVersion, "1.0.0+1");
    EXPECT_EQ(record->companyName, "com.brimwave.sar");
    // The numeric form of 1.0.0+1: the build number after the plus sign takes the fourth place.
    const unsigned expected[4] = {1, 0, 0, 1};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(record->fixedFileVersion)));
    EXPECT_NE(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), nullptr);
    EXPECT_FALSE(bw::win32::ReadVersionResource(L"C:\\no\\such\\file.exe").has_value());
}
