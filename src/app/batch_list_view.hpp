#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "app/palette.hpp"

namespace vantrell {

// The central area: the drop zone while the list is empty, else one row per item. `hovering`:
// files are dragged over the window and no batch runs.
void draw_batch_list(App& app, const Palette& palette, bool hovering);

// One row, drawn right to left inside the current row area. A click on its remove button stores
// `index` in `pending_removal`.
void draw_row(const BatchItem& item, std::size_t index, bool idle, const UiText& text,
              const Palette& palette, const FontSet& fonts, bool& animating,
              std::optional<std::size_t>& pending_removal);

// The text a `Message` failure shows in its row: the first line, trimmed, at most 60 characters
// and "…"; `cannot_read` for an empty line or "decoder panicked".
std::string shorten_message(std::string_view message, std::string_view cannot_read);

// The badge of a row: the path's extension as given, upper-cased ("photo.heic" -> "HEIC").
std::string badge_text(const std::filesystem::path& path);

}  // namespace vantrell
