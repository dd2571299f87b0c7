#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "batch_list/batch_state.hpp"
#include "batch_list/path_key.hpp"
#include "platform/files.hpp"

namespace vantrell {

// Whether name `a` sorts before name `b` by Unicode code point, case-sensitive, for names in
// UTF-8 or UTF-16 code units. UTF-8 bytes compared unsigned already follow code points; UTF-16
// units do not (a surrogate pair sorts below U+E000), so pairs are decoded. A lone surrogate
// counts as its own value.
template <typename Unit>
bool before_by_code_point(std::basic_string_view<Unit> a, std::basic_string_view<Unit> b) {
    if constexpr (sizeof(Unit) == 2) {
        const auto next = [](std::basic_string_view<Unit> text, std::size_t& i) {
            const auto unit = [&text](std::size_t at) {
                return static_cast<std::uint32_t>(static_cast<std::uint16_t>(text[at]));
            };
            const std::uint32_t first = unit(i++);
            if (first < 0xD800 || first > 0xDBFF || i == text.size()) return first;
            const std::uint32_t second = unit(i);
            if (second < 0xDC00 || second > 0xDFFF) return first;
            ++i;
            return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
        };
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < a.size() && j < b.size()) {
            const std::uint32_t x = next(a, i);
            const std::uint32_t y = next(b, j);
            if (x != y) return x < y;
        }
        return i == a.size() && j < b.size();
    } else if constexpr (std::is_same_v<Unit, char>) {
        // char_traits<char> compares as unsigned char, in one memcmp.
        return a < b;
    } else {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](Unit l, Unit r) {
                                                return static_cast<std::make_unsigned_t<Unit>>(l) <
                                                       static_cast<std::make_unsigned_t<Unit>>(r);
                                            });
    }
}

// Whether the path's extension, with A-Z folded to lower case, is an accepted one.
bool has_accepted_extension(const std::filesystem::path& path);

// Folders below the starting path are opened down to this level; the start is level 0.
inline constexpr std::size_t max_walk_depth = 8;

// Appends one waiting item per new accepted file among `paths`, walking folders, in walk
// order. Paths equal to a listed one or to one found earlier in the call are skipped, and so is
// a file or folder the call has reached already by another path (a link); files that do not
// exist are added all the same. Every failure is silent. While a batch runs,
// nothing is added.
void add_paths(BatchState& state, std::span<const std::filesystem::path> paths);

struct FileIdentityHash {
    std::size_t operator()(const platform::FileIdentity& identity) const noexcept {
        return std::hash<std::uint64_t>{}(identity.file * 0x9E3779B97F4A7C15u ^ identity.volume);
    }
};

// What one call has met so far: the paths found, by key, and the folders walked and files found,
// by identity, so that links that branch reach each of them once however many lead there.
struct InputsSeen {
    PathKeySet paths;
    std::unordered_set<platform::FileIdentity, FileIdentityHash> places;
};

// The walk of one path: an accepted file met for the first time joins `seen` and `found`; a
// folder not walked before is listed, sorted by name and each entry walked in turn. Inside a
// folder, devices, pipes, sockets and this program's partial outputs are passed over. Fails with
// the system's text when the path itself cannot be read: nothing is there, or it is a folder that
// cannot be listed. A photo's name is added whether or not a file stands there.
std::expected<void, platform::OsError> collect_inputs(const std::filesystem::path& path,
                                                      InputsSeen& seen,
                                                      std::vector<std::filesystem::path>& found);

}  // namespace vantrell
