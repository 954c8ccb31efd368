// write_file against saves that are killed half-way, the temporary files
// that killed saves of earlier versions or runs left behind, and the saves
// that go into the file itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "support/result_assert.h"

namespace vonta::platform {
namespace {

namespace fs = std::filesystem;

class WriteFile : public testing::Test {
protected:
    void SetUp() override {
        // In memory where the system has such a folder: flushing 60 MB to a
        // disk takes seconds, and the flush is not what is tested.
        std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/vonta-write-XXXXXX" : "/tmp/vonta-write-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return join(dir_, name); }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename().string());
        return found;
    }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::string text(fs::file_size(file), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        return text;
    }
    std::string dir_;
};

// The one byte value that the whole file holds, or nullopt for a file of
// another size or of mixed bytes. Read in pieces: large buffers cost more
// than the saves on a loaded machine.
std::optional<char> sole_byte(const std::string& file, std::size_t size) {
    std::ifstream in(file, std::ios::binary);
    if (fs::file_size(file) != size) return std::nullopt;
    std::string piece(1u << 20, '\0');
    std::string same;
    for (std::size_t done = 0; done < size; done += piece.size()) {
        const std::size_t want = std::min(piece.size(), size - done);
        if (!in.read(piece.data(), static_cast<std::streamsize>(want))) return std::nullopt;
        if (same.empty()) same.assign(piece.size(), piece[0]);
        if (std::memcmp(piece.data(), same.data(), want) != 0) return std::nullopt;
    }
    return same[0];
}

