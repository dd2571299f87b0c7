#include "app/app.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/batch_list_view.hpp"
#include "app/controls.hpp"
#include "app/footer.hpp"
#include "app/shown_text.hpp"
#include "app/toolbar.hpp"
#include "app/widgets/describe.hpp"
#include "app/widgets/widgets.hpp"
#include "batch_list/add_paths.hpp"
#include "batch_list/batch_list.hpp"
#include "batch_run/start_batch.hpp"
#include "fonts_theme/palette.hpp"
#include "i18n/system_language.hpp"
#include "platform/memory.hpp"

namespace vantrell {
namespace {

struct Margins {
    float left, right, top, bottom;

    Margins scaled(UiScale scale) const {
        return {scale(left), scale(right), scale(top), scale(bottom)};
    }
};

constexpr Margins footer_margins{16, 16, 6, 8};
constexpr Margins controls_margins{16, 16, 10, 6};
constexpr Margins toolbar_margins{16, 16, 14, 10};
constexpr Margins central_margins{16, 16, 0, 0};

// The window is cleared to the background before each frame (render_frame): the root and its
// regions draw on it without filling it again, which a software renderer pays for pixel by pixel
// in every frame.
constexpr ImGuiWindowFlags region_flags =
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
    ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBackground;

// Draws one region of the window at `top_left` with `size`, on the background and with
// `margins` inside, and returns the height its content asked for (margins included).
template <typename Draw>
float draw_region(const char* id, ImVec2 top_left, ImVec2 size, Margins margins, Draw&& draw) {
    ImGui::SetCursorScreenPos(top_left);
    ui::open_group({access::Role::Group, {}}, top_left, {top_left.x + size.x, top_left.y + size.y});
    // The child's padding gives the side margins; the top margin is a cursor offset, so top and
    // bottom may differ.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {margins.left, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::BeginChild(id, size, false, region_flags);
    ImGui::PopStyleVar(3);
    ImGui::SetCursorPosY(margins.top);
    const float start = ImGui::GetCursorScreenPos().y;
    draw();
    const ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float used = window->DC.CursorMaxPos.y - start;
    ImGui::EndChild();
    ui::close_group();
    return std::ceil(margins.top + used + margins.bottom);
}

// A region's height before it has been measured (the first frame): its rows of frame-high
// controls and its padding, in unscaled pixels.
struct UnmeasuredHeight {
    float frames;
    float padding;
};
constexpr UnmeasuredHeight unmeasured_footer{.frames = 1.0f, .padding = 14.0f};
constexpr UnmeasuredHeight unmeasured_controls{.frames = 4.0f, .padding = 80.0f};
constexpr UnmeasuredHeight unmeasured_toolbar{.frames = 1.0f, .padding = 24.0f};

// Heights of the regions sized by their content. Like any immediate-mode panel they use the
// height measured in the previous frame; a change asks for one more frame.
float remembered_height(ImGuiID id, UnmeasuredHeight unmeasured, float frame, UiScale scale) {
    return ImGui::GetStateStorage()->GetFloat(
        id, unmeasured.frames * frame + scale(unmeasured.padding));
}

bool remember_height(ImGuiID id, float height) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (storage->GetFloat(id, -1.0f) == height) return false;
    storage->SetFloat(id, height);
    return true;
}

// What a screen reader says once a batch has ended: the counts the list shows.
std::string batch_end_announcement(const BatchState& batch, const UiText& text) {
    const std::string done = std::to_string(done_count(batch.items));
    const std::size_t failed = failed_count(batch.items);
    if (failed == 0) return fill_placeholders(text.n_converted, {{"n", done}});
    return fill_placeholders(text.converted_and_failed,
                             {{"n", done}, {"failed", std::to_string(failed)}});
}

}  // namespace

void App::save_settings() const {
    if (services.save_settings) services.save_settings(settings);
}

FontRequest App::fonts_needed() {
    const Language system =
        services.system_language ? services.system_language() : detect_system_language();
    // Gathered anew: characters of files that have left the list leave the atlas too.
    shown = shown_characters(batch.items, settings);
    new_characters_ = false;
    return FontRequest{language, system, scale, shown.texts.sorted(), shown.badges.sorted()};
}

void App::request_fonts() {
    font_request = fonts_needed();
}

void App::note_new(const ShownCharacters& added) {
    if (shown.lacks_any_of(added)) new_characters_ = true;
}

