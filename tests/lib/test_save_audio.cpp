// save_audio through vonta-invoke: the decoder's leniencies as they reach a
// file, the write errors, and round trips of every short length.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <random>
#include <set>

#include "harness.h"
#include "lib/base64.h"

namespace {

using nlohmann::json;
using namespace vonta::test;

class SaveAudio : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vonta-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static json save(const std::string& base64, const std::string& output) {
        return call("save_audio", {{"audioBase64", base64}, {"outputPath", output}});
    }
    // The names in the test's folder, to see that nothing was left beside a target.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
        return found;
    }
    static std::string pattern(std::size_t n, unsigned seed) {
        std::mt19937 gen(seed);
        std::string bytes(n, '\0');
        for (auto& b : bytes) b = static_cast<char>(gen());
        return bytes;
    }
    static std::string encode(const std::string& bytes) {
        return vonta::lib::base64_encode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    std::string dir_;
};

// Starts vonta-invoke with a file-size limit, so that a write past it fails
// with EFBIG; SIGXFSZ is ignored (the child inherits both) so the program
// lives on to answer. The test process gets its own settings back at once.
std::unique_ptr<HarnessSession> session_with_file_size_limit(rlim_t bytes) {
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    limit.rlim_cur = bytes;
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto session = std::make_unique<HarnessSession>(built_harness(), "");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);
    return session;
}

TEST_F(SaveAudio, WritesEveryLengthItWasGiven) {
    std::mt19937 gen(5);
    std::vector<json> calls;
    std::vector<std::string> contents;
    for (std::size_t n = 0; n <= 300; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
        contents.emplace_back(bytes.begin(), bytes.end());
        calls.push_back(save(vonta::lib::base64_encode(bytes), path(std::to_string(n) + ".wav")));
    }
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), calls.size());
    for (std::size_t n = 0; n <= 300; ++n) {
        ASSERT_EQ(run.lines[n], R"({"ok":null})") << n;
        ASSERT_EQ(read_file(path(std::to_string(n) + ".wav")), contents[n]) << n;
    }
}

TEST_F(SaveAudio, TheDecodersOddCasesReachTheFileAsDecoded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"QUJD", "ABC"},   {"QQ==QQ==", "AA"}, {"Q=Q=", "\x40\x04"}, {"Q U\nJ\u00a0D", "ABC"},
        {"QUJDRA", "ABC"}, {"QUJD*", "ABC"},   {"***", ""},          {"", ""},
    };
    std::vector<json> calls;
    for (std::size_t i = 0; i < cases.size(); ++i)
        calls.push_back(save(cases[i].first, path("odd" + std::to_string(i))));
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(run.answers[i], ok(nullptr)) << cases[i].first;
        EXPECT_EQ(read_file(path("odd" + std::to_string(i))), cases[i].second) << cases[i].first;
    }
}

TEST_F(SaveAudio, ABadCharacterLeavesTheTargetAlone) {
    write_text(path("kept.wav"), "old content");
    auto run = run_harness(built_harness(), "",
                           {
                               save("QUJ*", path("kept.wav")),
                               save("QUJDQU-D", path("never.wav")),
                               save("QU\u00e9=", path("never.wav")),
                           });
    EXPECT_EQ(json(run.answers),
              json({err("Invalid base64 char: *"), err("Invalid base64 char: -"), err("Invalid base64 char: \u00e9")}));
    EXPECT_EQ(read_file(path("kept.wav")), "old content");
    EXPECT_FALSE(fs::exists(path("never.wav")));
}

