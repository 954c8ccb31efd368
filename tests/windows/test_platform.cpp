// The Win32 platform layer against the real system calls (run under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/ort_location.h"
#include "platform/platform.h"
#include "platform/win32/wide.h"
#include "support/result_assert.h"
#include "windows_test_paths.h"

namespace vonta::platform {
namespace {

// Builds "vonta-" plus the name under the system temp folder and creates it. GetTempPathW's
// returned count excludes the terminating NUL, so the wide string is exactly the path.
// CreateDirectoryW's result is ignored, so a folder left by an earlier run is reused with whatever
// it holds; tests that need an empty folder clear it themselves.
std::string temp_folder(const char* name) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    std::string folder = join(win32::from_wide(std::wstring(buffer, n)), std::string("vonta-") + name);
    ::CreateDirectoryW(win32::to_wide(folder).c_str(), nullptr);
    return folder;
}

// The table shows join's rule: a back slash is added only when the folder does not already end in
// '\\' or '/', and an empty folder yields the bare name. For example, "../models" and "voices.npz"
// give "../models\\voices.npz", and the forward slash already there is kept as it stands.
TEST(Win32Paths, JoinUsesBackSlashUnlessTheFolderEndsInEitherSeparator) {
    struct Case {
        const char* folder;
        const char* name;
        const char* joined;
    } cases[] = {
        {"C:\\Apps\\Tool", "models", "C:\\Apps\\Tool\\models"},
        {"C:\\Apps\\Tool\\", "models", "C:\\Apps\\Tool\\models"},
        {"C:/Apps/Tool/", "models", "C:/Apps/Tool/models"},
        {"../models", "voices.npz", "../models\\voices.npz"},
        {"", "models", "models"},
    };
    for (const auto& c : cases) EXPECT_EQ(join(c.folder, c.name), c.joined);
    // These also pin the platform constants that the rest of the program builds paths and library
    // names from.
    EXPECT_EQ(kPathSeparator, '\\');
    EXPECT_STREQ(kOrtLibraryName, "onnxruntime.dll");
}

// The path is cut at the last separator of either kind. A root keeps its separator, so
// "C:\\vonta.exe" gives "C:\\" rather than "C:", which would mean the drive's current folder. A
// bare file name has the empty string as its parent.
TEST(Win32Paths, ParentFolderKeepsRootsAndAcceptsEitherSeparator) {
    struct Case {
        const char* path;
        const char* parent;
    } cases[] = {
        {"C:\\Apps\\Tool\\vonta.exe", "C:\\Apps\\Tool"},
        {"C:/Apps/Tool/vonta.exe", "C:/Apps/Tool"},
        {"C:\\vonta.exe", "C:\\"},
        {"\\vonta.exe", "\\"},
        {"vonta.exe", ""},
    };
    // Streaming the path into the message shows which row of the table failed.
    for (const auto& c : cases) EXPECT_EQ(parent_folder(c.path), c.parent) << c.path;
}

// Both conversions are expected to repair bad input instead of failing. from_wide turns each
// unpaired surrogate into the UTF-8 form of U+FFFD, and to_wide turns an invalid UTF-8 byte into
// U+FFFD.
TEST(Win32Paths, WideConversionShowsUnpairedSurrogatesAsReplacement) {
    EXPECT_EQ(win32::from_wide(L"caf\u00e9 \U0001F600"), "caf\xc3\xa9 \xf0\x9f\x98\x80");
    // lone_high is a high surrogate followed by an ordinary letter, so it has no partner; lone_low
    // is a low surrogate with nothing before it.
    const wchar_t lone_high[] = {L'a', static_cast<wchar_t>(0xD83D), L'b', 0};
    const wchar_t lone_low[] = {static_cast<wchar_t>(0xDE00), 0};
    // The literal is split after the escape so that the 'b' is not taken as another hex digit of
    // the escape "\xbd".
    EXPECT_EQ(win32::from_wide(lone_high),
              "a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(win32::from_wide(lone_low), "\xef\xbf\xbd");
    // is_valid_utf16 is the strict check: it rejects the text that from_wide silently repairs.
    EXPECT_FALSE(win32::is_valid_utf16(lone_high));
    EXPECT_TRUE(win32::is_valid_utf16(L"caf\u00e9 \U0001F600"));
    EXPECT_EQ(win32::to_wide("caf\xc3\xa9 \xf0\x9f\x98\x80"), std::wstring(L"caf\u00e9 \U0001F600"));
    EXPECT_EQ(win32::to_wide("a\xff"), std::wstring(L"a\uFFFD"));
}

// The file is written through write_file, then reached through path_exists and through
// std::ifstream with to_fs_path. All three routes must turn the same UTF-8 name into the same wide
// name, or one of the checks would miss the file.
TEST(Win32Paths, NonAsciiPathsNameTheSameFileForEveryCaller) {
    const std::string folder = temp_folder("paths");
    const std::string file = join(folder, "stimme-\xc3\xa9\xe2\x80\x94.bin");
    ASSERT_OK(write_file(file, "abc"));
    EXPECT_TRUE(path_exists(file));
    std::ifstream in(to_fs_path(file), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "abc");
    ::DeleteFileW(win32::to_wide(file).c_str());
}

// path_exists answers false, not an error, for each kind of missing target: a file, a chain of
// folders, the empty string, and a name with characters that Windows forbids.
TEST(Win32Paths, ExistenceCountsFoldersAndNothingElseThatIsMissing) {
    const std::string folder = temp_folder("exists");
    EXPECT_TRUE(path_exists(folder));
    EXPECT_FALSE(path_exists(join(folder, "missing.onnx")));
    EXPECT_FALSE(path_exists(join(folder, "no\\such\\folder")));
    EXPECT_FALSE(path_exists(""));
    EXPECT_FALSE(path_exists("C:\\bad<name>"));
}

// The build-time project folder must hold no forward slash. The ONNX Runtime lookup is then run
// with ORT_DYLIB_PATH cleared, so that it has to choose a library itself.
TEST(Win32Paths, TheBuildTimeLibraryPathHasBackSlashesThroughout) {
    EXPECT_EQ(std::string(VONTA_BUILD_PROJECT_DIR).find('/'), std::string::npos) << VONTA_BUILD_PROJECT_DIR;
    // Nothing beside this test program, so start-up's choice is the
    // build-time folder's library, which the set-up put there.
    const auto before = get_env("ORT_DYLIB_PATH");
    // Cleared so that locate_ort_library searches on its own instead of keeping a value already
    // set.
    unset_env("ORT_DYLIB_PATH");
    app::locate_ort_library();
    const auto chosen = get_env("ORT_DYLIB_PATH");
    // Restored before the assertions, so a failing check does not leave the variable changed for
    // later tests in this process.
    if (before) (void)set_env("ORT_DYLIB_PATH", *before);
    ASSERT_TRUE(chosen.has_value());
    // The expected choice is the build folder joined with a back slash, with no forward slash
    // anywhere in the result.
    EXPECT_EQ(*chosen, std::string(VONTA_BUILD_PROJECT_DIR) + "\\onnxruntime.dll");
    EXPECT_EQ(chosen->find('/'), std::string::npos) << *chosen;
}

// For each code, error_text must end in " (os error N)" with no blank, tab or line break just
// before it. The part before that suffix must also be the start of the system's own message.
TEST(Win32Errors, SystemMessageWithoutTrailingWhiteSpaceAndTheCode) {
    for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED}) {
        const std::string text = error_text(code);
        const std::string suffix = " (os error " + std::to_string(code) + ")";
        // This guarantees at least one character before the suffix, so the index read on the next
        // lines stays inside the string.
        ASSERT_GT(text.size(), suffix.size());
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
        const char before = text[text.size() - suffix.size() - 1];
        EXPECT_FALSE(before == ' ' || before == '\r' || before == '\n' || before == '\t') << text;
        // The system allocates the raw message itself because of FORMAT_MESSAGE_ALLOCATE_BUFFER,
        // which is why it is released with LocalFree.
        wchar_t* raw = nullptr;
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
        ASSERT_NE(raw, nullptr);
        std::string message = win32::from_wide(raw);
        ::LocalFree(raw);
        // rfind with position 0 is a starts-with test: error_text may only trim the system message
        // from its end.
        EXPECT_EQ(message.rfind(text.substr(0, text.size() - suffix.size()), 0), 0u) << message;
    }
}

