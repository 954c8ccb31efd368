/*
 * Checks the platform layer through its public functions: joining paths and finding parents, error
 * text built from the system description plus "(os error N)", finding programs along PATH, running
 * children with captured output and limits, thread priority and stack size, and environment
 * variables. The ProgramFolders fixture gives each test a fresh folder under /tmp and puts PATH
 * back afterwards. It also removes scripts placed beside the test executable, so that changes made
 * by one test do not reach later ones. The process tests read /proc to confirm that children are
 * reaped, or die with the program that started them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/result_assert.h"

namespace vonta::platform {
namespace {

namespace fs = std::filesystem;

// A slash is added only when the folder is non-empty and doesn't already end in one. Doubled
// slashes, "." and ".." stay as written, and an empty name still gets the separator: "a" + ""
// gives "a/".
TEST(Paths, JoinPutsOneSeparator) {
    struct Case {
        std::string folder, name, expected;
    };
    const std::vector<Case> cases = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"},           {"", "b", "b"}, {"/", "b", "/b"}, {"a//", "b", "a//b"},
        {"a", "", "a/"},   {"a/./", "../b", "a/./../b"},
    };
    for (const auto& c : cases) EXPECT_EQ(join(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

// The cut falls at the last slash. A file at the root keeps "/" as its parent, and a bare name
// gets an empty parent rather than ".".
TEST(Paths, ParentFolder) {
    EXPECT_EQ(parent_folder("/usr/bin/x"), "/usr/bin");
    EXPECT_EQ(parent_folder("/x"), "/");
    EXPECT_EQ(parent_folder("x"), "");
}

// The expected text is the C library's description of the errno value, followed by that value in
// parentheses.
TEST(Errors, TextCarriesTheSystemDescriptionAndCode) {
    EXPECT_EQ(error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(error_text(EACCES), "Permission denied (os error 13)");
}

TEST(Paths, ExistenceFollowsTheFileSystem) {
    EXPECT_TRUE(path_exists("/"));
    EXPECT_TRUE(path_exists("/dev/null"));
    EXPECT_FALSE(path_exists("/no/such/vonta/path"));
    // An empty path counts as missing.
    EXPECT_FALSE(path_exists(""));
}

// Only the file name is compared, so the build folder may be anywhere.
TEST(Paths, ExecutablePathIsThisProgram) {
    auto exe = executable_path();
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(fs::path(*exe).filename(), "platform_platform");
}

// A temporary folder for programs, removed at the end of the test.
class ProgramFolders : public testing::Test {
protected:
    // mkdtemp rewrites the X's in place, so afterwards pattern holds the created folder's name.
    // PATH is saved so that TearDown can restore it after tests that overwrite it.
    void SetUp() override {
        char pattern[] = "/tmp/vonta-platform-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        saved_path_ = get_env("PATH");
    }
    void TearDown() override {
        if (saved_path_) (void)set_env("PATH", *saved_path_);
        // Scripts written beside the test executable lie outside root_, so they are recorded in
        // beside_exe_ and removed one by one.
        for (const auto& file : beside_exe_) fs::remove(file);
        fs::remove_all(root_);
    }
    std::string folder(const std::string& name) {
        const auto path = join(root_, name);
        fs::create_directories(path);
        return path;
    }
    // The executable flag selects mode 0755 or 0644, so a test can make a file that exists but
    // cannot be run.
    static void write_script(const std::string& path, const std::string& body, bool executable = true) {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    }

    std::string root_;
    std::optional<std::string> saved_path_;
    std::vector<std::string> beside_exe_;
};

TEST_F(ProgramFolders, FindProgramTakesTheFirstPathFolderThatHoldsAnExecutable) {
    const auto a = folder("a"), b = folder("b"), c = folder("c"), d = folder("d");
    write_script(join(a, "vonta-probe"), "true", /*executable=*/false);  // not runnable: skipped
    fs::create_directories(join(b, "vonta-probe"));                      // a folder: skipped
    write_script(join(c, "vonta-probe"), "true");
    write_script(join(d, "vonta-probe"), "true");
    // "a::b:c:d" also holds an empty entry. a's file cannot be run and b's entry is a folder, so c
    // gives the first hit and d is never reached.
    ASSERT_OK(set_env("PATH", a + "::" + b + ":" + c + ":" + d));
    EXPECT_EQ(find_program("vonta-probe"), join(c, "vonta-probe"));
    EXPECT_EQ(find_program("vonta-no-such-program"), std::nullopt);
}

