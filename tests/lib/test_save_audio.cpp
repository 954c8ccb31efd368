// save_audio through vonta-invoke: the decoder's leniencies as they reach a
// file, the write errors, and round trips of every short length.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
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

ino_t stat_inode(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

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
// "nobody", through setpriv (util-linux), saving into folders prepared for
// it. Run by another user, the saver is that user.
class SaveAudioAsUser : public SaveAudio {
protected:
    void SetUp() override {
        SaveAudio::SetUp();
        root_ = ::geteuid() == 0;
        const passwd* nobody = root_ ? ::getpwnam("nobody") : nullptr;
        if (root_ && (nobody == nullptr || !fs::exists("/usr/bin/setpriv")))
            GTEST_SKIP() << "running as root without the user nobody or setpriv: no unprivileged saver";
        uid_ = root_ ? nobody->pw_uid : ::geteuid();
        gid_ = root_ ? nobody->pw_gid : ::getegid();
        // The saver may enter the test's folder.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        program_ = built_harness();
        if (root_) {
            program_ = install_harness(path("bin"));
            write_text(path("bin/as-saver"), "#!/bin/sh\nexec /usr/bin/setpriv --reuid=" + std::to_string(uid_) +
                                                 " --regid=" + std::to_string(gid_) + " --clear-groups " + program_ +
                                                 "\n");
            ASSERT_EQ(::chmod(path("bin/as-saver").c_str(), 0755), 0);
            program_ = path("bin/as-saver");
        }
    }
    // A folder of the test's with the given owner and mode.
    std::string folder(const std::string& name, uid_t owner, gid_t group, mode_t mode) const {
        const std::string made = path(name);
        fs::create_directories(made);
        EXPECT_EQ(::chown(made.c_str(), owner, group), 0) << name;
        EXPECT_EQ(::chmod(made.c_str(), mode), 0) << name;
        return made;
    }
    // A file with the given content, owner and mode.
    static void place(const std::string& file, const std::string& content, uid_t owner, gid_t group, mode_t mode) {
        write_text(file, content);
        EXPECT_EQ(::chown(file.c_str(), owner, group), 0) << file;
        EXPECT_EQ(::chmod(file.c_str(), mode), 0) << file;
    }
    static struct stat stat_of(const std::string& file) {
        struct stat st {};
        EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
        return st;
    }
    static std::set<std::string> names_in(const std::string& folder) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    }
    bool root_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string program_;
};

// Sets a kernel setting for as long as it lives, where the test may, and
// puts back what was there.
class KernelSetting {
public:
    KernelSetting(std::string path, const std::string& value) : path_(std::move(path)) {
        std::ifstream in(path_);
        std::getline(in, old_);
        if (!in || old_ + "\n" == value) return;
        std::ofstream out(path_);
        out << value;
        out.flush();
        changed_ = static_cast<bool>(out);
    }
    KernelSetting(const KernelSetting&) = delete;
    KernelSetting& operator=(const KernelSetting&) = delete;
    ~KernelSetting() {
        if (!changed_) return;
        std::ofstream out(path_);
        out << old_ << "\n";
    }

private:
    std::string path_;
    std::string old_;
    bool changed_ = false;
};

TEST_F(SaveAudioAsUser, AFileThatTheSaverMayNotWriteIsRefusedAndKeptAsItWas) {
    const std::string saver = folder("saver", uid_, gid_, 0755);
    struct Case {
        std::string name;
        mode_t mode;
        bool saver_owns, refused;
    };
    std::vector<Case> cases = {
        {"read-only.wav", 0444, true, true},  // protected by its owner, the saver
        {"own.wav", 0644, true, false},       // the saver's own, which it may write
    };
    if (root_)
        cases.push_back({"others.wav", 0644, false, true});  // another user's, readable by all
    else
        std::cout << "[ skipped  ] another user's file: only root can make one\n";
    std::vector<json> calls;
    for (const auto& c : cases) {
        const std::string file = saver + "/" + c.name;
        place(file, "old " + c.name, c.saver_owns ? uid_ : ::geteuid(), c.saver_owns ? gid_ : ::getegid(), c.mode);
        calls.push_back(save("QUJD", file));
    }
    auto run = run_harness(program_, "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    std::set<std::string> expected_names;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string file = saver + "/" + c.name;
        expected_names.insert(c.name);
        const struct stat st = stat_of(file);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        EXPECT_EQ(st.st_uid, c.saver_owns ? uid_ : ::geteuid()) << c.name;
        if (c.refused) {
            EXPECT_EQ(run.answers[i], err("Failed to write file: Permission denied (os error 13)")) << c.name;
            EXPECT_EQ(read_file(file), "old " + c.name);
        } else {
            EXPECT_EQ(run.answers[i], ok(nullptr)) << c.name;
            EXPECT_EQ(read_file(file), "ABC");
        }
    }
    EXPECT_EQ(names_in(saver), expected_names);
}