void App::add_files(std::span<const std::filesystem::path> paths) {
    const std::size_t before = batch.items.size();
    add_paths(batch, paths);
    ShownCharacters added;
    for (std::size_t i = before; i < batch.items.size(); ++i)
        add_item_text(added, batch.items[i]);
    note_new(added);
}

void App::choose_out_dir(std::filesystem::path folder) {
    ShownCharacters added;
    add_path_text(added, folder);
    settings.out_dir = std::move(folder);
    note_new(added);
}

void App::change_language(Language chosen) {
    language = chosen;
    text = &texts(chosen);
    request_fonts();
    settings.language = chosen;
    save_settings();
}

void App::take_content_scale(float content_scale) {
    // A system that reports no scale (or nonsense) keeps the one in force.
    if (!(content_scale > 0.0f) || content_scale == scale.factor) return;
    scale = UiScale{content_scale};
    request_fonts();
}

void App::update(FrameInput& input) {
    animating = false;
    relayout = false;

    // Results first, so this frame draws the state they leave; the last one ends the batch.
    const bool was_running = batch.running();
    drain_events(batch, [this](const ConvertEvent& event) {
        ShownCharacters added;
        add_outcome_text(added, event.result);
        note_new(added);
    });
    // The workers' pictures were freed in their own arenas, which keep the pages otherwise: a
    // batch of hundreds of photos would end bigger than a batch of a few.
    const bool batch_ended = was_running && !batch.running();
    if (batch_ended) platform::return_free_memory();

    // A drop while a batch runs is lost: nothing queues it.
    if (idle() && !input.dropped.empty()) add_files(input.dropped);
    input.dropped.clear();

    access_frame_.begin(access);
    ui::install_access_frame(&access_frame_);

    const Palette& palette = palette_for(input.theme);
    const bool hovering = input.files_hovering && idle();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("Vantrell", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar(3);

    const ImVec2 origin = viewport->WorkPos;
    const float width = viewport->WorkSize.x;
    const float height = viewport->WorkSize.y;
    const ImGuiID footer_id = ImGui::GetID("footer height");
    const ImGuiID controls_id = ImGui::GetID("controls height");
    const ImGuiID toolbar_id = ImGui::GetID("toolbar height");
    const float frame = ImGui::GetFrameHeight();
    const float footer_height = remembered_height(footer_id, unmeasured_footer, frame, scale);
    const float controls_height = remembered_height(controls_id, unmeasured_controls, frame, scale);
    const float toolbar_height = remembered_height(toolbar_id, unmeasured_toolbar, frame, scale);

    // The region added first takes the outermost strip: footer at the very bottom, the controls
    // above it, the toolbar at the top, the list in what is left.
    const float footer_top = origin.y + height - footer_height;
    const float footer_used =
        draw_region("footer", {origin.x, footer_top}, {width, footer_height},
                    footer_margins.scaled(scale), [&] { draw_footer(*this, palette); });
    const float controls_top = footer_top - controls_height;
    const float controls_used =
        draw_region("controls", {origin.x, controls_top}, {width, controls_height},
                    controls_margins.scaled(scale), [&] { draw_controls(*this, palette); });
    const float toolbar_used =
        draw_region("toolbar", origin, {width, toolbar_height}, toolbar_margins.scaled(scale),
                    [&] { draw_toolbar(*this, palette); });
    const float central_top = origin.y + toolbar_height;
    const float central_height = std::max(controls_top - central_top, 1.0f);
    draw_region("central", {origin.x, central_top}, {width, central_height},
                central_margins.scaled(scale), [&] { draw_batch_list(*this, palette, hovering); });

    // The heights live in the root window's storage, so they are kept before it ends.
    relayout = remember_height(footer_id, footer_used) |
               remember_height(controls_id, controls_used) |
               remember_height(toolbar_id, toolbar_used);
    ImGui::End();
    ui::install_access_frame(nullptr);
    std::optional<std::string> announcement;
    if (batch_ended && access.wanted()) announcement = batch_end_announcement(batch, *text);
    access_frame_.end(access, language_tag(language), ImGui::GetTime(), std::move(announcement));

    // The fonts change the layout: one more frame draws with them.
    if (new_characters_) {
        request_fonts();
        relayout = true;
    }
}

}  // namespace vantrell