// A shorter write must leave no tail of the longer content, and an empty write must leave zero
// bytes. Failures must carry error_text of the system's code: a missing folder gives
// ERROR_PATH_NOT_FOUND, and a folder as the target gives ERROR_ACCESS_DENIED.
TEST(Win32Files, WriteFileReplacesContentAndReportsTheSystemsError) {
    const std::string folder = temp_folder("write");
    const std::string file = join(folder, "out.wav");
    ASSERT_OK(write_file(file, "longer content"));
    ASSERT_OK(write_file(file, "short"));
    {
        // Closed before the next save: a reader that does not share deletion
        // keeps the file from being replaced.
        std::ifstream in(to_fs_path(file), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "short");
    }
    ASSERT_OK(write_file(file, ""));
    // A size of zero shows that the empty save truncated the file rather than leaving "short" in
    // place.
    EXPECT_EQ(std::filesystem::file_size(to_fs_path(file)), 0u);

    auto missing = write_file(join(folder, "no-such-folder\\out.wav"), "x");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), error_text(ERROR_PATH_NOT_FOUND));
    auto onto_folder = write_file(folder, "x");
    ASSERT_FALSE(onto_folder.ok());
    EXPECT_EQ(onto_folder.error(), error_text(ERROR_ACCESS_DENIED));
}