// Where a new file could not stand in for the target with all that it is
// (its folder takes none, it is another's, it has a second name), the save
// writes into the file itself, as a plain write would, and the file keeps
// its owner, mode and names; elsewhere the new file replaces it.
TEST_F(SaveAudioAsUser, ASaveGoesWhereverAWriteIntoTheFileWouldGo) {
    if (!root_) GTEST_SKIP() << "only root can make the other users' files and folders";
    const std::string locked = folder("locked", 0, 0, 0755);  // the saver cannot add a file
    const std::string sticky = folder("sticky", 0, 0, 01777);
    const std::string own = folder("own", uid_, gid_, 0755);
    struct Case {
        std::string file;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool in_place;
    };
    const std::vector<Case> cases = {
        {locked + "/root.wav", 0, 0, 0666, true},      {sticky + "/root.wav", 0, 0, 0666, true},
        {own + "/root.wav", 0, 0, 0666, true},      // would become the saver's
        {own + "/group.wav", uid_, 0, 0660, true},  // a group that the saver is not in
        {own + "/linked.wav", uid_, gid_, 0644, true}, {own + "/plain.wav", uid_, gid_, 0640, false},
    };
    for (const auto& c : cases) place(c.file, "old bytes, longer than the new", c.owner, c.group, c.mode);
    ASSERT_EQ(::link((own + "/linked.wav").c_str(), (own + "/second-name.wav").c_str()), 0);
    std::vector<struct stat> before;
    std::vector<json> calls;
    for (const auto& c : cases) {
        before.push_back(stat_of(c.file));
        calls.push_back(save(encode("new bytes"), c.file));
    }
    const auto names_before = std::vector<std::set<std::string>>{names_in(locked), names_in(sticky), names_in(own)};
    auto run = run_harness(program_, "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(run.answers[i], ok(nullptr)) << c.file;
        EXPECT_EQ(read_file(c.file), "new bytes") << c.file;
        const struct stat st = stat_of(c.file);
        EXPECT_EQ(st.st_uid, c.owner) << c.file;
        EXPECT_EQ(st.st_gid, c.group) << c.file;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.file;
        EXPECT_EQ(st.st_ino == before[i].st_ino, c.in_place) << c.file;
    }
    EXPECT_EQ(read_file(own + "/second-name.wav"), "new bytes");
    EXPECT_EQ(stat_of(own + "/second-name.wav").st_nlink, 2u);
    EXPECT_EQ(names_before, (std::vector<std::set<std::string>>{names_in(locked), names_in(sticky), names_in(own)}));

    // A name that is still free needs a new file, which the locked folder
    // refuses, as a write would. A third user's file in the shared folder
    // is written where the kernel lets a write open it (fs.protected_regular
    // off), keeping its owner.
    const std::string third = sticky + "/third.wav";
    place(third, "old", 4321, 4321, 0666);
    const bool kernel_protects = read_file("/proc/sys/fs/protected_regular") != "0\n";
    const json denied = err("Failed to write file: Permission denied (os error 13)");
    auto more = run_harness(program_, "", {save("QUJD", locked + "/new.wav"), save("QUJD", third)});
    EXPECT_EQ(json(more.answers), json({denied, kernel_protects ? denied : ok(nullptr)}));
    EXPECT_EQ(names_in(locked), names_before[0]);
    EXPECT_EQ(read_file(third), kernel_protects ? "old" : "ABC");
    EXPECT_EQ(stat_of(third).st_uid, 4321u);
}

