#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "app/app.hpp"
#include "fonts_theme/theme.hpp"
#include "update/installation.hpp"

namespace vantrell {

// The application object with the two theme styles the shell switches between.
struct AppShell {
    ThemeStyles styles;
    App app;
};

// Application creation, once, before the first frame: settings, language, theme, texts, the
// version of `installation`, then the command-line paths, at `content_scale`; no fonts yet, and
// neither the window nor ImGui's context is needed. `app.fonts_needed()` then says what the
// first atlas must hold.
std::unique_ptr<AppShell> create_app_without_fonts(std::span<const std::filesystem::path> arguments,
                                                   const update::Installation& installation,
                                                   AppServices services, float content_scale);

// The same with the fonts installed into the current ImGui context's atlas.
std::unique_ptr<AppShell> create_app(std::span<const std::filesystem::path> arguments,
                                     const update::Installation& installation, AppServices services,
                                     float content_scale = 1.0f);

// The services of the real system: dialogs, shell, settings file, system language.
AppServices system_services(RepaintCallback repaint);

}  // namespace vantrell