TEST_F(ProgramFolders, FindProgramPrefersTheRunningProgramsFolderAndSkipsTheWorkingFolder) {
    const auto on_path = folder("on_path");
    // Adding the process id keeps the name unique, so a stray file from another run can't be found
    // instead.
    const std::string name = "vonta-probe-" + std::to_string(::getpid());
    write_script(join(on_path, name), "true");
    ASSERT_OK(set_env("PATH", on_path));
    EXPECT_EQ(find_program(name), join(on_path, name));

    const auto beside = join(parent_folder(*executable_path()), name);
    beside_exe_.push_back(beside);
    // With a runnable copy beside the test executable, that copy wins over the PATH entry found
    // just before.
    write_script(beside, "true");
    EXPECT_EQ(find_program(name), beside);

    // The working folder is never searched, even through an empty PATH entry.
    const auto cwd_only = "vonta-cwd-probe-" + std::to_string(::getpid());
    const auto work = folder("work");
    write_script(join(work, cwd_only), "true");
    const auto old_cwd = fs::current_path();
    fs::current_path(work);
    ASSERT_OK(set_env("PATH", ":" + on_path + ":"));
    // EXPECT, not ASSERT, so that the next line always restores the working folder even when the
    // check fails.
    EXPECT_EQ(find_program(cwd_only), std::nullopt);
    fs::current_path(old_cwd);
}

TEST_F(ProgramFolders, RunProcessReadsBothPipesAtOnce) {
    // Megabytes on standard error before a line on standard output: a reader
    // that drained one pipe first would leave the child stalled on the other.
    const auto script = join(folder("bin"), "noisy");
    // 5,000,000 'e' bytes to standard error, then "out", then 3,000,000 zero bytes, 8,000,000 in
    // all. The first byte that isn't 'e' sits at index 5,000,000, where the zeros begin.
    write_script(script, "head -c 5000000 /dev/zero | tr '\\0' e >&2\necho out\nhead -c 3000000 /dev/zero >&2");
    auto run = run_process(script, {});
    ASSERT_OK(run);
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->standard_output, "out\n");
    ASSERT_EQ(run->standard_error.size(), 8000000u);
    EXPECT_EQ(run->standard_error.find_first_not_of('e'), 5000000u);
}

TEST_F(ProgramFolders, RunProcessHoldsOnlyTheStartOfStandardErrorAndReadsItToTheEnd) {
    // Far more than the limit and than a pipe holds, then a line on standard
    // output: the rest of the flood is read and dropped, so the child runs on.
    const auto script = join(folder("bin"), "noisy");
    write_script(script, "printf 'start' >&2\nhead -c 20000000 /dev/zero | tr '\\0' e >&2\necho out\nexit 3");
    // With a 4096-byte limit, "start" fills 5 bytes and 4091 'e' bytes fill the rest. Exit status
    // 3 shows the child ran to its end instead of being stopped.
    auto run = run_process(script, {}, OutputLimits{.standard_error = 4096});
    ASSERT_OK(run);
    EXPECT_EQ(run->exit_status, 3);
    EXPECT_EQ(run->standard_output, "out\n");
    EXPECT_EQ(run->standard_error, "start" + std::string(4091, 'e'));
}

TEST_F(ProgramFolders, RunProcessPassesArgumentsUnchangedWithoutAShell) {
    // printf reuses its format for each argument. Each argument arrives as one word: not split on
    // blanks, quotes kept, $HOME and * not expanded, "-n" not taken as an option, and the empty
    // argument still printed as "[]".
    auto run = run_process("/usr/bin/printf", {"[%s]\\n", "a b", "\"q\" 'x'", "$HOME", "*", "-n", ""});
    ASSERT_OK(run);
    EXPECT_EQ(run->standard_output, "[a b]\n[\"q\" 'x']\n[$HOME]\n[*]\n[-n]\n[]\n");
}

TEST_F(ProgramFolders, RunProcessGivesTheNullDeviceAsStandardInput) {
    // cat reads standard input. Given the null device, it sees end of file at once, prints nothing
    // and exits 0.
    auto run = run_process("/bin/cat", {});
    ASSERT_OK(run);
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->standard_output, "");
}

