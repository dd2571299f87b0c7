#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "batch_list/batch_state.hpp"
#include "batch_list/path_key.hpp"

namespace vantrell {

// The input extensions the list takes, lower case.
inline constexpr std::array<std::string_view, 14> accepted_extensions = {
    "jpg", "jpeg", "png",  "webp", "bmp",  "tif", "tiff",
    "gif", "heic", "heif", "hif",  "avif", "jxl", "jfif"};

// The same extensions in the order the file dialog lists them.
inline constexpr std::array<std::string_view, 14> dialog_extensions = {
    "heic", "heif", "hif", "avif", "jxl", "webp", "jpg",
    "jpeg", "jfif", "png", "bmp",  "tif", "tiff", "gif"};

// Whether the path's extension, with A-Z folded to lower case, is an accepted one.
bool has_accepted_extension(const std::filesystem::path& path);

// Folders below the starting path are opened down to this level; the start is level 0.
inline constexpr std::size_t max_walk_depth = 8;

// Appends one waiting item per new accepted file among `paths`, walking folders, in walk
// order. Paths equal to a listed one or to one found earlier in the call are skipped; files
// that do not exist are added all the same. Every failure is silent. While a batch runs,
// nothing is added.
void add_paths(BatchState& state, std::span<const std::filesystem::path> paths);

// The walk of one path at `depth` below where it started: an accepted file not yet in `seen`
// joins `seen` and `found`; a folder is listed, sorted by name and each entry walked in turn.
void collect_inputs(const std::filesystem::path& path, std::size_t depth, PathKeySet& seen,
                    std::vector<std::filesystem::path>& found);

}  // namespace vantrell
