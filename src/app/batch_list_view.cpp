#include "app/batch_list_view.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <imgui_internal.h>

#include "app/ui_probe.hpp"
#include "app/widgets/describe.hpp"
#include "app/widgets/widgets.hpp"
#include "base/path_extension.hpp"
#include "base/utf8.hpp"
#include "batch_list/batch_list.hpp"
#include "convert/input_formats.hpp"
#include "fonts_theme/theme.hpp"
#include "platform/gui/text_case.hpp"
#include "platform/text.hpp"

namespace vantrell {
namespace {

constexpr float frame_rounding = 12.0f;
constexpr float list_margin_y = 4.0f;
constexpr float row_height = 36.0f;
constexpr float separator_inset = 14.0f;
constexpr float row_right_space = 8.0f;
constexpr float row_left_space = 14.0f;
constexpr float spinner_size = 14.0f;
constexpr float badge_min_width = 40.0f;
constexpr float badge_padding_x = 6.0f;
constexpr float badge_padding_y = 3.0f;
constexpr float badge_rounding = 5.0f;
constexpr float spinner_stroke = 2.0f;
constexpr float outline_width = 1.0f;
constexpr float hover_outline_width = 2.0f;
constexpr float separator_width = 1.0f;
constexpr std::size_t message_limit = 60;
constexpr float focus_inset = 2.0f;
constexpr float focus_width = 2.0f;
constexpr float focus_rounding = 6.0f;

constexpr std::string_view remove_symbol = "\u2716";
constexpr std::string_view done_symbol = "\u2714";

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Trims Unicode white space from both ends of well-formed UTF-8.
std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        const Utf8Sequence first = decode_utf8_sequence(text);
        if (!is_white_space(first.code_point)) break;
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        const std::size_t start = last_character_start(text);
        const Utf8Sequence last = decode_utf8_sequence(text.substr(start));
        if (!is_white_space(last.code_point)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

ImFont* or_current(ImFont* font) {
    return font != nullptr ? font : ImGui::GetFont();
}

ImVec2 floored(ImVec2 v) {
    return {std::floor(v.x), std::floor(v.y)};
}

// One line of text in the current font from `pos`, cut with an ellipsis where it would pass
// `max_x`. It is submitted as an item so that a tooltip can follow it. Where it was drawn.
ImRect line_item(ImVec2 pos, float max_x, std::string_view text, ImU32 colour) {
    const char* end = text.data() + text.size();
    const ImVec2 full = ui::text_size(text);
    // Widths placed from the right come back with rounding errors: a text placed to fit exactly
    // must not lose its last letter to an ellipsis.
    const bool fits = pos.x + full.x <= max_x + 0.5f;
    const ImVec2 drawn_max{fits ? pos.x + full.x : std::max(pos.x, max_x), pos.y + full.y};
    if (fits) {
        ImGui::GetWindowDrawList()->AddText(pos, colour, text.data(), end);
    } else if (max_x > pos.x) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), pos, drawn_max, max_x, max_x,
                                  text.data(), end, &full);
        ImGui::PopStyleColor();
    }
    ImGui::ItemAdd(ImRect(pos, drawn_max), 0);
    return {pos, drawn_max};
}

void draw_spinner(ImDrawList* draw_list, ImVec2 min, ImU32 colour, UiScale scale) {
    const float size = scale(spinner_size);
    const float thickness = scale(spinner_stroke);
    const float radius = size * 0.5f - thickness * 0.5f;
    const ImVec2 centre{min.x + size * 0.5f, min.y + size * 0.5f};
    const float start = static_cast<float>(ImGui::GetTime()) * 2.0f * IM_PI;
    draw_list->PathArcTo(centre, radius, start, start + 1.5f * IM_PI, 24);
    draw_list->PathStroke(colour, 0, thickness);
    probe_shape("spinner", {}, min, {min.x + size, min.y + size}, colour);
}

// An outline drawn wholly inside `min`..`max`, its outer edge following the frame's rounding.
void outline_inside(ImDrawList* draw_list, ImVec2 min, ImVec2 max, ImU32 colour, float thickness,
                    UiScale scale) {
    const float half = thickness * 0.5f;
    draw_list->AddRect({min.x + half, min.y + half}, {max.x - half, max.y - half}, colour,
                       scale(frame_rounding) - half, 0, thickness);
}

