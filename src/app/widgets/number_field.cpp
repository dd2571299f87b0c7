#include "app/widgets/number_field.hpp"

#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

namespace vantrell::ui {
namespace {

// The number typed so far into the field `id`, while it is being typed; none when the text is
// not a plain number.
std::optional<std::uint64_t> typed_number(ImGuiID id) {
    const ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state == nullptr) return std::nullopt;
    std::uint64_t number = 0;
    int digits = 0;
    for (int i = 0; i < state->CurLenW; ++i) {
        const ImWchar c = state->TextW[i];
        if (c == ' ') continue;
        if (c < '0' || c > '9' || ++digits > 12) return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits == 0) return std::nullopt;
    return number;
}

template <typename Number>
bool edit(const char* label, ImGuiDataType type, Number& value, Number min, Number max, float speed,
          const char* format) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(label);
    // While typing, the field edits a draft kept with the toolkit's own state of the window.
    ImGuiStorage& storage = window->StateStorage;
    const ImGuiID draft_key = ImHashStr("draft", 0, id);
    const ImGuiID typing_key = ImHashStr("typing", 0, id);
    const bool was_typing = storage.GetBool(typing_key);
    Number edited = was_typing ? static_cast<Number>(storage.GetInt(draft_key)) : value;
    const bool moved = ImGui::DragScalar(label, type, &edited, speed, &min, &max, format,
                                         ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::TempInputIsActive(id)) {
        storage.SetBool(typing_key, true);
        storage.SetInt(draft_key, static_cast<int>(edited));
        const std::optional<std::uint64_t> typed = typed_number(id);
        // Complete: in range, and one more digit would pass the maximum.
        if (!typed || *typed < min || *typed > max || *typed * 10 <= max || *typed == value)
            return false;
        value = static_cast<Number>(*typed);
        return true;
    }
    storage.SetBool(typing_key, false);
    // The typing ended (Enter, leaving the field, Escape putting the old text back): the draft,
    // already kept in range, is the value.
    if (!was_typing && !moved) return false;
    const bool changed = edited != value;
    value = edited;
    return changed;
}

}  // namespace

bool number_field(const char* label, std::uint8_t& value, std::uint8_t min, std::uint8_t max,
                  float speed, const char* format) {
    return edit(label, ImGuiDataType_U8, value, min, max, speed, format);
}

bool number_field(const char* label, std::uint32_t& value, std::uint32_t min, std::uint32_t max,
                  float speed, const char* format) {
    return edit(label, ImGuiDataType_U32, value, min, max, speed, format);
}

}  // namespace vantrell::ui