// The folder is emptied first because temp_folder reuses it across runs; after that, names() can
// be compared with an exact list.
TEST(Win32Files, AReplaceThatFailsLeavesTheOldFileAndNothingBesideIt) {
    const std::string folder = temp_folder("replace");
    for (const auto& entry : std::filesystem::directory_iterator(to_fs_path(folder)))
        std::filesystem::remove_all(entry.path());
    const std::string file = join(folder, "held.wav");
    ASSERT_OK(write_file(file, "old content"));
    auto names = [&] {
        std::vector<std::wstring> found;
        for (const auto& entry : std::filesystem::directory_iterator(to_fs_path(folder)))
            found.push_back(entry.path().filename().wstring());
        return found;
    };
    auto content = [&] {
        std::ifstream in(to_fs_path(file), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Another program reads the file and lets nobody delete or rename it.
    HANDLE held = ::CreateFileW(win32::to_wide(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(write_file(file, "new").ok());
    ::CloseHandle(held);
    EXPECT_EQ(content(), "old content");
    EXPECT_EQ(names(), std::vector<std::wstring>{L"held.wav"});
    // Once free, it is replaced, and keeps its attributes.
    ASSERT_TRUE(::SetFileAttributesW(win32::to_wide(file).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_OK(write_file(file, "new"));
    EXPECT_EQ(content(), "new");
    EXPECT_EQ(names(), std::vector<std::wstring>{L"held.wav"});
    EXPECT_NE(::GetFileAttributesW(win32::to_wide(file).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The names in a folder emptied for one test, and its files' contents.
class Win32Saves : public testing::Test {
protected:
    // Each test gets a folder named after itself, emptied of anything left by an earlier run, so
    // the tests can run at the same time without seeing each other's files.
    void SetUp() override {
        // A folder of each test's own: the tests run at the same time.
        folder_ = temp_folder(testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const auto& entry : std::filesystem::directory_iterator(to_fs_path(folder_)))
            std::filesystem::remove_all(entry.path());
    }
    std::string path(const std::string& name) const { return join(folder_, name); }
    // A set is returned so that the order of directory iteration does not matter. Names are
    // converted with from_wide so that they compare as UTF-8.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(to_fs_path(folder_)))
            found.insert(win32::from_wide(entry.path().filename().wstring()));
        return found;
    }
    // A missing file opens as a failed stream, so the result is empty rather than an error.
    std::string content(const std::string& name) const {
        std::ifstream in(to_fs_path(path(name)), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The folder path is set only in SetUp, so path, names and content are valid only after it has
    // run.
    std::string folder_;
};

// A read-only target must fail with ERROR_ACCESS_DENIED, the same error a plain write would give.
// The contents, the read-only mark and the folder listing must all stay as they were.
TEST_F(Win32Saves, AReadOnlyFileIsRefusedAsAWriteWouldBeAndKeptAsItWas) {
    ASSERT_OK(write_file(path("kept.wav"), "old"));
    const std::wstring kept = win32::to_wide(path("kept.wav"));
    ASSERT_TRUE(::SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    auto refused = write_file(path("kept.wav"), "new");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(content("kept.wav"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"kept.wav"});
    // The mark is cleared right after this check, so the file does not stay read-only into the
    // next run's SetUp.
    EXPECT_NE(::GetFileAttributesW(kept.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// From the names used here, write_file is expected to delete only files named ".vonta-save-"
// followed by exactly twelve hex digits, skipping any that another handle holds open.
// "0123456789abc" has thirteen characters, "folder000000" has non-hex letters, and the
// "aaaaaaaaaaaa" entry is a folder, so all three stay.
TEST_F(Win32Saves, ASaveDeletesWhatKilledSavesLeftButNotTheFileOfARunningOne) {
    // The names expected to survive the first save; the "ffffffffffff" and "000000000000" files
    // are left out because the save should delete them.
    const std::set<std::string> kept = {
        "take.wav",
        ".vonta-save-0123456789ab",   // held open below, as a running save holds its file
        ".vonta-save-0123456789abc",  // not a save's name: one digit too many
        ".vonta-save-folder000000",   // nor this
        ".vonta-save-aaaaaaaaaaaa",   // a folder
    };
    // Made directly: a save would already clear them away.
    for (const char* name : {"take.wav", ".vonta-save-0123456789ab", ".vonta-save-0123456789abc",
                             ".vonta-save-folder000000", ".vonta-save-ffffffffffff", ".vonta-save-000000000000"})
        std::ofstream(to_fs_path(path(name)), std::ios::binary) << "old";
    ::CreateDirectoryW(win32::to_wide(path(".vonta-save-aaaaaaaaaaaa")).c_str(), nullptr);
    // Share mode 0 refuses deletion to anyone else, just as a save that is still running holds its
    // file.
    HANDLE running = ::CreateFileW(win32::to_wide(path(".vonta-save-0123456789ab")).c_str(), GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);

    ASSERT_OK(write_file(path("take.wav"), "new"));
    EXPECT_EQ(names(), kept);
    EXPECT_EQ(content("take.wav"), "new");

    // Once that save ends without deleting its file, the next save does.
    ::CloseHandle(running);
    // With the handle closed, the next save is expected to remove the file that had been held.
    ASSERT_OK(write_file(path("take.wav"), "newer"));
    std::set<std::string> after = kept;
    after.erase(".vonta-save-0123456789ab");
    EXPECT_EQ(names(), after);
    EXPECT_EQ(content("take.wav"), "newer");
}

// A new file would take only one of the names, so the file is written into
// and every name sees the new bytes.
TEST_F(Win32Saves, AFileOfTwoNamesIsWrittenInPlace) {
    // The hard link gives one file two names. The save through "two.wav" must show "new" under
    // both names, with no tail left from the longer old content.
    ASSERT_OK(write_file(path("one.wav"), "old content, longer"));
    ASSERT_TRUE(
        ::CreateHardLinkW(win32::to_wide(path("two.wav")).c_str(), win32::to_wide(path("one.wav")).c_str(), nullptr));
    auto written = write_file(path("two.wav"), "new");
    ASSERT_OK(written);
    EXPECT_EQ(content("one.wav"), "new");
    EXPECT_EQ(content("two.wav"), "new");
    EXPECT_EQ(names(), (std::set<std::string>{"one.wav", "two.wav"}));
}

TEST_F(Win32Saves, APathWithANulIsRefusedAndNothingIsWritten) {
    ASSERT_OK(write_file(path("a.wav"), "old"));
    // The std::string(ptr, 5) constructor is needed because a plain literal would end at the
    // embedded NUL. Both a NUL after a valid path and a path of only a NUL must be refused.
    for (const std::string& bad : {path("a.wav") + std::string("\0.txt", 5), std::string(1, '\0')}) {
        auto refused = write_file(bad, "new");
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), kNulInPath);
    }
    EXPECT_EQ(content("a.wav"), "old");
    EXPECT_EQ(names(), std::set<std::string>{"a.wav"});
}

// set_env must update what get_env returns and also the C run time's copy that _wgetenv reads. An
// empty value must count as set, which differs from unset (nullopt).
TEST(Win32Environment, ValuesRoundTripAndTheRunTimesCopyStaysInStep) {
    const char* name = "VONTA_WIN32_TEST_VARIABLE";
    unset_env(name);
    EXPECT_EQ(get_env(name), std::nullopt);

    ASSERT_OK(set_env(name, "C:\\Program Files\\caf\xc3\xa9\\onnxruntime.dll"));
    EXPECT_EQ(get_env(name), "C:\\Program Files\\caf\xc3\xa9\\onnxruntime.dll");
    const wchar_t* crt = ::_wgetenv(L"VONTA_WIN32_TEST_VARIABLE");
    ASSERT_NE(crt, nullptr);
    EXPECT_EQ(std::wstring(crt), L"C:\\Program Files\\caf\u00e9\\onnxruntime.dll");

    ASSERT_OK(set_env(name, ""));
    EXPECT_EQ(get_env(name), std::string());

    unset_env(name);
    EXPECT_EQ(get_env(name), std::nullopt);
    // After unset_env, the run time's copy must be gone as well.
    EXPECT_EQ(::_wgetenv(L"VONTA_WIN32_TEST_VARIABLE"), nullptr);

    // A value that is no Unicode text is not handed on as if it were one.
    const wchar_t broken[] = {L'x', static_cast<wchar_t>(0xD800), 0};
    ::SetEnvironmentVariableW(L"VONTA_WIN32_TEST_VARIABLE", broken);
    EXPECT_EQ(get_env(name), std::nullopt);
    unset_env(name);

    // An empty name and a name containing '=' are both refused.
    EXPECT_FALSE(set_env("", "x").ok());
    EXPECT_FALSE(set_env("A=B", "x").ok());
}

// The mode is set only in this process, so the probe can see it only through inheritance. It is
// unset right after the run and before any assertion, so a failure cannot leave the mode set for
// later tests.
TEST(Win32Environment, ChildrenInheritTheEnvironment) {
    ASSERT_OK(set_env("VONTA_PROBE_MODE", "exit:7"));
    auto run = run_process(test::windows_path(VONTA_ARGS_PROBE), {});
    unset_env("VONTA_PROBE_MODE");
    ASSERT_OK(run);
    EXPECT_EQ(run->exit_status, 7);
    EXPECT_EQ(run->standard_error, "failing");
    EXPECT_EQ(run->standard_output, "");
}

// The probe interleaves 4096-byte writes to both streams. If one pipe were read to its end before
// the other, the child would block writing to the full pipe, and both processes would wait
// forever. Every byte of both streams must arrive.
TEST(Win32Process, BothPipesAreReadAtOnceSoAFloodNeverStalls) {
    ASSERT_OK(set_env("VONTA_PROBE_MODE", "flood:3000000"));
    auto run = run_process(test::windows_path(VONTA_ARGS_PROBE), {});
    unset_env("VONTA_PROBE_MODE");
    ASSERT_OK(run);
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->standard_output, std::string(3000000, 'o'));
    EXPECT_EQ(run->standard_error, std::string(3000000, 'e'));
}

// The probe writes 8000000 bytes to standard error against a limit of 4096. The run must still
// succeed with exit status 0 and the first 4096 bytes, so the rest is drained instead of stopping
// the child.
TEST(Win32Process, OnlyTheStartOfStandardErrorIsKeptAndTheRestIsReadToItsEnd) {
    ASSERT_OK(set_env("VONTA_PROBE_MODE", "stderr:8000000"));
    auto run = run_process(test::windows_path(VONTA_ARGS_PROBE), {}, OutputLimits{.standard_error = 4096});
    unset_env("VONTA_PROBE_MODE");
    ASSERT_OK(run);
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->standard_error, std::string(4096, 'f'));
}

TEST(Win32Process, AChildPastTheLimitOfStandardOutputIsStopped) {
    // 1 << 20 is 1048576. The output cases are exactly that many bytes, which passes whole;
    // 2097153 bytes, which fails; and an endless stream, which fails.
    constexpr std::size_t kLimit = 1 << 20;
    const std::string pid_file = join(temp_folder("endless"), "child.pid");
    const struct {
        std::string mode;
        bool fails;
    } cases[] = {
        {"stdout:1048576", false},
        {"stdout:2097153", true},
        {"endless:" + pid_file, true},  // stopped, not read to an end that never comes
    };
    for (const auto& c : cases) {
        ASSERT_OK(set_env("VONTA_PROBE_MODE", c.mode));
        auto run = run_process(test::windows_path(VONTA_ARGS_PROBE), {}, OutputLimits{.standard_output = kLimit});
        unset_env("VONTA_PROBE_MODE");
        if (!c.fails) {
            ASSERT_OK(run) << c.mode;
            EXPECT_EQ(run->standard_output.size(), kLimit) << c.mode;
            continue;
        }
        ASSERT_FALSE(run.ok()) << c.mode;
        EXPECT_EQ(run.error(), "standard output is longer than 1048576 bytes") << c.mode;
    }
    // The endless probe wrote its id before flooding. OpenProcess may find no process once the
    // child is gone, so only a handle that does open is checked, and it must already be signalled.
    std::ifstream in(to_fs_path(pid_file));
    DWORD child_id = 0;
    in >> child_id;
    ASSERT_NE(child_id, 0u);
    HANDLE child = ::OpenProcess(SYNCHRONIZE, FALSE, child_id);
    if (child != nullptr) {
        EXPECT_EQ(::WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the child still runs";
        ::CloseHandle(child);
    }
}

// With the null device as standard input, the probe's first read gives zero bytes, so it prints
// "0".
TEST(Win32Process, StandardInputIsTheNullDevice) {
    ASSERT_OK(set_env("VONTA_PROBE_MODE", "stdin"));
    auto run = run_process(test::windows_path(VONTA_ARGS_PROBE), {});
    unset_env("VONTA_PROBE_MODE");
    ASSERT_OK(run);
    EXPECT_EQ(run->standard_output, "0");
}

// A program that cannot start must fail with the system's file-not-found text.
TEST(Win32Process, AProgramThatCannotStartFailsWithTheSystemsDescription) {
    const std::string missing = join(temp_folder("process"), "missing.exe");
    auto run = run_process(missing, {"x"});
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), error_text(ERROR_FILE_NOT_FOUND));
}

TEST(Win32Process, AChildStillRunningEndsWithTheProgramThatStartedIt) {
    // The keeper starts the probe, which sleeps, through run_process; the
    // keeper itself is started here outside any job, as the desktop program
    // is, and then ended the hard way, as a crash would end it.
    const std::string pid_file = join(temp_folder("orphan"), "child.pid");
    ::DeleteFileW(win32::to_wide(pid_file).c_str());
    // The mode is set before CreateProcessW so the keeper inherits it and hands it on to the probe
    // through run_process.
    ASSERT_OK(set_env("VONTA_PROBE_MODE", "sleep:" + pid_file));
    // The command line is built by hand with each path in quotes, so blanks in the test folders
    // cannot split it.
    std::wstring line = L"\"" + win32::to_wide(test::windows_path(VONTA_PROCESS_KEEPER)) + L"\" \"" +
                        win32::to_wide(test::windows_path(VONTA_ARGS_PROBE)) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION keeper{};
    const BOOL started =
        ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &keeper);
    unset_env("VONTA_PROBE_MODE");
    ASSERT_TRUE(started) << error_text(static_cast<int>(::GetLastError()));
    ::CloseHandle(keeper.hThread);

    DWORD child_id = 0;
    // The pid file is polled up to 600 times at 50 ms each, about 30 seconds.
    for (int i = 0; i < 600 && child_id == 0; ++i) {
        std::ifstream in(to_fs_path(pid_file));
        std::string text;
        // getline sets eof when it reaches the end without finding the line feed. Requiring !eof
        // therefore skips a file whose digits are written but whose line feed is not yet there.
        if (std::getline(in, text) && !in.eof()) child_id = static_cast<DWORD>(std::stoul(text));
        if (child_id == 0) ::Sleep(50);
    }
    ASSERT_NE(child_id, 0u) << "the probe never started";
    // SYNCHRONIZE is needed for the waits, and PROCESS_TERMINATE for the clean-up if the probe
    // outlives the keeper.
    HANDLE child = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, child_id);
    ASSERT_NE(child, nullptr) << error_text(static_cast<int>(::GetLastError()));
    // A zero timeout that returns WAIT_TIMEOUT shows the probe is still in its two-minute sleep
    // before the keeper is ended.
    EXPECT_EQ(::WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    ::TerminateProcess(keeper.hProcess, 9);
    ::WaitForSingleObject(keeper.hProcess, INFINITE);
    ::CloseHandle(keeper.hProcess);
    // The probe gets up to 15 seconds to end after its keeper has been killed. If it outlives
    // that, it is ended here, so it does not linger for the rest of its sleep.
    const DWORD waited = ::WaitForSingleObject(child, 15000);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the probe outlived the program that started it";
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(child, 1);
    ::CloseHandle(child);
}

TEST(Win32Process, FindProgramSearchesTheProgramsFolderFirstAndNeverTheCurrentOne) {
    // The test program's own folder holds the probe: found by bare name, with
    // ".exe" appended, ahead of the system folders and PATH.
    auto found = find_program("vonta_args_probe");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, join(parent_folder(*executable_path()), "vonta_args_probe.exe"));

    // A program that lies only in the current folder is not found.
    const std::string folder = temp_folder("cwd");
    const std::string copy = join(folder, "vonta-cwd-only.exe");
    ASSERT_TRUE(
        ::CopyFileW(win32::to_wide(test::windows_path(VONTA_ARGS_PROBE)).c_str(), win32::to_wide(copy).c_str(), FALSE));
    wchar_t previous[MAX_PATH + 1];
    ::GetCurrentDirectoryW(MAX_PATH + 1, previous);
    // The current folder is put back before the expectation is checked, so later tests do not run
    // in the temp folder.
    ASSERT_TRUE(::SetCurrentDirectoryW(win32::to_wide(folder).c_str()));
    const auto in_cwd = find_program("vonta-cwd-only");
    ::SetCurrentDirectoryW(previous);
    EXPECT_EQ(in_cwd, std::nullopt);

    // PATH is searched after the fixed folders; an extension given is kept.
    const auto old_path = get_env("PATH");
    // PATH holds a missing folder, an empty entry and a quoted entry. The program must still be
    // found in the quoted entry, with its given ".exe" kept.
    ASSERT_OK(set_env("PATH", "C:\\no-such-folder;;\"" + folder + "\""));
    const auto on_path = find_program("vonta-cwd-only.exe");
    set_env("PATH", old_path.value_or("")).ok();
    EXPECT_EQ(on_path, copy);

    // Something from the system folder, ahead of PATH.
    wchar_t system[MAX_PATH + 1];
    // GetSystemDirectoryW returns the length without the terminating NUL, so the string is exactly
    // the folder.
    const UINT n = ::GetSystemDirectoryW(system, MAX_PATH + 1);
    EXPECT_EQ(find_program("cmd"), join(win32::from_wide(std::wstring(system, n)), "cmd.exe"));
    EXPECT_EQ(find_program("vonta-no-such-program"), std::nullopt);
}

TEST(Win32Process, ExecutablePathNamesThisProgram) {
    // The path must exist, end in ".exe" and use back slashes.
    auto exe = executable_path();
    ASSERT_TRUE(exe.has_value());
    EXPECT_TRUE(path_exists(*exe));
    EXPECT_EQ(exe->substr(exe->size() - 4), ".exe");
    EXPECT_NE(exe->find('\\'), std::string::npos);
}

TEST(Win32Libraries, LoadsBySystemSearchAndReportsAMissingLibrary) {
    // kernel32.dll is found by the system search. symbol must return null for a name that is not
    // exported, instead of failing.
    auto kernel = DynamicLibrary::open("kernel32.dll");
    ASSERT_OK(kernel);
    EXPECT_NE(kernel->symbol("GetTickCount"), nullptr);
    EXPECT_EQ(kernel->symbol("NoSuchExport"), nullptr);

    const std::string missing = join(temp_folder("lib"), "onnxruntime.dll");
    // The error for a missing library must begin with its path and ": ", and must contain the
    // system code in the form " (os error ".
    auto absent = DynamicLibrary::open(missing);
    ASSERT_FALSE(absent.ok());
    EXPECT_EQ(absent.error().rfind(missing + ": ", 0), 0u) << absent.error();
    EXPECT_NE(absent.error().find(" (os error "), std::string::npos);
}

// Recursion that needs far more than the 2 MiB main-thread default.
int deep(int depth) {
    // Each level keeps a 4096-byte volatile frame, so the compiler cannot drop it. Adding frame[0]
    // after the call returns keeps the recursion from becoming a tail call. 1500 levels need at
    // least 6144000 bytes.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return frame[0];
    return deep(depth - 1) + frame[0];
}

TEST(Win32Threads, ALoweredThreadRunsBelowNormalAndNoOtherChanges) {
    const int before = ::GetThreadPriority(::GetCurrentThread());
    int lowered = 0;
    // lower_thread_priority is called on a new thread, which is joined before its result is read.
    // The main thread's priority must stay as it was, so the call affects only the calling thread.
    std::thread([&] {
        lower_thread_priority();
        lowered = ::GetThreadPriority(::GetCurrentThread());
    }).join();
    EXPECT_EQ(lowered, THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(::GetThreadPriority(::GetCurrentThread()), before);
}

TEST(Win32Threads, TheThreadGetsTheStackItAskedFor) {
    bool ran = false;
    // The requested 8 MiB (8u << 20) covers the roughly 6 MiB of frames. ran must be true as soon
    // as the call returns, so the callable has finished by then.
    auto r = run_thread_with_stack(8u << 20, [&] {
        deep(1500);  // about 6 MiB of frames
        ran = true;
    });
    ASSERT_OK(r);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vonta::platform
