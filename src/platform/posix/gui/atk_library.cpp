/*
 * Binds the ATK and bridge functions by name at run time and gives the process one shared table of
 * pointers to them. A caller goes through load_atk, whose first call runs open_atk; later calls
 * return the stored outcome. Code that calls ATK through this table needs no link to the library,
 * and a system without it yields null.
 */
#include "platform/posix/gui/atk_library.hpp"

#include <optional>

#include "platform/posix/loaded_library.hpp"

namespace vantrell::platform::at_spi {
namespace {

std::optional<Atk> open_atk() {
    const auto atk_library = LoadedLibrary::open("libatk-1.0.so.0");
    const auto bridge_library = LoadedLibrary::open("libatk-bridge-2.0.so.0");
    if (!atk_library || !bridge_library) return std::nullopt;
    Atk atk{};
    // The chain stops at the first symbol that fails to bind, and a partly filled table is then
    // dropped, so whoever holds an Atk can call its members without checking each one.
    const bool bound =
        atk_library->bind("atk_object_get_type", atk.object_get_type) &&
        atk_library->bind("atk_component_get_type", atk.component_get_type) &&
        atk_library->bind("atk_action_get_type", atk.action_get_type) &&
        atk_library->bind("atk_value_get_type", atk.value_get_type) &&
        atk_library->bind("atk_window_get_type", atk.window_get_type) &&
        atk_library->bind("atk_text_get_type", atk.text_get_type) &&
        atk_library->bind("atk_selection_get_type", atk.selection_get_type) &&
        atk_library->bind("atk_util_get_type", atk.util_get_type) &&
        atk_library->bind("atk_state_set_new", atk.state_set_new) &&
        atk_library->bind("atk_state_set_add_state", atk.state_set_add_state) &&
        atk_library->bind("atk_object_notify_state_change", atk.notify_state_change) &&
        atk_library->bind("atk_range_new", atk.range_new) &&
        atk_library->bind("atk_object_get_n_accessible_children", atk.n_children) &&
        atk_library->bind("atk_object_ref_accessible_child", atk.ref_child) &&
        atk_library->bind("atk_object_get_parent", atk.get_parent) &&
        atk_library->bind("atk_object_set_parent", atk.set_parent) &&
        bridge_library->bind("atk_bridge_adaptor_init", atk.bridge_init);
    if (!bound) return std::nullopt;
    return atk;
}

}  // namespace

const Atk* load_atk() {
    // A failure is kept too: once open_atk has returned nothing, later calls give null without
    // trying again.
    static const std::optional<Atk> atk = open_atk();
    return atk ? &*atk : nullptr;
}

}  // namespace vantrell::platform::at_spi
