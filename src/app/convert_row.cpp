/*
 * Draws the convert row and the progress bar from the batch's current state, and starts a batch
 * when the button is clicked. The label and the progress fraction come from two functions that
 * only read the batch, so they can be called without drawing. The row is laid out from the button:
 * its height, measured once it is drawn, centres the items to its right and sets where the next
 * line begins. The bar turns the fraction into a filled width and, when asked to describe itself,
 * into a percentage.
 */
#include "app/convert_row.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include <imgui.h>

#include "app/ui_probe.hpp"
#include "app/widgets/control_widgets.hpp"
#include "app/widgets/describe.hpp"
#include "app/widgets/widgets.hpp"
#include "batch_list/batch_list.hpp"
#include "batch_run/start_batch.hpp"
#include "platform/text.hpp"

namespace vantrell {
namespace {

// Sizes here and below are unscaled; each goes through the app's scale where it is used.
constexpr float convert_min_width = 230.0f;
constexpr float convert_min_height = 40.0f;
constexpr float convert_rounding = 10.0f;

constexpr float bar_min_width = 96.0f;
constexpr float bar_height = 4.0f;
constexpr float bar_rounding = 2.0f;
// Keeps a stub of fill visible at the start, when the fraction is still 0.
constexpr float bar_min_fill = 4.0f;

std::string with_count(std::string_view text, std::size_t n) {
    return fill_placeholders(text, {{"n", std::to_string(n)}});
}

// The row is as tall as the Convert button; the items after it sit on its middle. Text is
// placed like a framed item: the line's baseline offset (the frame padding) centres it.
void next_in_row(float top, float row_height) {
    // SameLine supplies only x. The y is worked out from the row's top, so offsets don't add up
    // from item to item: a 40 high row with 28 high frames puts each one 6 below the top.
    ImGui::SameLine();
    const float y = top + (row_height - ImGui::GetFrameHeight()) * 0.5f;
    ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, y});
}

bool convert_button(const std::string& label, bool enabled, const App& app,
                    const Palette& palette) {
    const UiScale scale = app.scale;
    // Pushed before the label is measured, so the width fits the font it is drawn in.
    ImGui::PushFont(app.fonts.semibold_button);
    const float width = std::max(scale(convert_min_width),
                                 ui::text_width(label) + 2.0f * ImGui::GetStyle().FramePadding.x);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, scale(convert_rounding));
    ImGui::BeginDisabled(!enabled);
    const bool clicked =
        ui::filled_button(label, enabled ? palette.accent : palette.muted_fill,
                          enabled ? palette.text_on_accent : palette.text_secondary,
                          {width, scale(convert_min_height)}, "convert");
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopFont();
    return clicked;
}

}  // namespace

std::string convert_button_label(const BatchState& batch, const UiText& text) {
    // While a batch runs the number counts down what is pending; otherwise it is the files
    // waiting, with separate texts for none and one.
    if (batch.running()) return with_count(text.converting_left, batch.pending);
    const std::size_t waiting = waiting_count(batch.items);
    if (waiting == 0) return std::string(text.convert_label);
    if (waiting == 1) return std::string(text.convert_one);
    return with_count(text.convert_n, waiting);
}

float progress_fraction(const BatchState& batch) {
    if (batch.batch_size == 0) return 0.0f;
    // The min keeps the unsigned subtraction from wrapping if pending exceeds the batch size. With
    // 8 files and 6 pending, 2 are finished and the result is 0.25.
    const std::size_t finished = batch.batch_size - std::min(batch.pending, batch.batch_size);
    return std::min(1.0f, static_cast<float>(finished) / static_cast<float>(batch.batch_size));
}

void draw_convert_row(App& app, const Palette& palette) {
    const UiText& text = *app.text;
    const bool enabled = app.idle() && waiting_count(app.batch.items) >= 1;
    const ImVec2 row = ImGui::GetCursorScreenPos();

    if (convert_button(convert_button_label(app.batch, text), enabled, app, palette)) {
        start_batch(app.batch, convert_options_from_settings(app.settings), app.services.repaint,
                    app.services.runner);
    }
    // Must be read before another item is drawn, as it refers to the last one.
    const float row_height = ImGui::GetItemRectSize().y;

    // Usable while a batch runs: the folder fills as results come in.
    if (app.batch.last_output_dir) {
        next_in_row(row.y, row_height);
        if (ui::button(text.open_folder) && app.services.shell_open) {
            app.services.shell_open(platform::path_to_utf8_lossy(*app.batch.last_output_dir));
        }
    }

    if (const std::size_t done = done_count(app.batch.items); done >= 1) {
        next_in_row(row.y, row_height);
        ui::text_coloured(with_count(text.n_converted, done), palette.success);
    }

    // The items placed lower than the button would otherwise push the next line down.
    ImGui::SetCursorScreenPos({row.x, row.y + row_height + ImGui::GetStyle().ItemSpacing.y});
}

void draw_progress_bar(const App& app, const Palette& palette) {
    const UiScale scale = app.scale;
    const float fraction = progress_fraction(app.batch);
    const float width = std::max(ImGui::GetContentRegionAvail().x, scale(bar_min_width));
    const float height = scale(bar_height);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max{min.x + width, min.y + height};
    ImGui::Dummy({width, height});  // takes its place and can be hovered, nothing more

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ui::colour(palette.surface), scale(bar_rounding));
    // A 400 wide bar at 0.25 is filled for 100.
    const ImVec2 fill_max{min.x + std::max(fraction * width, scale(bar_min_fill)), max.y};
    draw->AddRectFilled(min, fill_max, ui::colour(palette.accent), scale(bar_rounding));

    // Announced as a percentage, the way a progress indicator reports its value.
    const int percent = static_cast<int>(std::floor(fraction * 100.0f));
    if (ui::describing()) {
        // Rounded down, so 199 of 200 reads 99% and 100% waits for the last file.
        const std::string shown = std::to_string(percent) + "%";
        ui::describe_area({.role = access::Role::ProgressBar,
                           .value = shown,
                           .range = access::Range{double(percent), 0.0, 100.0, 1.0},
                           .colour = ui::colour(palette.surface)},
                          min, max);
        probe_shape("progress_fill", shown, min, fill_max, ui::colour(palette.accent));
    }
}

}  // namespace vantrell
