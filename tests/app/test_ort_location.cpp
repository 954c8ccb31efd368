/*
 * Tests where start-up looks for the ort library and what it puts in `ORT_DYLIB_PATH`. Each test
 * works in a fresh temporary root holding a `bin` folder for the program and a `project` folder.
 * The fixture saves the variable in `SetUp` and restores or unsets it in `TearDown`, so tests can
 * set it freely. A table checks the lookup order, and the rest check that `point_ort_at_library`
 * overwrites the variable only when it finds the library at a path that is valid text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/ort_location.h"
#include "ort/ort.h"
#include "platform/platform.h"
#include "support/result_assert.h"

namespace fs = std::filesystem;
using vonta::app::point_ort_at_library;

namespace {

// Start-up's choice: beside the program, then the project folder.
std::optional<std::string> ort_library_location(const std::optional<std::string>& executable,
                                                const std::string& project) {
    // Makes the same call as start-up, so the table below tests that order: beside the executable
    // first, then the project folder.
    return vonta::ort::find_library(executable, vonta::platform::kOrtLibraryName, project);
}

// `None` places nothing, `File` writes a small file under the library's name, and `Folder` creates
// a directory under that name.
enum class Entry { None, File, Folder };

// A program folder and a project folder, each with or without the library.
class OrtLocation : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // folders. `remove_all` clears anything left by an earlier run.
        root = fs::temp_directory_path() / ("vonta-ort-location-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "project");
        // The test process's own value is kept so that `TearDown` can put it back.
        saved = vonta::platform::get_env("ORT_DYLIB_PATH");
    }
    void TearDown() override {
        if (saved)
            (void)vonta::platform::set_env("ORT_DYLIB_PATH", *saved);
        else
            vonta::platform::unset_env("ORT_DYLIB_PATH");
        fs::remove_all(root);
    }

    void place(const fs::path& folder, Entry entry) {
        const fs::path path = folder / vonta::platform::kOrtLibraryName;
        // The content is not a library, so the lookup is shown to go by the name alone.
        if (entry == Entry::File) std::ofstream(path) << "not really a library";
        if (entry == Entry::Folder) fs::create_directory(path);
    }

    std::string exe() const { return (root / "bin" / "vonta-desktop").string(); }
    std::string beside() const { return (root / "bin" / vonta::platform::kOrtLibraryName).string(); }
    std::string project() const { return (root / "project").string(); }
    std::string in_project() const { return (root / "project" / vonta::platform::kOrtLibraryName).string(); }

    fs::path root;
    std::optional<std::string> saved;
};

TEST_F(OrtLocation, PrefersTheProgramsFolderThenTheProjectFolder) {
    const struct {
        Entry beside, project;
        // A `Folder` entry counts as found: both `{Folder, None}` and `{Folder, File}` expect the
        // path beside the program.
        int expected;  // 0 none, 1 beside, 2 project
    } cases[] = {
        {Entry::File, Entry::None, 1},   {Entry::File, Entry::File, 1},   {Entry::None, Entry::File, 2},
        {Entry::None, Entry::None, 0},   {Entry::Folder, Entry::None, 1}, {Entry::Folder, Entry::File, 1},
        {Entry::None, Entry::Folder, 2},
    };
    for (const auto& c : cases) {
        // Both places are emptied first so that no case sees an entry left by the one before.
        // `remove_all` removes a file or a folder alike.
        fs::remove_all(beside());
        fs::remove_all(in_project());
        place(root / "bin", c.beside);
        place(root / "project", c.project);
        const auto chosen = ort_library_location(exe(), project());
        // For example, `{None, Folder, 2}` has nothing beside the program and a folder in the
        // project, so the project path is expected.
        const std::optional<std::string> expected = c.expected == 1   ? std::optional(beside())
                                                    : c.expected == 2 ? std::optional(in_project())
                                                                      : std::nullopt;
        EXPECT_EQ(chosen, expected) << "beside " << int(c.beside) << ", project " << int(c.project);
    }
}

TEST_F(OrtLocation, WithoutAUsableExecutablePathOnlyTheProjectFolderCounts) {
    place(root / "project", Entry::File);
    EXPECT_EQ(ort_library_location(std::nullopt, project()), in_project());
    // A bare program name has no parent folder, so only the project folder is searched.
    EXPECT_EQ(ort_library_location(std::string("vonta-desktop"), project()), in_project());  // no parent folder
    fs::remove(in_project());
    EXPECT_EQ(ort_library_location(std::nullopt, project()), std::nullopt);
}

TEST_F(OrtLocation, TheVariableNamesTheLibraryBesideTheProgramOverAnEarlierValue) {
    place(root / "bin", Entry::File);
    place(root / "project", Entry::File);
    // An earlier value is set first to show that a found library replaces it.
    ASSERT_OK(vonta::platform::set_env("ORT_DYLIB_PATH", "/somewhere/else.so"));
    point_ort_at_library(exe(), project());
    EXPECT_EQ(vonta::platform::get_env("ORT_DYLIB_PATH"), beside());
}

TEST_F(OrtLocation, AFolderOfTheLibrarysNameIsNamedToo) {
    place(root / "bin", Entry::Folder);
    // The variable is unset first, so any value read afterwards can only come from
    // `point_ort_at_library`.
    vonta::platform::unset_env("ORT_DYLIB_PATH");
    point_ort_at_library(exe(), project());
    EXPECT_EQ(vonta::platform::get_env("ORT_DYLIB_PATH"), beside());
}

TEST_F(OrtLocation, WithNeitherTheVariableStaysAsItWas) {
    // With no library in either place, both a set value and an unset variable must come through
    // unchanged.
    ASSERT_OK(vonta::platform::set_env("ORT_DYLIB_PATH", "/kept/value.so"));
    point_ort_at_library(exe(), project());
    EXPECT_EQ(vonta::platform::get_env("ORT_DYLIB_PATH"), "/kept/value.so");

    vonta::platform::unset_env("ORT_DYLIB_PATH");
    point_ort_at_library(exe(), project());
    EXPECT_EQ(vonta::platform::get_env("ORT_DYLIB_PATH"), std::nullopt);
}

TEST_F(OrtLocation, APathThatIsNotTextLeavesTheVariableAlone) {
    // The `\xff` byte makes a folder name that is not valid UTF-8. The library placed inside it
    // exists, yet the variable must keep its earlier value.
    const fs::path odd = root / "bin\xff";
    fs::create_directories(odd);
    std::ofstream(odd / vonta::platform::kOrtLibraryName) << "x";
    ASSERT_OK(vonta::platform::set_env("ORT_DYLIB_PATH", "/kept/value.so"));
    point_ort_at_library((odd / "vonta-desktop").string(), project());
    EXPECT_EQ(vonta::platform::get_env("ORT_DYLIB_PATH"), "/kept/value.so");
}

}  // namespace
