#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch_list/batch_state.hpp"
#include "convert/batch/start_batch.hpp"
#include "fonts_theme/fonts.hpp"
#include "fonts_theme/theme_kind.hpp"
#include "i18n/language.hpp"
#include "i18n/texts.hpp"
#include "platform/gui/dialogs.hpp"
#include "settings/settings.hpp"

namespace vantrell {

// Everything the window reaches outside itself. Start-up fills in the real system; the tests put
// fakes in, so no dialog, shell or settings file is touched by accident.
struct AppServices {
    std::function<std::optional<std::vector<std::filesystem::path>>(
        std::span<const platform::FileFilter>)>
        pick_files;
    std::function<std::optional<std::filesystem::path>()> pick_folder;
    std::function<void(std::string_view)> shell_open;
    std::function<void(const Settings&)> save_settings;
    std::function<Language()> system_language;
    RepaintCallback repaint;  // thread-safe; the workers call it after each result
    BatchRunner runner;
};

// What the window system reports for one frame.
struct FrameInput {
    Theme theme = Theme::Light;
    bool files_hovering = false;
    std::vector<std::filesystem::path> dropped;  // taken (and cleared) by the frame only when idle
};

struct App {
    Settings settings;
    std::string version_text;
    Language language = Language::En;
    const UiText* text = nullptr;
    BatchState batch;
    AppServices services;
    FontSet fonts;

    // Set by a language change; the shell installs these fonts between frames and clears it.
    std::optional<FontRequest> font_request;
    // Set during a frame that draws an animation (the spinner): the shell draws again soon.
    bool animating = false;
    // Set when the layout changed size in this frame: one more frame lets it settle.
    bool relayout = false;

    void update(FrameInput& input);

    bool idle() const { return batch.pending == 0; }
    void save_settings() const;
    void change_language(Language language);
};

}  // namespace vantrell