// A signal death gives exit_status 128 plus the signal number, with signal set: 137 for signal 9
// and 139 for signal 11. "exit 139" gives 139 with signal 0. Output written before a kill is still
// captured.
TEST_F(ProgramFolders, RunProcessReportsTheExitStatus) {
    struct Case {
        std::string body;
        int status;
        int signal;
        std::string err;
    };
    // A signal death is told apart from an exit, also from "exit 139".
    const std::vector<Case> cases = {
        {"exit 0", 0, 0, ""},           {"echo bad >&2; exit 1", 1, 0, "bad\n"},
        {"exit 255", 255, 0, ""},       {"exit 139", 139, 0, ""},
        {"kill -9 $$", 128 + 9, 9, ""}, {"echo core >&2; kill -SEGV $$", 128 + 11, 11, "core\n"},
    };
    const auto bin = folder("bin");
    for (const auto& c : cases) {
        const auto script = join(bin, "status");
        write_script(script, c.body);
        auto run = run_process(script, {});
        ASSERT_OK(run);
        EXPECT_EQ(run->exit_status, c.status) << c.body;
        EXPECT_EQ(run->signal, c.signal) << c.body;
        EXPECT_EQ(run->standard_error, c.err) << c.body;
    }
}

TEST_F(ProgramFolders, RunProcessFailsWithTheSystemsDescription) {
    auto missing = run_process(join(root_, "no-such-program"), {});
    // A missing program and a script without execute permission fail at start, with the same text
    // as error_text(ENOENT) and error_text(EACCES), and never produce an exit status.
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    const auto not_runnable = join(root_, "plain");
    write_script(not_runnable, "true", /*executable=*/false);
    auto refused = run_process(not_runnable, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
}

TEST_F(ProgramFolders, RunProcessRefusesANulCharacterInsteadOfCuttingTheArgument) {
    const auto script = join(folder("bin"), "never");
    const auto marker = join(root_, "started");
    write_script(script, "touch '" + marker + "'");
    using namespace std::string_literals;
    // The NUL sits inside an argument, in a later argument, or in the program path. The s suffix
    // keeps the bytes after it in each string. The marker file would appear if any case started
    // the script.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {script, {"before\0after words."s}},
        {script, {"fine", "\0"s}},
        {script + "\0ignored"s, {}},
    };
    for (const auto& [program, args] : cases) {
        auto run = run_process(program, args);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error(), "nul byte found in provided data");
    }
    EXPECT_FALSE(fs::exists(marker)) << "the child was started";
}

// The state letter and the parent of a process, from /proc; {0, 0} once it
// is gone.
std::pair<char, pid_t> process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // An unreadable stat file means the process entry is gone, even as a zombie.
    if (!std::getline(stat, line)) return {0, 0};
    // The name in parentheses may hold blanks; the fields after it do not.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return {state, parent};
}

bool ended(pid_t pid) {
    const char state = process_state(pid).first;
    // A zombie ('Z') or dead ('X') process has ended even though /proc still lists it.
    return state == 0 || state == 'Z' || state == 'X';
}

TEST_F(ProgramFolders, RunProcessStopsAChildPastTheLimitOfStandardOutput) {
    // 1 MiB: exactly 1048576 bytes is accepted with the whole output kept, while 1048577 is
    // refused.
    constexpr std::size_t kLimit = 1 << 20;
    const auto pid_file = join(root_, "child.pid");
    struct Case {
        const char* name;
        std::string flood;  // the child's last command, after it wrote its pid
        bool fails;
    };
    // An endless writer must be stopped, not read to its end, also one that
    // a closed pipe does not stop.
    const std::vector<Case> cases = {
        {"at_the_limit", "exec head -c 1048576 /dev/zero", false},
        {"one_byte_past", "exec head -c 1048577 /dev/zero", true},
        {"a_mebibyte_past_then_an_error", "head -c 2097152 /dev/zero; echo bad >&2; exit 1", true},
        {"without_end", "exec cat /dev/zero", true},
        {"without_end_past_a_closed_pipe", "trap '' PIPE\nwhile :; do head -c 65536 /dev/zero; done 2>/dev/null", true},
    };
    for (const auto& c : cases) {
        const auto script = join(folder("bin"), "flood");
        // The script writes its own pid first, and exec keeps that pid for the flood command, so
        // the recorded pid belongs to the writer itself.
        write_script(script, "echo $$ > '" + pid_file + "'\n" + c.flood);
        auto run = run_process(script, {}, OutputLimits{.standard_output = kLimit});
        pid_t child = 0;
        std::ifstream(pid_file) >> child;
        ASSERT_GT(child, 0) << c.name;
        // Killed and reaped: no zombie is left behind.
        EXPECT_EQ(process_state(child).first, 0) << c.name;
        if (!c.fails) {
            ASSERT_OK(run) << c.name;
            EXPECT_EQ(run->standard_output.size(), kLimit) << c.name;
            continue;
        }
        ASSERT_FALSE(run) << c.name;
        EXPECT_EQ(run.error(), "standard output is longer than 1048576 bytes") << c.name;
    }
}

