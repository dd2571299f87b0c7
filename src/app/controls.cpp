#include "app/controls.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/convert_row.hpp"
#include "app/extension_card.hpp"
#include "app/widgets/control_widgets.hpp"
#include "app/widgets/describe.hpp"
#include "app/widgets/number_field.hpp"
#include "app/widgets/rail_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "batch_list/batch_list.hpp"
#include "convert/output_format_table.hpp"
#include "platform/text.hpp"

namespace vantrell {
namespace {

constexpr float block_gap = 4.0f;

// The slider's low end: below it a photo's blocks show; the format's scale gives the rest.
constexpr std::uint8_t quality_floor = 40;
constexpr float slider_reserve = 84.0f;  // the number box and the spacing after the slider
constexpr float slider_min_width = 70.0f;
constexpr float slider_max_width = 150.0f;
constexpr float slider_gap = 6.0f;  // besides the item spacing, between the formats and the slider
constexpr float shrink_rounding = 5.0f;

constexpr std::uint32_t max_edge_min = 64;
constexpr std::uint32_t max_edge_max = 20000;
constexpr float max_edge_speed = 8.0f;  // units per pixel of pointer movement
constexpr const char* max_edge_format = "%u px";

// The options the card saves at its end when they changed; the folder saves on its own.
struct CardOptions {
    std::uint32_t max_edge;
    bool resize;
    OutputFormat format;
    std::uint8_t quality;
    bool operator==(const CardOptions&) const = default;
};

CardOptions card_options(const Settings& settings) {
    return {settings.max_edge, settings.resize, settings.format, settings.quality};
}

void vertical_gap(float height) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + height);
}

void format_row(App& app, const Palette& palette, float right_edge) {
    const UiText& text = *app.text;
    ImGui::AlignTextToFramePadding();
    ui::text_coloured(text.convert_to, palette.text_secondary);
    // The choices as one group, named by their label: a reader says "1 of 3" and which is chosen.
    const ImVec2 choices = ImGui::GetCursorScreenPos();
    ui::open_group({access::Role::Group, text.convert_to}, choices, choices);
    for (const OutputFormatRow& row : output_format_rows()) {
        ImGui::SameLine();
        const std::string label = output_format_label(row.format, text);
        if (ui::choice_button(label, row.format == app.settings.format, palette))
            app.settings.format = row.format;
    }
    ui::close_group();
    // After the buttons, so a click shows or hides the slider in the same frame.
    const std::optional<QualityScale> scale_of_format =
        output_format_row(app.settings.format).quality;
    if (!scale_of_format) return;
    const std::uint8_t quality_min = std::max(quality_floor, scale_of_format->lowest);
    const std::uint8_t quality_max = scale_of_format->highest;

    const UiScale scale = app.scale;
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + scale(slider_gap));
    const float label_width = ui::text_width(text.quality_label, app.fonts.body);
    const float width =
        std::clamp(right_edge - ImGui::GetCursorScreenPos().x - label_width - scale(slider_reserve),
                   scale(slider_min_width), scale(slider_max_width));
    ui::rail_slider("quality", text.quality_label, app.settings.quality, quality_min, quality_max,
                    width, scale);
    // The value in its own box beside the rail, which takes typing as well.
    ImGui::SameLine();
    ui::number_box("quality value", text.quality_label, app.settings.quality, quality_min,
                   quality_max);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ui::text_coloured(text.quality_label, palette.text_secondary);
}

float max_edge_field_width() {
    // Wide enough for the largest value the field allows.
    return ui::text_width("20000 px") + 2.0f * ImGui::GetStyle().FramePadding.x;
}

void shrink_row(App& app) {
    const UiText& text = *app.text;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, app.scale(shrink_rounding));
    ui::checkbox(text.shrink_label, app.settings.resize, app.scale);
    ImGui::PopStyleVar();

    // Read after the check box, so ticking it enables the field in the same frame.
    const float width = max_edge_field_width();
    ui::continue_wrapping_row(width);
    ImGui::BeginDisabled(!app.settings.resize);
    ImGui::SetNextItemWidth(width);
    ui::number_field("##max_edge", app.settings.max_edge, max_edge_min, max_edge_max,
                     max_edge_speed, max_edge_format);
    ui::take_requested_value(ImGui::GetItemID(), app.settings.max_edge, max_edge_min, max_edge_max);
    const std::string shown = std::to_string(app.settings.max_edge) + " px";
    ui::describe_last_item(
        {.role = access::Role::NumberField,
         .name = text.shrink_label,
         .value = shown,
         .range = access::Range{double(app.settings.max_edge), double(max_edge_min),
                                double(max_edge_max), 1.0}});
    ImGui::EndDisabled();
}

void save_to_row(App& app, const Palette& palette) {
    const UiText& text = *app.text;
    ImGui::AlignTextToFramePadding();
    ui::text_coloured(text.save_to, palette.text_secondary);

    const bool same_folder = !app.settings.out_dir.has_value();
    ui::continue_wrapping_row(ui::toggle_width(text.same_folder, app.scale));
    const ImVec2 choices = ImGui::GetCursorScreenPos();
    ui::open_group({access::Role::Group, text.save_to}, choices, choices);
    ImGui::PushID("same folder");
    if (ui::radio(text.same_folder, same_folder, app.scale) && !same_folder) {
        app.settings.out_dir.reset();
        app.save_settings();
    }
    ImGui::PopID();

    const std::string folder =
        app.settings.out_dir
            ? drawable_text(platform::path_to_utf8_lossy(*app.settings.out_dir), app.fonts)
            : std::string(text.another_folder);
    ui::continue_wrapping_row(ui::toggle_width(folder, app.scale));
    ImGui::PushID("another folder");
    // Every click opens the picker, also on the chosen folder: picking it again saves again.
    if (ui::radio(folder, !same_folder, app.scale, "choice") && app.services.pick_folder) {
        if (std::optional<std::filesystem::path> picked =
                app.services.pick_folder(text.another_folder)) {
            app.choose_out_dir(std::move(*picked));
            app.save_settings();
        }
    }
    ImGui::PopID();
    ui::close_group();
}

}  // namespace

std::string output_format_label(OutputFormat format, const UiText& text) {
    const OutputFormatRow& row = output_format_row(format);
    std::string label(row.label);
    const auto note = std::ranges::find(ui_text_entries, row.label_note, &UiTextEntry::name);
    if (!row.label_note.empty() && note != ui_text_entries.end()) {
        label += " (";
        label += text.*note->field;
        label += ')';
    }
    return label;
}

void draw_options_card(App& app, const Palette& palette) {
    const float right_edge = ImGui::GetContentRegionMaxAbs().x;
    // While a batch runs the options of the next one stay as they are.
    ImGui::BeginDisabled(!app.idle());
    format_row(app, palette, right_edge);
    shrink_row(app);
    save_to_row(app, palette);
    ImGui::EndDisabled();
}

void draw_controls(App& app, const Palette& palette) {
    const std::vector<CodecFamily> families = needed_families(app.batch.items);
    if (!families.empty()) {
        ui::card(palette, palette.warning, app.scale,
                 [&] { draw_extension_card(families, app, palette); });
        vertical_gap(app.scale(block_gap));
    }

    const CardOptions before = card_options(app.settings);
    ui::card(palette, palette.border, app.scale, [&] { draw_options_card(app, palette); });
    if (card_options(app.settings) != before) app.save_settings();
    vertical_gap(app.scale(block_gap));

    draw_convert_row(app, palette);
    if (app.batch.pending != 0 && app.batch.batch_size != 0) draw_progress_bar(app, palette);
}

}  // namespace vantrell