// A link that another user planted in a shared sticky folder (such as /tmp)
// is not followed: the kernel refuses it (fs.protected_symlinks), so the
// file it names, or the one it would make, is left as it was. The same link
// of the saver's own is followed.
TEST_F(SaveAudioAsUser, ALinkPlantedInASharedFolderByAnotherUserIsNotFollowed) {
    if (!root_) GTEST_SKIP() << "only root can plant another user's link";
    // Debian turns the rule on; a machine that has it off gets it for this
    // test only, as users' machines have it.
    const KernelSetting protected_symlinks("/proc/sys/fs/protected_symlinks", "1\n");
    if (read_file("/proc/sys/fs/protected_symlinks") != "1\n")
        GTEST_SKIP() << "fs.protected_symlinks is off and cannot be turned on: the kernel follows every link";
    const std::string shared = folder("shared", 0, 0, 01777);
    const std::string own = folder("own", uid_, gid_, 0755);
    place(own + "/victim.wav", "the victim's bytes", uid_, gid_, 0644);
    const uid_t attacker = 4321;
    struct Case {
        std::string link, points_at;
        uid_t owner;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"take.wav", own + "/victim.wav", attacker, false},
        {"make.wav", own + "/made.wav", attacker, false},
        {"mine.wav", own + "/victim.wav", uid_, true},
    };
    std::vector<json> calls;
    for (const auto& c : cases) {
        const std::string link = shared + "/" + c.link;
        fs::create_symlink(c.points_at, link);
        ASSERT_EQ(::lchown(link.c_str(), c.owner, c.owner), 0);
        calls.push_back(save("QUJD", link));
    }
    auto run = run_harness(program_, "", {calls[0], calls[1]});
    EXPECT_EQ(json(run.answers), json({err("Failed to write file: Permission denied (os error 13)"),
                                       err("Failed to write file: Permission denied (os error 13)")}));
    EXPECT_EQ(read_file(own + "/victim.wav"), "the victim's bytes");
    EXPECT_EQ(names_in(own), std::set<std::string>{"victim.wav"});
    EXPECT_EQ(names_in(shared), (std::set<std::string>{"take.wav", "make.wav", "mine.wav"}));

    auto followed = run_harness(program_, "", {calls[2]});
    EXPECT_EQ(json(followed.answers), json({ok(nullptr)}));
    EXPECT_EQ(read_file(own + "/victim.wav"), "ABC");
    EXPECT_TRUE(fs::is_symlink(shared + "/mine.wav"));
}

TEST_F(SaveAudio, ASymbolicLinkIsFollowedToTheFileItNames) {
    write_text(path("real/target.wav"), "old");
    fs::create_directories(path("links"));
    fs::create_symlink(path("real/target.wav"), path("links/absolute.wav"));
    fs::create_symlink("../real/target.wav", path("links/relative.wav"));
    fs::create_symlink("relative.wav", path("links/chained.wav"));
    fs::create_symlink("../real/not-yet.wav", path("links/dangling.wav"));
    fs::create_symlink("loop.wav", path("links/loop.wav"));
    const ino_t inode = stat_inode(path("real/target.wav"));
    auto run = run_harness(built_harness(), "",
                           {save("QQ==", path("links/absolute.wav")), save("QUI=", path("links/relative.wav")),
                            save("QUJD", path("links/chained.wav")), save("QUJD", path("links/dangling.wav")),
                            save("QUJD", path("links/loop.wav"))});
    EXPECT_EQ(json(run.answers), json({ok(nullptr), ok(nullptr), ok(nullptr), ok(nullptr),
                                       err("Failed to write file: Too many levels of symbolic links (os error 40)")}));
    EXPECT_EQ(read_file(path("real/target.wav")), "ABC");
    // Written through the link, not replaced beside it.
    EXPECT_EQ(stat_inode(path("real/target.wav")), inode);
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

// The system would take the path only up to the NUL and save under another
// name.
TEST_F(SaveAudio, APathWithANulIsRefusedAndNothingIsWritten) {
    write_text(path("a.wav"), "old");
    auto run = run_harness(built_harness(), "",
                           {save("QUJD", path("a.wav") + std::string("\0.txt", 5)),
                            save("QUJD", path("b.wav") + std::string("\0", 1)), save("QUJD", std::string("\0", 1))});
    const json refused = err("Failed to write file: file name contained an unexpected NUL byte");
    EXPECT_EQ(json(run.answers), json({refused, refused, refused}));
    EXPECT_EQ(read_file(path("a.wav")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"a.wav"});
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
