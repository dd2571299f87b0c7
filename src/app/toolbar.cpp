/*
 * Draws the row of buttons and carries out a click at once, within the same frame. The two add
 * buttons open a dialog through app.services and hand what was chosen to app.add_files; a
 * cancelled dialog changes nothing.
 */
#include "app/toolbar.hpp"

#include <array>
#include <filesystem>

#include <imgui.h>

#include "app/widgets/widgets.hpp"
#include "batch_list/batch_list.hpp"
#include "convert/input_formats.hpp"
#include "platform/gui/dialogs.hpp"

namespace vantrell {
namespace {

void add_photos(App& app) {
    // A missing dialog service counts as a cancelled dialog.
    if (!app.services.pick_files) return;
    const std::array filters{
        platform::FileFilter{app.text->images_filter, dialog_extensions()},
        platform::FileFilter{app.text->all_files_filter, {}},
    };
    const auto chosen = app.services.pick_files(app.text->add_photos, filters);
    if (chosen) app.add_files(*chosen);
}

void add_folder(App& app) {
    if (!app.services.pick_folder) return;
    const auto chosen = app.services.pick_folder(app.text->add_folder);
    // add_files takes a span of paths, so the one folder is passed as a span of length 1 over the
    // optional's own value.
    if (chosen) app.add_files(std::span(&*chosen, 1));
}

}  // namespace

void draw_toolbar(App& app, const Palette&) {
    const UiText& text = *app.text;
    // Opened even when idle, with false, so that the EndDisabled below always has its partner.
    ImGui::BeginDisabled(!app.idle());
    if (ui::button(text.add_photos)) add_photos(app);
    ImGui::SameLine();
    if (ui::button(text.add_folder)) add_folder(app);
    if (!app.batch.items.empty()) {
        ImGui::SameLine();
        if (ui::button(text.clear)) clear_items(app.batch);
    }
    ImGui::EndDisabled();
}

}  // namespace vantrell
