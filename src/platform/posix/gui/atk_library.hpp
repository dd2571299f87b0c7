#pragma once

#include <atk/atk.h>

namespace vantrell::platform::at_spi {

// ---------------------------------------------------------------------------------------------
// ATK and its bridge, opened once a reader is on.

struct Atk {
    decltype(&atk_object_get_type) object_get_type;
    decltype(&atk_component_get_type) component_get_type;
    decltype(&atk_action_get_type) action_get_type;
    decltype(&atk_value_get_type) value_get_type;
    decltype(&atk_window_get_type) window_get_type;
    decltype(&atk_text_get_type) text_get_type;
    decltype(&atk_selection_get_type) selection_get_type;
    decltype(&atk_util_get_type) util_get_type;
    decltype(&atk_state_set_new) state_set_new;
    decltype(&atk_state_set_add_state) state_set_add_state;
    decltype(&atk_object_notify_state_change) notify_state_change;
    decltype(&atk_range_new) range_new;
    decltype(&atk_object_get_n_accessible_children) n_children;
    decltype(&atk_object_ref_accessible_child) ref_child;
    decltype(&atk_object_get_parent) get_parent;
    decltype(&atk_object_set_parent) set_parent;
    int (*bridge_init)(int*, char***);
};

// Opened once for the process: neither library can be unloaded, nor the bridge started twice.
const Atk* load_atk();

}  // namespace vantrell::platform::at_spi