TEST_F(ProgramFolders, AChildStillRunningEndsWithTheProgramThatStartedIt) {
    // The program is a copy of this test made by fork, which starts a child
    // that sleeps and is then killed, as a crash or the end of the desktop
    // program would end it in the middle of a generation.
    const auto pid_file = join(root_, "child.pid");
    const auto script = join(folder("bin"), "sleeper");
    write_script(script,
                 "echo $$ > '" + pid_file + ".part'\nmv '" + pid_file + ".part' '" + pid_file + "'\nexec sleep 120");
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        (void)run_process(script, {});
        ::_exit(0);
    }
    pid_t child = 0;
    // Polls at most 600 times at 50 ms each, about 30 seconds, before giving up.
    for (int i = 0; i < 600 && child == 0; ++i) {
        std::ifstream(pid_file) >> child;
        if (child == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(child, 0) << "the child never started";
    // The sleeper's parent must be the forked copy, the process that called run_process.
    EXPECT_EQ(process_state(child).second, program);
    EXPECT_FALSE(ended(child));
    ::kill(program, SIGKILL);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);
    bool gone = false;
    // Waits at most 200 times 50 ms, about 10 seconds. A surviving sleeper is killed afterwards so
    // that it does not outlast the test.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ended(child);
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(gone) << "the child " << child << " outlived its program";
    if (!gone) ::kill(child, SIGKILL);
}

TEST(Threads, ALoweredThreadAndTheProgramsItStartsGiveWayToTheOthers) {
    const auto nice_of = [](pid_t thread) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread)); };
    const int before = nice_of(::gettid());
    int lowered = 0;
    std::string child;
    std::thread([&] {
        lower_thread_priority();
        lowered = nice_of(::gettid());
        auto run = run_process("/usr/bin/nice", {});
        child = run ? run->standard_output : run.error();
    }).join();
    // The nice value rises by 10, capped at 19: a start of 0 gives 10, and a start of 15 gives 19.
    // /usr/bin/nice with no arguments prints its own nice value, which shows the child inherits
    // the lowered one.
    EXPECT_EQ(lowered, std::min(before + 10, 19));
    EXPECT_EQ(child, std::to_string(lowered) + "\n");
    EXPECT_EQ(nice_of(::gettid()), before) << "only the calling thread gives way";
}

TEST(Threads, RunThreadWithStackRunsTheBodyOnItsOwnStack) {
    bool ran = false;
    // Asks for an 8 MiB stack. big is volatile, so the writes at both ends stay in and touch the
    // whole 4 MiB.
    auto r = run_thread_with_stack(8u << 20, [&] {
        // A 4 MiB array would overflow a small default stack.
        volatile char big[4u << 20];
        big[0] = 1;
        big[sizeof big - 1] = 1;
        ran = big[0] == 1;
    });
    ASSERT_OK(r);
    EXPECT_TRUE(ran);
}

TEST(Environment, SetGetUnset) {
    // An empty value still counts as set, unlike the nullopt that comes back after unset_env.
    ASSERT_OK(set_env("VONTA_TEST_VARIABLE", ""));
    EXPECT_EQ(get_env("VONTA_TEST_VARIABLE"), std::string());
    ASSERT_OK(set_env("VONTA_TEST_VARIABLE", "x y"));
    EXPECT_EQ(get_env("VONTA_TEST_VARIABLE"), "x y");
    unset_env("VONTA_TEST_VARIABLE");
    EXPECT_EQ(get_env("VONTA_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace vonta::platform