TEST_F(SaveAudio, AWriteThatFailsHalfWayLeavesTheOldFileAsItWasAndNothingBesideIt) {
    const std::string old_bytes = pattern(60000, 1);
    write_text(path("kept.wav"), old_bytes);
    const auto before = names();
    auto session = session_with_file_size_limit(100 * 1024);
    const std::string too_long = encode(pattern(200 * 1024, 2));
    const json too_large = err("Failed to write file: File too large (os error 27)");
    // An existing target and a new one: neither may be cut off or left behind.
    EXPECT_EQ(session->send(save(too_long, path("kept.wav"))), too_large);
    EXPECT_EQ(session->send(save(too_long, path("new.wav"))), too_large);
    EXPECT_EQ(read_file(path("kept.wav")), old_bytes);
    EXPECT_EQ(names(), before);
    // The same process then saves what fits, replacing the file exactly.
    const std::string fits = pattern(50000, 3);
    EXPECT_EQ(session->send(save(encode(fits), path("kept.wav"))), ok(nullptr));
    EXPECT_EQ(read_file(path("kept.wav")), fits);
    EXPECT_EQ(names(), before);
    EXPECT_EQ(session->finish(), 0);
}

TEST_F(SaveAudio, AReplacedFileKeepsItsPermissionBitsAndANewOneGetsTheDefault) {
    write_text(path("private.wav"), "old");
    write_text(path("shared.wav"), "old");
    ASSERT_EQ(::chmod(path("private.wav").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(path("shared.wav").c_str(), 0754), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path("shared.wav").c_str(), 4321, 4322), 0);
    }
    const mode_t umask_now = ::umask(0);
    ::umask(umask_now);
    auto run = run_harness(
        built_harness(), "",
        {save("QUJD", path("private.wav")), save("QUJD", path("shared.wav")), save("QUJD", path("fresh.wav"))});
    EXPECT_EQ(json(run.answers), json({ok(nullptr), ok(nullptr), ok(nullptr)}));
    auto stat_of = [&](const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::stat(path(name).c_str(), &st), 0) << name;
        return st;
    };
    EXPECT_EQ(stat_of("private.wav").st_mode & 07777, 0600u);
    EXPECT_EQ(stat_of("shared.wav").st_mode & 07777, 0754u);
    EXPECT_EQ(stat_of("fresh.wav").st_mode & 07777, 0666u & ~umask_now);
    if (root) {
        EXPECT_EQ(stat_of("shared.wav").st_uid, 4321u);
        EXPECT_EQ(stat_of("shared.wav").st_gid, 4322u);
    }
    for (const char* name : {"private.wav", "shared.wav", "fresh.wav"}) {
        EXPECT_EQ(read_file(path(name)), "ABC") << name;
    }
}