float outline_thickness(bool hovering, UiScale scale) {
    return scale(hovering ? hover_outline_width : outline_width);
}

// A single line centred on `centre`, never wrapped.
void centred_text(ImDrawList* draw_list, ImFont* font, ImVec2 centre, std::string_view text,
                  ImU32 colour) {
    const ImVec2 size = ui::text_size(text, font);
    const ImVec2 pos = floored({centre.x - size.x * 0.5f, centre.y - size.y * 0.5f});
    draw_list->AddText(font, font->FontSize, pos, colour, text.data(), text.data() + text.size());
    ui::describe_area({.role = access::Role::Text, .name = text, .colour = colour}, pos,
                      {pos.x + size.x, pos.y + size.y});
}

// "HEIC · WebP · …": the formats the list takes, as their rows name them.
const std::string& formats_line() {
    static const std::string line = [] {
        std::string joined;
        for (const std::string_view name : drop_zone_names()) {
            if (!joined.empty()) joined += " \u00b7 ";
            joined += name;
        }
        return joined;
    }();
    return line;
}

void draw_drop_zone(const App& app, const Palette& palette, bool hovering) {
    const UiScale scale = app.scale;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size{std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
    const ImVec2 max{min.x + size.x, min.y + size.y};
    // Only a place to hover: the drop itself reaches the frame through the window.
    ImGui::Dummy(size);

    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const ImU32 fill = ui::colour(hovering ? palette.accent_tint : palette.surface);
    draw_list->AddRectFilled(min, max, fill, scale(frame_rounding));
    outline_inside(draw_list, min, max, ui::colour(hovering ? palette.accent : palette.border),
                   outline_thickness(hovering, scale), scale);
    probe_shape("drop zone", {}, min, max, fill);

    // The arrow's icon and the two lines below it, in logical offsets from the zone's centre.
    const float cx = (min.x + max.x) * 0.5f;
    const float cy = (min.y + max.y) * 0.5f;
    const auto at = [&](float dx, float dy) { return ImVec2{cx + scale(dx), cy + scale(dy)}; };
    draw_list->AddCircleFilled(at(0, -44), scale(30.0f),
                               ui::colour(hovering ? palette.surface : palette.accent_tint));
    const ImU32 accent = ui::colour(palette.accent);
    const float stroke = scale(2.5f);
    draw_list->AddLine(at(0, -56), at(0, -33), accent, stroke);
    draw_list->AddLine(at(-9, -42), at(0, -32.5f), accent, stroke);
    draw_list->AddLine(at(9, -42), at(0, -32.5f), accent, stroke);

    centred_text(draw_list, or_current(app.fonts.semibold_hint), at(0, 14), app.text->drop_hint,
                 ui::colour(palette.text_primary));
    centred_text(draw_list, or_current(app.fonts.formats_line), at(0, 46), formats_line(),
                 ui::colour(palette.text_secondary));
}

// The last component of a path as text; empty when there is none.
std::string file_name(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    if (name == "..") return {};
    return platform::path_to_utf8_lossy(name);
}

struct StateText {
    std::string text;
    Rgb colour;
    // Tooltips, read only when the text is hovered.
    const std::filesystem::path* output = nullptr;
    const std::string* message = nullptr;
};

StateText state_text(const ItemStatus& status, const UiText& text, const Palette& palette) {
    if (std::holds_alternative<Waiting>(status)) {
        return {.text = std::string(text.waiting), .colour = palette.text_secondary};
    }
    if (std::holds_alternative<Converting>(status)) {
        return {.text = std::string(text.converting), .colour = palette.accent};
    }
    if (const auto* done = std::get_if<Done>(&status)) {
        return {
            .text = file_name(done->output), .colour = palette.success, .output = &done->output};
    }
    const ConvertFailure& failure = std::get<Failed>(status).failure;
    if (std::holds_alternative<NeedsExtension>(failure)) {
        return {.text = std::string(text.needs_extension),
                .colour = accents_of(palette).warning_text};
    }
    // A fault of ours, not of the file: the row says only that it could not be read.
    const std::string* detail = failure_detail(failure);
    if (detail == nullptr) {
        static const std::string panicked(panicked_text);
        static const std::string not_started(not_started_text);
        return {.text = std::string(text.cannot_read),
                .colour = accents_of(palette).error_text,
                .message = std::holds_alternative<Panicked>(failure) ? &panicked : &not_started};
    }
    return {.text = shorten_message(*detail, text.cannot_read),
            .colour = accents_of(palette).error_text,
            .message = detail};
}

// Readers say a row's place only when asked to (Orca's default): the row tells it itself.
std::string row_place(std::size_t index, const RowContext& context) {
    const std::string n = std::to_string(index + 1);
    const std::string count = std::to_string(context.row_count);
    return fill_placeholders(context.text.row_place, {{"n", n}, {"count", count}});
}

bool hovered() {
    return ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
}

// A row out of view, for a reader only (it counts the list's rows and goes through them): the row
// itself, with no content, and no stop for the keyboard, which asks the list for it. Its place is
// told once it is in view, as a reader comes to it: every such frame names every row.
void describe_hidden_row(ImVec2 min, ImVec2 max, const BatchItem& item, std::size_t index,
                         const RowContext& context) {
    if (!ui::building_tree()) return;
    const ImGuiID id = row_id(item);
    const std::string spoken = drawable_text(spoken_row(item, context.text), context.fonts);
    // Scrolled away, a focused row keeps the focus.
    const std::uint32_t focus = GImGui->NavId == id ? access::focused : 0u;
    ui::open_group({.role = access::Role::ListItem,
                    .name = spoken,
                    .states = (id == context.current_row ? access::selected : 0u) | focus,
                    .position = static_cast<std::uint32_t>(index + 1),
                    .set_size = static_cast<std::uint32_t>(context.row_count)},
                   min, max, 0, id);
    ui::close_group();
}

// A row asked for by the keyboard or a client: scrolled into view, and given the focus, which it
// shows once it is drawn.
void take_row_request(App& app, float first_row_y, float row) {
    const std::optional<ui::RowRequest> request = ui::requested_row();
    if (!request) return;
    const ItemList& items = app.batch.items;
    std::size_t index = items.size();
    if (request->position != 0) {
        index = std::min<std::size_t>(request->position, items.size()) - 1;
    } else {
        for (std::size_t i = 0; i < items.size() && index == items.size(); ++i)
            if (row_id(items[i]) == request->id) index = i;
    }
    if (index >= items.size()) return;
    ImGuiWindow* list = ImGui::GetCurrentWindow();
    const float top = first_row_y + static_cast<float>(index) * row;
    ImGui::ScrollToBringRectIntoView(
        list, ImRect(list->InnerRect.Min.x, top, list->InnerRect.Max.x, top + row));
    if (!request->focus) return;
    ImGuiContext& g = *GImGui;
    if (g.ActiveId != 0) ImGui::ClearActiveID();
    ImGui::FocusWindow(list);
    ImGui::SetFocusID(row_id(items[index]), list);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

}  // namespace

std::string shorten_message(std::string_view message, std::string_view cannot_read) {
    std::string_view line = message.substr(0, message.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string valid = utf8_lossy(line);
    const std::string_view trimmed = trim(valid);
    if (trimmed.empty()) return std::string(cannot_read);

    std::size_t end = 0;
    std::size_t scalars = 0;
    while (end < trimmed.size() && scalars < message_limit) {
        end += decode_utf8_sequence(trimmed.substr(end)).length;
        ++scalars;
    }
    if (end == trimmed.size()) return std::string(trimmed);
    std::string shortened(trimmed.substr(0, end));
    shortened += "\u2026";
    return shortened;
}

std::string badge_text(const std::filesystem::path& path) {
    const std::optional<std::filesystem::path> ext = path_extension(path);
    if (!ext) return {};
    return platform::uppercase(platform::path_to_utf8_lossy(*ext));
}

RowSpan rows_in_view(float first_row_y, float row, float view_min_y, float view_max_y,
                     std::size_t count) {
    if (!(row > 0.0f) || !(view_max_y > view_min_y)) return {};
    // In double: a list of 300,000 rows is millions of pixels tall.
    const double from = (static_cast<double>(view_min_y) - first_row_y) / row;
    const double to = (static_cast<double>(view_max_y) - first_row_y) / row;
    const auto clamp_row = [count](double index) {
        return static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(count)));
    };
    // A row meets the view when it starts above its bottom and ends below its top.
    const std::size_t first = clamp_row(std::floor(from));
    return {first, std::max(first, clamp_row(std::ceil(to)))};
}