TEST_F(WriteFile, ASaveKilledAtAnyMomentLeavesTheTargetWholeAndTheNextSaveNothingBesideIt) {
    // Large enough that a kill lands inside the write, the flush or the
    // rename. Saves alternate between two contents of one repeated byte
    // each, so the file is whole when it has the full size and one value.
    constexpr std::size_t kSize = 32u << 20;
    constexpr int kSaves = 20;
    const std::string target = path("take.wav");
    const std::string contents[2] = {std::string(kSize, 'a'), std::string(kSize, 'b')};
    const auto started = std::chrono::steady_clock::now();
    ASSERT_OK(write_file(target, contents[0]));
    const auto one_save = std::chrono::steady_clock::now() - started;

    std::mt19937 random(20240917);
    // Anywhere from before the save starts to after it should have ended.
    std::uniform_int_distribution<long long> delay(0, std::chrono::nanoseconds(one_save).count() * 2);
    int current = 0;
    int replaced = 0;
    for (int save = 1; save <= kSaves; ++save) {
        const int next = 1 - current;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(write_file(target, contents[next]) ? 0 : 1);
        std::this_thread::sleep_for(std::chrono::nanoseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const auto held = sole_byte(target, kSize);
        ASSERT_TRUE(held.has_value()) << "save " << save << ": the file is cut short or mixed";
        ASSERT_TRUE(*held == contents[current][0] || *held == contents[next][0]) << "save " << save;
        if (*held == contents[next][0]) {
            ++replaced;
            current = next;
        }
    }
    // Whatever the kills left, the next save clears it away.
    ASSERT_OK(write_file(target, "done"));
    EXPECT_EQ(read(target), "done");
    EXPECT_EQ(names(), std::set<std::string>{"take.wav"});
    std::cout << "[ figures  ] " << replaced << " of " << kSaves << " killed saves had replaced the file; one save "
              << std::chrono::duration_cast<std::chrono::milliseconds>(one_save).count() << " ms\n";
}

TEST_F(WriteFile, ASaveRemovesWhatKilledSavesLeftButNotTheFileOfARunningOne) {
    std::ofstream(path("outside.wav")) << "not ours";
    const std::set<std::string> kept = {
        "take.wav",
        "outside.wav",
        ".vonta-save-0123456789ab",   // held below, as a running save holds its file
        ".vonta-save-0123456789abc",  // not a save's name: one digit too many
        ".vonta-save-0123456789AB",   // nor this: upper-case digits
        ".vonta-save-folder000000",   // nor this
        "vonta-save-0123456789ab",    // nor this
        ".vonta-save-aaaaaaaaaaaa",   // a folder
        ".vonta-save-bbbbbbbbbbbb",   // a link to a file of the user's
    };
    for (const char* name : {".vonta-save-0123456789abc", ".vonta-save-0123456789AB", ".vonta-save-folder000000",
                             "vonta-save-0123456789ab", "take.wav"})
        std::ofstream(path(name)) << "old";
    fs::create_directory(path(".vonta-save-aaaaaaaaaaaa"));
    fs::create_symlink("outside.wav", path(".vonta-save-bbbbbbbbbbbb"));
    // Left by killed saves: one plain, one that had the mode of a target
    // that allowed writing only.
    for (const char* name : {".vonta-save-ffffffffffff", ".vonta-save-000000000000"})
        std::ofstream(path(name)) << std::string(1000, 'x');
    ::chmod(path(".vonta-save-000000000000").c_str(), 0200);
    const int running = ::open(path(".vonta-save-0123456789ab").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    ASSERT_OK(write_file(path("take.wav"), "new"));
    EXPECT_EQ(names(), kept);
    EXPECT_EQ(read(path("take.wav")), "new");
    EXPECT_EQ(read(path("outside.wav")), "not ours");

    // Once that save ends without removing its file, the next save does.
    ::close(running);
    ASSERT_OK(write_file(path("take.wav"), "newer"));
    std::set<std::string> after = kept;
    after.erase(".vonta-save-0123456789ab");
    EXPECT_EQ(names(), after);
}

ino_t inode_of(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// write_file in a child process under a file-size limit, with SIGXFSZ
// ignored so that the write fails with EFBIG instead of ending the process.
// The result's text, or "ok".
std::string write_under_size_limit(const std::string& file, std::string_view bytes, rlim_t limit) {
    int report[2];
    if (::pipe(report) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
        auto written = write_file(file, bytes);
        const std::string text = written ? "ok" : written.error();
        (void)!::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

// A file of two names, and a file reached through a link, are written into
// rather than replaced: every name sees the new bytes, and a save that the
// process's file-size limit would cut short leaves the old ones.
TEST_F(WriteFile, AFileWrittenInPlaceKeepsItsOldBytesWhereTheSaveCannotFit) {
    const std::string one = path("one.wav");
    const std::string two = path("two.wav");
    ASSERT_OK(write_file(one, std::string(1000, 'a')));
    ASSERT_EQ(::link(one.c_str(), two.c_str()), 0);
    fs::create_symlink("one.wav", path("link.wav"));
    const ino_t inode = inode_of(one);

    ASSERT_OK(write_file(two, "shorter"));
    EXPECT_EQ(read(one), "shorter");
    ASSERT_OK(write_file(path("link.wav"), "through the link"));
    EXPECT_EQ(read(two), "through the link");
    EXPECT_EQ(inode_of(one), inode);
    EXPECT_EQ(inode_of(two), inode);
    EXPECT_TRUE(fs::is_symlink(path("link.wav")));

    for (const char* name : {"one.wav", "link.wav"}) {
        EXPECT_EQ(write_under_size_limit(path(name), std::string(8192, 'b'), 4096), error_text(EFBIG)) << name;
        EXPECT_EQ(read(one), "through the link") << name;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"one.wav", "two.wav", "link.wav"}));
}

TEST_F(WriteFile, APathWithANulIsRefusedBeforeAnythingIsWritten) {
    std::ofstream(path("a.wav")) << "old";
    for (const std::string& bad :
         {path("a.wav") + std::string("\0.txt", 5), path("new.wav") + std::string(1, '\0'), std::string(1, '\0')}) {
        auto written = write_file(bad, "new");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), kNulInPath);
    }
    EXPECT_EQ(read(path("a.wav")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"a.wav"});
}

}  // namespace
}  // namespace vonta::platform
