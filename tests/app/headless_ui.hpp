#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/app.hpp"
#include "app/ui_probe.hpp"
#include "fonts_theme/theme.hpp"
#include "platform/gui/access_tree.hpp"

namespace vantrell::test {

// Drives App::update in a Dear ImGui context without a window: a fixed display size, a font
// atlas built in memory, mouse positions and button states fed by hand. The display is given in
// logical pixels and drawn at a content scale, as a window on a scaled monitor is. Every frame's
// widgets are recorded by the probe, so tests find controls by their visible text.
//
// Services are fakes: dialogs answer from `next_files` / `next_folder`, shell calls and settings
// saves are recorded, and no batch starts a real thread unless the test sets services.runner.
class HeadlessUi {
  public:
    explicit HeadlessUi(Language language = Language::En, ImVec2 display = {720, 620},
                        float scale = 1.0f);
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    App app;
    FrameInput input;  // theme, hovering and drops for the next frame
    UiProbe probe;     // the last frame's widgets
    ThemeStyles styles;

    // Dialog answers and what the fakes saw.
    std::optional<std::vector<std::filesystem::path>> next_files;
    std::optional<std::filesystem::path> next_folder;
    int file_dialogs = 0;
    int folder_dialogs = 0;
    std::vector<std::string> dialog_titles;  // of every dialog asked for, in order
    std::vector<std::string> opened;         // shell_open targets
    std::vector<Settings> saved;             // every save, in order
    Language system_language = Language::En;

    // One frame; a new content scale and the fonts a language or scale change requested are taken
    // before it, as the shell does.
    void frame();
    // The window moves to a monitor of another content scale: the display grows with it, as the
    // system resizes the window, from the next frame on.
    void set_content_scale(float scale);
    // Frames until the layout has settled (at most a few).
    void settle();

    // The first probed item of `kind` (any kind when empty) whose label or value is `label` (a
    // number field is found by the number it shows, the language menu by the language), or null.
    const ProbedItem* find(std::string_view label, std::string_view kind = {}) const;
    std::vector<const ProbedItem*> find_all(std::string_view kind) const;
    bool has_text(std::string_view label) const { return find(label) != nullptr; }

    // Moves the mouse over the item and clicks it (press and release in separate frames), then
    // settles. Fails the test when the item is not there.
    void click(std::string_view label, std::string_view kind = {});
    // The same without settling: the last frame drawn is the one in which the widget reports
    // the click, so a test can look at exactly that frame.
    void press_and_release(std::string_view label, std::string_view kind = {});
    // Presses and releases the mouse at `position`, one frame each, without settling.
    void click_at(ImVec2 position);
    void hover(std::string_view label, std::string_view kind = {});
    void move_mouse(ImVec2 position);

    // The keyboard: a key pressed in one frame and released in the next (Tab, Space, Enter,
    // Escape and the arrows are mapped), and characters typed one frame each.
    void press_key(ImGuiKey key, bool shift = false);
    void type(std::string_view characters);

    // The accessibility tree of the last frame, once switched on with `want_tree`.
    void want_tree();
    const access::Tree& tree() const;
    // The first node of `role` named `name`, or null.
    const access::Node* node(access::Role role, std::string_view name) const;
    // The focused node, or null.
    const access::Node* focused() const;

  private:
    ImGuiContext* context_ = nullptr;
    ImVec2 logical_display_;
};

}  // namespace vantrell::test
