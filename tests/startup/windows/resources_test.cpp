/*
 * Checks the icon, version and manifest built into the finished executable, which is read as a
 * file and not run. The icon and manifest tests map it through ResourceFile and look at the raw
 * resource bytes, while the version test gives the path to the system's version functions and
 * queries the block they fill.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "version.h"

namespace vantrell {
namespace {

// The program itself: the tests are built beside it.
std::filesystem::path program() {
    const auto self = platform::executable_path();
    return self ? self->parent_path() / L"vantrell.exe" : std::filesystem::path();
}

// The program's file opened for its resources only.
class ResourceFile {
  public:
    // Mapped as data, the program runs none of its code and its own imports are not resolved.
    explicit ResourceFile(const std::filesystem::path& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceFile() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would free the same module a second time.
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    bool loaded() const { return module_ != nullptr; }
    // The view points into the mapped module, so it must not outlive this object. A resource that
    // is not found gives an empty view.
    std::string_view bytes(const wchar_t* type, WORD id) const {
        const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
        if (found == nullptr) return {};
        const HGLOBAL resource = LoadResource(module_, found);
        if (resource == nullptr) return {};
        return {static_cast<const char*>(LockResource(resource)), SizeofResource(module_, found)};
    }

  private:
    HMODULE module_;
};

#pragma pack(push, 2)
// Packed to two bytes, an entry takes 14 bytes as stored in the file; default alignment would pad
// it to 16 and shift each entry after the first.
struct IconGroupEntry {
    BYTE width;  // 0 for 256
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bits;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(ProgramResources, IconGroupHoldsFourSizesWithTheLargestAsPng) {
    ResourceFile file(program());
    ASSERT_TRUE(file.loaded());
    const auto group = file.bytes(RT_GROUP_ICON, 1);
    ASSERT_GE(group.size(), 6u);
    // Three words lead the group: a reserved one, the type and the number of entries. With four
    // entries the whole is 6 + 4 × 14 = 62 bytes.
    WORD header[3];
    std::memcpy(header, group.data(), sizeof header);
    EXPECT_EQ(header[1], 1);  // icons, not cursors
    ASSERT_EQ(header[2], 4);
    ASSERT_EQ(group.size(), 6 + 4 * sizeof(IconGroupEntry));

    std::vector<int> sizes;
    for (int i = 0; i < 4; ++i) {
        IconGroupEntry entry;
        // Copied out because the bytes promise no alignment for the struct; entries start at 6,
        // 20, 34 and 48.
        std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
        const int size = entry.width == 0 ? 256 : entry.width;
        sizes.push_back(size);
        EXPECT_EQ(entry.bits, 32) << size;
        const auto image = file.bytes(RT_ICON, entry.id);
        ASSERT_EQ(image.size(), entry.bytes) << size;
        // A shorter image gives a shorter substr, which compares unequal instead of reading past
        // the end.
        const bool png = image.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8);
        EXPECT_EQ(png, size == 256) << size;
    }
    EXPECT_EQ(sizes, (std::vector<int>{256, 48, 32, 16}));
}

std::wstring version_text(std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The zero check also keeps length - 1 below from wrapping round. A string filed under another
    // language block reads as empty here.
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0) return {};
    // The length counts the terminating NUL.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(ProgramResources, VersionNamesVantrell020) {
    const auto path = program();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    // The build's version, two numbers to a double word.
    constexpr DWORD numbers[] = {VANTRELL_VERSION_NUMBERS};
    static_assert(std::size(numbers) == 4);
    // The first number of a pair takes the high 16 bits: 1 and 2 give 0x00010002.
    EXPECT_EQ(fixed->dwFileVersionMS, numbers[0] << 16 | numbers[1]);
    EXPECT_EQ(fixed->dwFileVersionLS, numbers[2] << 16 | numbers[3]);
    EXPECT_EQ(fixed->dwProductVersionMS, numbers[0] << 16 | numbers[1]);
    EXPECT_EQ(fixed->dwProductVersionLS, numbers[2] << 16 | numbers[3]);
    EXPECT_EQ(fixed->dwFileType, DWORD{VFT_APP});

    EXPECT_EQ(version_text(info, L"FileDescription"), L"Vantrell");
    EXPECT_EQ(version_text(info, L"ProductName"), L"Vantrell");
    // The empty wide literal joins the narrow version literal and makes the whole wide.
    EXPECT_EQ(version_text(info, L"FileVersion"), L"" VANTRELL_VERSION);
    EXPECT_EQ(version_text(info, L"ProductVersion"), L"" VANTRELL_VERSION);
}

TEST(ProgramResources, ManifestAsksForCommonControls6AndPerMonitorDpi) {
    ResourceFile file(program());
    ASSERT_TRUE(file.loaded());
    const auto manifest = file.bytes(RT_MANIFEST, 1);
    // The search is by single bytes, so a manifest stored as UTF-16 would not match.
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string_view::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string_view::npos);
}

}  // namespace
}  // namespace vantrell
