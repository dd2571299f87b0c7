#include "app/extension_card.hpp"

#include <array>
#include <string>
#include <utility>

#include <imgui.h>

#include "app/widgets/control_widgets.hpp"
#include "app/widgets/widgets.hpp"
#include "batch_list/batch_list.hpp"
#include "i18n/texts.hpp"

namespace vantrell {
namespace {

// Each family's explanation, the entry its row names.
constexpr std::array<std::string_view UiText::*, codec_family_rows.size()> explanations{
#define VANTRELL_EXPLANATION(variant, family_name, explanation, ...) &UiText::explanation,
    VANTRELL_CODEC_FAMILIES(VANTRELL_EXPLANATION)
#undef VANTRELL_EXPLANATION
};

void family_block(CodecFamily family, App& app) {
    const UiText& text = *app.text;
    ui::text_wrapped(text.*explanations[std::to_underlying(family)]);
    bool first = true;
    for (const WindowsExtension& extension : extensions_for(family)) {
        const std::string label = fill_placeholders(
            extension.free ? text.get_name_free : text.get_name, {{"name", extension.name}});
        if (!first) {
            ui::continue_wrapping_row(ui::text_width(label) +
                                      2.0f * ImGui::GetStyle().FramePadding.x);
        }
        first = false;
        // Enabled also while a batch runs: installing does not touch the list.
        if (ui::button(label) && app.services.shell_open) {
            app.services.shell_open(store_link(extension.product_id));
        }
    }
}

}  // namespace

std::span<const WindowsExtension> extensions_for(CodecFamily family) {
    return codec_family_row(family).store_extensions;
}

std::string store_link(std::string_view product_id) {
    std::string link = "ms-windows-store://pdp/?ProductId=";
    link += product_id;
    return link;
}

void draw_extension_card(std::span<const CodecFamily> families, App& app, const Palette& palette) {
    for (const CodecFamily family : families) {
        family_block(family, app);
    }

    const UiText& text = *app.text;
    // Lowers the text to the baseline of the framed button that follows on the same line.
    ImGui::AlignTextToFramePadding();
    ui::text_coloured(text.install_then, palette.text_secondary);
    ImGui::SameLine();
    ImGui::BeginDisabled(!app.idle());
    // Every failed file waits again, also those that failed for another reason; the next batch
    // meets the codec test anew.
    if (ui::button(text.try_again)) retry_failed(app.batch);
    ImGui::EndDisabled();
}

}  // namespace vantrell