ImGuiID row_id(const BatchItem& item) {
    // From the path's own bytes: every row is named in every frame, so no parsing into parts.
    const auto& native = item.path.native();
    const char* bytes = reinterpret_cast<const char*>(native.data());
    return ImGui::GetCurrentWindow()->GetID(
        bytes, bytes + native.size() * sizeof(std::filesystem::path::value_type));
}

std::string spoken_row(const BatchItem& item, const UiText& text) {
    std::string spoken = file_name(item.path);
    spoken += ", ";
    if (const auto* done = std::get_if<Done>(&item.status)) {
        const std::string output = file_name(done->output);
        spoken += fill_placeholders(text.converted_to, {{"name", output}});
        return spoken;
    }
    // Every other state is read as the row shows it; the colours do not matter here.
    spoken += state_text(item.status, text, light_palette).text;
    return spoken;
}

void draw_row(ImVec2 min, ImVec2 max, const BatchItem& item, std::size_t index,
              RowContext& context) {
    const Palette& palette = context.palette;
    const UiScale scale = context.scale;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float centre_y = (min.y + max.y) * 0.5f;
    const float text_top = std::floor(centre_y - ImGui::GetFontSize() * 0.5f);

    // The badge is measured first: the state may take everything else but it and the button.
    const std::string badge = drawable_text(badge_text(item.path), context.fonts);
    ImFont* badge_font = or_current(context.fonts.semibold_badge);
    const ImVec2 badge_text_size = ui::text_size(badge, badge_font);
    const ImVec2 badge_size{
        std::max(badge_text_size.x + 2.0f * scale(badge_padding_x), scale(badge_min_width)),
        badge_text_size.y + 2.0f * scale(badge_padding_y)};
    const std::string name = drawable_text(file_name(item.path), context.fonts);
    StateText state = state_text(item.status, context.text, palette);
    state.text = drawable_text(state.text, context.fonts);

    const ImGuiID id = row_id(item);
    // The tooltips' texts, described with what they belong to: the output's or the whole message
    // for the state.
    std::string state_tip;
    std::string spoken;
    std::string place;
    if (ui::describing()) {
        place = row_place(index, context);
        if (state.output != nullptr)
            state_tip = drawable_text(platform::path_to_utf8_lossy(*state.output), context.fonts);
        if (state.message != nullptr) state_tip = drawable_text(*state.message, context.fonts);
        spoken = drawable_text(spoken_row(item, context.text), context.fonts);
    }
    // The row is an item of the list that takes the focus, read by its file and its state; the
    // list's current row is its selection.
    ImGui::ItemAdd(ImRect(min, max), id);
    ui::open_group({.role = access::Role::ListItem,
                    .name = spoken,
                    .states = id == context.current_row ? access::selected : 0u,
                    .position = static_cast<std::uint32_t>(index + 1),
                    .set_size = static_cast<std::uint32_t>(context.row_count),
                    .description = place},
                   min, max, id);
    if (GImGui->NavId == id && !GImGui->NavDisableHighlight) {
        const float inset = scale(focus_inset);
        draw_list->AddRect({min.x + inset, min.y + inset}, {max.x - inset, max.y - inset},
                           ui::colour(palette.accent), scale(focus_rounding), 0,
                           scale(focus_width));
    }

    // Right to left: space, remove button, state.
    float right = max.x - scale(row_right_space);
    const float button_width = ui::frameless_button_width(remove_symbol, scale);
    ImGui::SetCursorScreenPos(
        {right - button_width, std::floor(centre_y - ImGui::GetFrameHeight() * 0.5f)});
    // Its button too keeps its identity while rows before it come and go: it is the row's.
    ImGui::PushID(static_cast<int>(id));
    ImGui::BeginDisabled(!context.idle);
    if (ui::frameless_button(remove_symbol, context.text.remove_from_list, palette.text_secondary,
                             scale)) {
        context.pending_removal = index;
    }
    ImGui::EndDisabled();
    ui::tooltip(context.text.remove_from_list);
    ImGui::PopID();
    right -= button_width + gap;

    const bool converting = std::holds_alternative<Converting>(item.status);
    const bool done = std::holds_alternative<Done>(item.status);
    const float spinner = scale(spinner_size);
    float marker_width = 0.0f;
    if (converting) marker_width = spinner + gap;
    if (done) marker_width = ui::text_width(done_symbol) + gap;
    // The state takes the width it needs, up to all of the row but the badge and the remove
    // button: the name is what gets cut.
    const float badge_right = min.x + scale(row_left_space) + badge_size.x + gap;
    const float room = std::max(right - marker_width - badge_right, 0.0f);
    const float state_width = std::min(ui::text_width(state.text), room);
    float state_left = right - state_width;
    const ImRect state_rect =
        line_item({state_left, text_top}, right, state.text, ui::colour(state.colour));
    ui::describe_area({.role = access::Role::Text,
                       .name = state.text,
                       .description = state_tip,
                       .colour = ui::colour(state.colour)},
                      state_rect.Min, state_rect.Max);
    if (state.output != nullptr && hovered()) {
        ui::tooltip(drawable_text(platform::path_to_utf8_lossy(*state.output), context.fonts));
    }
    if (state.message != nullptr && hovered()) {
        ui::tooltip_wrapped(drawable_text(*state.message, context.fonts));
    }
    if (converting) {
        state_left -= gap + spinner;
        draw_spinner(draw_list, floored({state_left, centre_y - spinner * 0.5f}),
                     ui::colour(palette.accent), scale);
        context.animating = true;
    }
    if (done) {
        state_left -= marker_width;
        const ImVec2 pos{state_left, text_top};
        const ImU32 colour = ui::colour(palette.success);
        draw_list->AddText(pos, colour, done_symbol.data(),
                           done_symbol.data() + done_symbol.size());
        probe_text(done_symbol, pos, {pos.x + marker_width - gap, pos.y + ImGui::GetFontSize()},
                   colour);
    }

    // Left to right in what is left: space, badge, input name.
    const ImVec2 badge_min =
        floored({min.x + scale(row_left_space), centre_y - badge_size.y * 0.5f});
    const ImVec2 badge_max{badge_min.x + badge_size.x, badge_min.y + badge_size.y};
    const ImU32 accent = ui::colour(palette.accent);
    draw_list->AddRectFilled(badge_min, badge_max, ui::colour(palette.accent_tint),
                             scale(badge_rounding));
    const ImVec2 badge_text_pos =
        floored({badge_min.x + (badge_size.x - badge_text_size.x) * 0.5f,
                 badge_min.y + (badge_size.y - badge_text_size.y) * 0.5f});
    draw_list->AddText(badge_font, badge_font->FontSize, badge_text_pos, accent, badge.data(),
                       badge.data() + badge.size());
    probe_shape("badge", badge, badge_min, badge_max, accent);
    // Read as the file's type.
    ui::describe_area({.role = access::Role::Text, .name = badge, .colour = accent}, badge_min,
                      badge_max);

    const float name_left = badge_max.x + gap;
    // Not described: the row's own name says it.
    const ImU32 name_colour = ImGui::GetColorU32(ImGuiCol_Text);
    const ImRect name_rect =
        line_item({name_left, text_top}, std::max(state_left - gap, name_left), name, name_colour);
    probe_text(name, name_rect.Min, name_rect.Max, name_colour);
    if (hovered())
        ui::tooltip(drawable_text(platform::path_to_utf8_lossy(item.path), context.fonts));
    ui::close_group();
}