// Permission bits do not stop root, so the saver is the unprivileged user
// "nobody", through setpriv (util-linux), saving into a folder of its own.
// Run by another user, the saver is that user, and the file of someone else
// cannot be made.
TEST_F(SaveAudio, AFileThatTheSaverMayNotWriteIsRefusedAndKeptAsItWas) {
    const bool root = ::geteuid() == 0;
    const passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
    if (root && (nobody == nullptr || !fs::exists("/usr/bin/setpriv")))
        GTEST_SKIP() << "running as root without the user nobody or setpriv: no unprivileged saver";
    const uid_t saver_uid = root ? nobody->pw_uid : ::geteuid();
    const gid_t saver_gid = root ? nobody->pw_gid : ::getegid();
    const std::string folder = path("saver");
    fs::create_directories(folder);
    // The saver may enter the test's folder and write in its own.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), saver_uid, saver_gid), 0);
    std::string program = built_harness();
    if (root) {
        program = install_harness(path("bin"));
        write_text(path("bin/as-saver"), "#!/bin/sh\nexec /usr/bin/setpriv --reuid=" + std::to_string(saver_uid) +
                                             " --regid=" + std::to_string(saver_gid) + " --clear-groups " + program +
                                             "\n");
        ASSERT_EQ(::chmod(path("bin/as-saver").c_str(), 0755), 0);
        program = path("bin/as-saver");
    }
    struct Case {
        std::string name;
        mode_t mode;
        bool saver_owns, refused;
    };
    std::vector<Case> cases = {
        {"read-only.wav", 0444, true, true},  // protected by its owner, the saver
        {"own.wav", 0644, true, false},       // the saver's own, which it may write
    };
    if (root)
        cases.push_back({"others.wav", 0644, false, true});  // another user's, readable by all
    else
        std::cout << "[ skipped  ] another user's file: only root can make one\n";
    std::vector<json> calls;
    for (const auto& c : cases) {
        const std::string file = folder + "/" + c.name;
        write_text(file, "old " + c.name);
        if (c.saver_owns) {
            ASSERT_EQ(::chown(file.c_str(), saver_uid, saver_gid), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        calls.push_back(save("QUJD", file));
    }
    auto run = run_harness(program, "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    std::set<std::string> expected_names;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string file = folder + "/" + c.name;
        expected_names.insert(c.name);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(st.st_uid, c.saver_owns ? saver_uid : ::geteuid()) << c.name;
        if (c.refused) {
            EXPECT_EQ(run.answers[i], err("Failed to write file: Permission denied (os error 13)")) << c.name;
            EXPECT_EQ(read_file(file), "old " + c.name);
        } else {
            EXPECT_EQ(run.answers[i], ok(nullptr)) << c.name;
            EXPECT_EQ(read_file(file), "ABC");
        }
    }
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
    EXPECT_EQ(found, expected_names);
}

TEST_F(SaveAudio, ASymbolicLinkIsFollowedToTheFileItNames) {
    write_text(path("real/target.wav"), "old");
    fs::create_directories(path("links"));
    fs::create_symlink(path("real/target.wav"), path("links/absolute.wav"));
    fs::create_symlink("../real/target.wav", path("links/relative.wav"));
    fs::create_symlink("relative.wav", path("links/chained.wav"));
    fs::create_symlink("../real/not-yet.wav", path("links/dangling.wav"));
    fs::create_symlink("loop.wav", path("links/loop.wav"));
    auto run = run_harness(built_harness(), "",
                           {save("QQ==", path("links/absolute.wav")), save("QUI=", path("links/relative.wav")),
                            save("QUJD", path("links/chained.wav")), save("QUJD", path("links/dangling.wav")),
                            save("QUJD", path("links/loop.wav"))});
    EXPECT_EQ(json(run.answers), json({ok(nullptr), ok(nullptr), ok(nullptr), ok(nullptr),
                                       err("Failed to write file: Too many levels of symbolic links (os error 40)")}));
    EXPECT_EQ(read_file(path("real/target.wav")), "ABC");
    EXPECT_EQ(read_file(path("real/not-yet.wav")), "ABC");
    for (const char* link : {"absolute.wav", "relative.wav", "chained.wav", "dangling.wav"}) {
        EXPECT_TRUE(fs::is_symlink(path(std::string("links/") + link))) << link;
    }
    std::set<std::string> real;
    for (const auto& entry : fs::directory_iterator(path("real"))) real.insert(entry.path().filename().string());
    EXPECT_EQ(real, (std::set<std::string>{"target.wav", "not-yet.wav"}));
}

TEST_F(SaveAudio, AnExistingFileIsReplacedAndARelativePathFollowsTheWorkingFolder) {
    write_text(path("long.wav"), std::string(1000, 'x'));
    fs::create_directories(path("work"));
    auto run = run_harness(built_harness(), path("work"),
                           {
                               save("QQ==", path("long.wav")),
                               save("QUI=", "relative.wav"),
                           });
    EXPECT_EQ(json(run.answers), json({ok(nullptr), ok(nullptr)}));
    EXPECT_EQ(read_file(path("long.wav")), "A");
    EXPECT_EQ(read_file(path("work/relative.wav")), "AB");
}

TEST_F(SaveAudio, WriteFailuresCarryTheSystemsText) {
    fs::create_directories(path("a_folder"));
    write_text(path("plain/file"), "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {path("missing/out.wav"), "No such file or directory (os error 2)"},
        {path("a_folder"), "Is a directory (os error 21)"},
        {path("plain/file/out.wav"), "Not a directory (os error 20)"},
        {"/dev/full", "No space left on device (os error 28)"},
        {"", "No such file or directory (os error 2)"},
    };
    std::vector<json> calls;
    for (const auto& c : cases) calls.push_back(save("QUJD", c.first));
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(run.answers[i], err("Failed to write file: " + cases[i].second)) << cases[i].first;
    }
    EXPECT_FALSE(fs::exists(path("missing")));
}

}  // namespace
