#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/access_frame.hpp"
#include "app/shown_text.hpp"
#include "batch_list/batch_state.hpp"
#include "batch_run/start_batch.hpp"
#include "fonts_theme/fonts.hpp"
#include "fonts_theme/ui_scale.hpp"
#include "i18n/language.hpp"
#include "i18n/texts.hpp"
#include "platform/gui/access_exchange.hpp"
#include "platform/gui/dialogs.hpp"
#include "platform/gui/theme_kind.hpp"
#include "settings/settings.hpp"

namespace vantrell {

// Everything the window reaches outside itself. Start-up fills in the real system; the tests put
// fakes in, so no dialog, shell or settings file is touched by accident.
struct AppServices {
    // Each dialog is given the text of what opened it, its title where the system's have none.
    std::function<std::optional<std::vector<std::filesystem::path>>(
        std::string_view title, std::span<const platform::FileFilter>)>
        pick_files;
    std::function<std::optional<std::filesystem::path>(std::string_view title)> pick_folder;
    std::function<void(std::string_view)> shell_open;
    std::function<void(const Settings&)> save_settings;
    std::function<Language()> system_language;
    RepaintCallback repaint;  // thread-safe; the workers call it after each result
    BatchRunner runner;
};

// What the window system reports for one frame.
struct FrameInput {
    Theme theme = Theme::Light;
    float content_scale = 1.0f;  // the window's, as the system reports it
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
    // The fonts are rasterised at `scale`, and every logical size the regions draw is multiplied
    // by it; the two change together, between frames.
    FontSet fonts;
    UiScale scale;

    // Set by a language or scale change, or by new characters on show; the shell installs these
    // fonts between frames and clears it.
    std::optional<FontRequest> font_request;
    // The characters of the user's texts on show that the fonts were last asked for.
    ShownCharacters shown;
    // Set during a frame that draws an animation (the spinner): the shell draws again soon.
    bool animating = false;
    // Set when the layout changed size in this frame, or new characters asked for fonts: one more
    // frame lets it settle.
    bool relayout = false;
    // What assistive technology reads of the window and asks of it: the adapter of
    // platform/gui/assistive_technology.hpp switches it on.
    access::Exchange access;

    void update(FrameInput& input);

    bool idle() const { return batch.pending == 0; }
    void save_settings() const;
    void change_language(Language language);
    // Between frames, before fonts are installed: a new content scale takes effect at once and
    // asks for fonts rasterised at it.
    void take_content_scale(float content_scale);

    // Every way the window adds files: add_paths, then the new rows' characters are noted.
    void add_files(std::span<const std::filesystem::path> paths);
    // Sets the destination folder and notes its characters.
    void choose_out_dir(std::filesystem::path folder);
    // The fonts for the language, the scale and every character on show now.
    FontRequest fonts_needed();

  private:
    void request_fonts();
    void note_new(const ShownCharacters& added);
    // Characters that arrive during a frame are gathered and asked for once, at its end: one
    // rebuild of the atlas between two frames however many names came in.
    bool new_characters_ = false;
    ui::AccessFrame access_frame_;
};

}  // namespace vantrell