void draw_batch_list(App& app, const Palette& palette, bool hovering) {
    if (app.batch.items.empty()) {
        draw_drop_zone(app, palette, hovering);
        return;
    }

    const UiScale scale = app.scale;
    const float margin_y = scale(list_margin_y);
    const float row = scale(row_height);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const ImVec2 size{std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
    // The frame is the scroll area itself: its padding gives the margins above and below the
    // rows, and its rounding keeps the scroll bar inside the corners.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::colour(palette.surface));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, scale(frame_rounding));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, margin_y});
    const bool visible = ImGui::BeginChild(
        "list", size, false,
        ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();

    std::optional<std::size_t> pending_removal;
    if (visible) {
        const ImRect frame = ImGui::GetCurrentWindow()->Rect();
        ImDrawList* draw_list = ImGui::GetWindowDrawList();
        // Rows scrolled into the margins are hidden there.
        ImGui::PushClipRect({frame.Min.x, frame.Min.y + margin_y},
                            {frame.Max.x, frame.Max.y - margin_y}, true);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
        ui::open_group({.role = access::Role::List,
                        .set_size = static_cast<std::uint32_t>(app.batch.items.size())},
                       frame.Min, frame.Max);

        take_row_request(app, ImGui::GetCursorScreenPos().y, row);
        // The current row: the focused one, else the one that had the focus last, kept with the
        // list's window.
        ImGuiWindow* list_window = ImGui::GetCurrentWindow();
        ImGuiStorage& storage = list_window->StateStorage;
        const ImGuiID current_key = list_window->GetID("current row");
        // The focus last looked for among the rows, so that one elsewhere in the list (a ✖
        // clicked) is looked for once.
        const ImGuiID looked_key = list_window->GetID("focus looked for");
        auto current = static_cast<ImGuiID>(storage.GetInt(current_key));
        const ImGuiContext& g = *GImGui;
        if (g.NavWindow == list_window && g.NavId != 0 && g.NavId != current &&
            g.NavId != static_cast<ImGuiID>(storage.GetInt(looked_key))) {
            storage.SetInt(looked_key, static_cast<int>(g.NavId));
            for (const BatchItem& item : app.batch.items) {
                if (row_id(item) != g.NavId) continue;
                current = g.NavId;
                storage.SetInt(current_key, static_cast<int>(current));
                break;
            }
        }

        RowContext context{.idle = app.idle(),
                           .text = *app.text,
                           .palette = palette,
                           .fonts = app.fonts,
                           .scale = scale,
                           .animating = app.animating,
                           .pending_removal = pending_removal,
                           .row_count = app.batch.items.size(),
                           .current_row = current};
        const ImU32 separator = ui::colour(palette.border);
        const float separator_stroke = scale(separator_width);
        const float inset = scale(separator_inset);
        const std::size_t count = app.batch.items.size();
        const ImVec2 first_row = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        const auto row_top = [&](std::size_t i) {
            return static_cast<float>(first_row.y + static_cast<double>(i) * row);
        };
        // Only the rows in view are visited; a list of any length costs the same frame. A reader
        // goes through every row, so while one runs the rest are described too, in list order.
        const ImRect& view = ImGui::GetCurrentWindow()->ClipRect;
        const RowSpan shown = rows_in_view(first_row.y, row, view.Min.y, view.Max.y, count);
        const auto describe_hidden = [&](std::size_t from, std::size_t to) {
            if (!ui::building_tree()) return;
            for (std::size_t i = from; i < to; ++i)
                describe_hidden_row({first_row.x, row_top(i)},
                                    {first_row.x + width, row_top(i + 1)}, app.batch.items[i], i,
                                    context);
        };
        describe_hidden(0, shown.first);
        for (std::size_t i = shown.first; i < shown.end; ++i) {
            const ImVec2 row_min{first_row.x, row_top(i)};
            const ImVec2 row_max{row_min.x + width, row_min.y + row};
            // A list squeezed to no width shows no row, but a reader still counts it.
            if (!ImGui::IsRectVisible(row_min, row_max)) {
                describe_hidden_row(row_min, row_max, app.batch.items[i], i, context);
                continue;
            }
            ImGui::SetCursorScreenPos(row_min);
            draw_row(row_min, row_max, app.batch.items[i], i, context);
            if (i + 1 < count) {
                // Along the row's bottom edge, inside the row.
                const float y = row_max.y - separator_stroke * 0.5f;
                draw_list->AddLine({row_min.x + inset, y}, {row_max.x - inset, y}, separator,
                                   separator_stroke);
            }
        }
        describe_hidden(shown.end, count);
        // The whole list's height, for the scroll bar.
        ImGui::SetCursorScreenPos(first_row);
        ImGui::Dummy({width, row_top(count) - first_row.y});

        ui::close_group();
        ImGui::PopStyleVar();
        ImGui::PopClipRect();
        // Drawn last, so the outline lies over the scroll bar too.
        const ImU32 outline = ui::colour(hovering ? palette.accent : palette.border);
        draw_list->PushClipRect(frame.Min, frame.Max, false);
        outline_inside(draw_list, frame.Min, frame.Max, outline, outline_thickness(hovering, scale),
                       scale);
        draw_list->PopClipRect();
        probe_shape("list frame", {}, frame.Min, frame.Max, outline);
    }
    ImGui::EndChild();

    if (pending_removal) remove_item(app.batch, *pending_removal);
}

}  // namespace vantrell
