#include "app/batch_list_view.hpp"

namespace vantrell {
void draw_batch_list(App&, const Palette&, bool) {}
std::string shorten_message(std::string_view message, std::string_view) {
    return std::string(message);
}
std::string badge_text(const std::filesystem::path&) {
    return {};
}
}  // namespace vantrell
