/*
 * Builds the application object in two stages. create_app_without_fonts fills the shell from the
 * services, the saved settings and the command-line paths; create_app calls it, then installs the
 * fonts that this state needs into the current ImGui context's atlas. system_services supplies the
 * callbacks that reach the real dialogs, shell and settings file, and a caller passes them in as
 * the services.
 */
#include "startup/app_creation.hpp"

#include <imgui.h>

#include "fonts_theme/fonts.hpp"
#include "i18n/system_language.hpp"
#include "i18n/texts.hpp"
#include "platform/gui/dialogs.hpp"
#include "platform/process.hpp"
#include "update/update.hpp"

namespace vantrell {

AppServices system_services(RepaintCallback repaint) {
    AppServices services;
    services.pick_files = [](std::string_view title,
                             std::span<const platform::FileFilter> filters) {
        return platform::pick_files(title, filters);
    };
    services.pick_folder = [](std::string_view title) { return platform::pick_folder(title); };
    services.shell_open = [](std::string_view target) { platform::shell_open(target); };
    services.save_settings = [](const Settings& settings) { settings.save(); };
    services.system_language = [] { return detect_system_language(); };
    services.repaint = std::move(repaint);
    return services;
}

std::unique_ptr<AppShell> create_app_without_fonts(std::span<const std::filesystem::path> arguments,
                                                   const update::Installation& installation,
                                                   AppServices services, float content_scale) {
    auto shell = std::make_unique<AppShell>();
    App& app = shell->app;
    app.services = std::move(services);

    // This read sees the update check stamped by the main routine.
    app.settings = Settings::load();
    // An empty service falls back to direct detection. This runs even when the settings name a
    // language, which then wins on the next line.
    const Language system =
        app.services.system_language ? app.services.system_language() : detect_system_language();
    app.language = app.settings.language.value_or(system);

    shell->styles = install_theme();
    apply_theme_override(shell->styles);
    // A zero or negative scale leaves the app's initial scale in place.
    if (content_scale > 0.0f) app.scale = UiScale{content_scale};
    app.text = &texts(app.language);
    app.version_text = update::version_text(installation);

    // The paths before the fonts, so that the first atlas already has the characters of their
    // names.
    app.add_files(arguments);
    return shell;
}

std::unique_ptr<AppShell> create_app(std::span<const std::filesystem::path> arguments,
                                     const update::Installation& installation, AppServices services,
                                     float content_scale) {
    auto shell =
        create_app_without_fonts(arguments, installation, std::move(services), content_scale);
    // fonts_needed() is asked only now, with language and paths set; GetIO() needs a current ImGui
    // context.
    shell->app.fonts = install_fonts(*ImGui::GetIO().Fonts, shell->app.fonts_needed());
    return shell;
}

}  // namespace vantrell
