// Both programs carry the same Windows resources: the icon at 16, 32, 48 and
// 256 pixels, the version information and the common-controls manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/win32/wide.h"
#include "windows_test_paths.h"

namespace {

using vonta::platform::win32::from_wide;
using vonta::platform::win32::to_wide;

#pragma pack(push, 2)
// Mirrors one directory entry of an RT_GROUP_ICON resource; with 2-byte packing it takes 14 bytes,
// so a group of four images is 6 + 4 * 14 = 62 bytes.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
// The 6-byte header in front of the entries; only count is read, and it sets how many entries must
// follow.
struct GroupIconHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// Returns the string stored under key in the file's version resource, or a bracketed marker naming
// the step that failed, so an assertion failure shows why the value is absent.
std::string version_value(const std::string& exe, const wchar_t* key) {
    const std::wstring path = to_wide(exe);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return "<no version information>";
    std::string block(size, '\0');
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return "<unreadable>";
    // Only this one language and code-page block is searched; a value stored under any other
    // translation reads as "<missing>".
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + key;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) return "<missing>";
    // length counts wide characters including the terminator, so one is dropped; a zero length
    // gives an empty string rather than an underflowed count.
    return from_wide(std::wstring(value, length > 0 ? length - 1 : 0));
}

class ProgramResources : public ::testing::TestWithParam<const char*> {
protected:
    // The module is loaded as data and image resource only, so the program's code is not run; the
    // ASSERT ends the test here if loading fails.
    void SetUp() override {
        exe_ = vonta::test::windows_path(GetParam());
        module_ =
            ::LoadLibraryExW(to_wide(exe_).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << exe_;
    }
    void TearDown() override {
        // module_ stays null after a failed load, and FreeLibrary is skipped then.
        if (module_ != nullptr) ::FreeLibrary(module_);
    }
    // Copies a resource's bytes out of the module; an absent resource gives an empty string, which
    // the callers' size and content checks then reject.
    std::string resource(LPCWSTR type, LPCWSTR name) {
        HRSRC found = ::FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        HGLOBAL loaded = ::LoadResource(module_, found);
        return std::string(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module_, found));
    }
    std::string exe_;
    HMODULE module_ = nullptr;
};

TEST_P(ProgramResources, IconHoldsTheFourSizes) {
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), sizeof(GroupIconHeader));
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof header);
    // The entry count must account for every byte of the group: 4 entries give 62 bytes, and any
    // other length fails here before the entries are read.
    ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (int i = 0; i < header.count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        // A width byte of 0 stands for 256 in icon directories, so a 256-pixel image is recorded
        // as 256 in the set.
        const int width = entry.width == 0 ? 256 : entry.width;
        EXPECT_EQ(entry.width, entry.height);
        sizes.insert(width);
        // Each image is present and is the PNG that was packed.
        const std::string image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
        // The image must be exactly as long as its group entry declares.
        EXPECT_EQ(image.size(), entry.bytes);
        EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
}

TEST_P(ProgramResources, VersionInformationNamesTheProductAndMaker) {
    EXPECT_EQ(version_value(exe_, L"ProductName"), "Vonta");
    EXPECT_EQ(version_value(exe_, L"FileDescription"), "Vonta");
    EXPECT_EQ(version_value(exe_, L"CompanyName"), "Ombrelith");
    EXPECT_EQ(version_value(exe_, L"FileVersion"), "0.1.0");
    EXPECT_EQ(version_value(exe_, L"ProductVersion"), "0.1.0");
}

TEST_P(ProgramResources, ManifestAsksForCommonControlsSix) {
    const std::string manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << manifest;
}

// Each test runs once per program; index 0 is named "inspect" and index 1 "vonta_invoke" in the
// test names.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources, ::testing::Values(VONTA_INSPECT_EXE, VONTA_INVOKE_EXE),
                         [](const auto& info) { return std::string(info.index == 0 ? "inspect" : "vonta_invoke"); });

}  // namespace
