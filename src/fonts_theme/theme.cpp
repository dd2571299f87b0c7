#include "fonts_theme/theme.hpp"

namespace vantrell {
ThemeStyles install_theme() {
    return {};
}
void apply_theme_override(ThemeStyles&) {}
Theme current_theme(const ThemeStyles& styles, Theme system_theme) {
    return styles.forced.value_or(system_theme);
}
void use_theme(const ThemeStyles& styles, Theme theme) {
    ImGui::GetStyle() = theme == Theme::Dark ? styles.dark : styles.light;
}
}  // namespace vantrell
