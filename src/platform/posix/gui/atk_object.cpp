/*
 * Answers ATK's questions about the application, its status notification and the nodes of the
 * accessibility tree. The answers are read from the_adapter at the moment of asking; an object
 * carries only its kind, id and defunct flag to find them by. accessible_type registers one
 * GObject type per set of capabilities, and object_class_init puts the functions here into its
 * class. Objects can outlive what they describe, so the functions check for a defunct object, an
 * absent adapter or a missing node and fall back to a neutral answer.
 */
#include "platform/posix/gui/at_spi.hpp"

namespace vantrell::platform::at_spi {
namespace {

// The table is expanded from the role list and indexed by the enum's value, so the list's order
// must be the enum's order. The assertion below catches a missing or extra row, but not two rows
// swapped.
AtkRole atk_role(access::Role role) {
    static constexpr AtkRole roles[] = {
#define VANTRELL_ATK_ROLE(variant, kind, atk, ...) atk,
        VANTRELL_ACCESS_ROLES(VANTRELL_ATK_ROLE)
#undef VANTRELL_ATK_ROLE
    };
    static_assert(std::size(roles) == access::role_count);
    return roles[static_cast<std::size_t>(role)];
}

// --- AtkObject -------------------------------------------------------------------------------

const gchar* get_name(AtkObject* object) {
    // The text returned here is borrowed: a node's name or the announcement stays the adapter's,
    // and the caller must not free it.
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return "";
    switch (accessible.kind) {
        case Kind::Application:
            return "Vantrell";
        case Kind::Status:
            return the_adapter->announcement().c_str();
        case Kind::Node:
            break;
    }
    const Node* node = the_adapter->node(accessible.id);
    return node != nullptr ? node->name.c_str() : "";
}

// The description is what the control's tooltip says. Without one, a node's text value (a combo
// box's choice, the progress) takes its place: it has none of its own in AT-SPI outside the text
// and value interfaces, and a description's change carries the new text in its event. A slider's
// or a number field's value is read through the value interface already (its row reads it as a
// range): a reader would say it twice.
const gchar* get_description(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr || accessible.kind != Kind::Node) return "";
    const Node* node = the_adapter->node(accessible.id);
    if (node == nullptr) return "";
    // The tooltip wins over the value. With no description, a combo box whose value is "Large" is
    // described as "Large", while a role read as a range gives an empty text.
    if (!node->description.empty()) return node->description.c_str();
    const bool range = access::role_facts(node->role).value == access::ValueRead::Range;
    return range ? "" : node->value.c_str();
}

AtkObject* get_parent(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return nullptr;
    return the_adapter->parent_of(accessible);
}

// The count must agree with the indices ref_child accepts. A root node with 3 children reports 4,
// the last being the notification; the application adds the toolkit's windows to its own children.
gint get_n_children(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return 0;
    auto count = static_cast<gint>(the_adapter->children(accessible).size());
    // The notification follows the window's own children.
    if (accessible.kind == Kind::Node && accessible.id == the_adapter->root_id()) ++count;
    if (accessible.kind == Kind::Application) count += the_adapter->toolkit_window_count();
    return count;
}

// Indices run through the tree's children first, then the extras. Under a root with 3 children, 0
// to 2 are nodes, 3 is the notification and 4 gives null. For an application with 1 child, index 2
// asks for toolkit window 1.
AtkObject* ref_child(AtkObject* object, gint index) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr || index < 0) return nullptr;
    const std::vector<NodeId> children = the_adapter->children(accessible);
    AtkObject* child = nullptr;
    if (static_cast<std::size_t>(index) < children.size())
        child = the_adapter->object(children[static_cast<std::size_t>(index)]);
    else if (static_cast<std::size_t>(index) == children.size() && accessible.kind == Kind::Node &&
             accessible.id == the_adapter->root_id())
        child = the_adapter->status();
    else if (accessible.kind == Kind::Application)
        return the_adapter->toolkit_window(index - static_cast<gint>(children.size()));
    // ATK's callers own the reference they get from this call and drop it when done; without this
    // one they would release the adapter's.
    if (child != nullptr) g_object_ref(child);
    return child;
}

}  // namespace

// The reverse of ref_child for nodes and the notification, with -1 where no place can be given.
gint get_index_in_parent(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return -1;
    if (accessible.kind == Kind::Application) return -1;
    // A gone node takes its index from the adapter's own record, before the parent's current
    // children are searched.
    if (accessible.kind == Kind::Node && the_adapter->gone(accessible.id))
        return the_adapter->ghost_index(accessible.id);
    AtkObject* parent = the_adapter->parent_of(accessible);
    if (parent == nullptr) return -1;
    const std::vector<NodeId> siblings = the_adapter->children(*as_accessible(parent));
    // The notification is not in the list of children, so a search would miss it. Its index is the
    // list's size, the same slot ref_child gives it under the root.
    if (accessible.kind == Kind::Status) return static_cast<gint>(siblings.size());
    const auto place = std::find(siblings.begin(), siblings.end(), accessible.id);
    return place == siblings.end() ? -1 : static_cast<gint>(place - siblings.begin());
}

namespace {

// The defunct flag is not consulted: the application and the notification keep their roles without
// an adapter, and a node whose id finds nothing becomes unknown.
AtkRole get_role(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    switch (accessible.kind) {
        case Kind::Application:
            return ATK_ROLE_APPLICATION;
        case Kind::Status:
            // What Orca speaks, whatever has the focus, when it shows.
            return ATK_ROLE_NOTIFICATION;
        case Kind::Node:
            break;
    }
    const Node* node = the_adapter != nullptr ? the_adapter->node(accessible.id) : nullptr;
    return node != nullptr ? atk_role(node->role) : ATK_ROLE_UNKNOWN;
}

// Builds a new set on each call and hands it to the caller, who owns it.
AtkStateSet* ref_state_set(AtkObject* object) {
    AtkStateSet* set = the_atk->state_set_new();
    const Accessible& accessible = *as_accessible(object);
    const auto add = [&](AtkStateType state) { the_atk->state_set_add_state(set, state); };
    const Node* node = accessible.defunct || the_adapter == nullptr || accessible.kind != Kind::Node
                           ? nullptr
                           : the_adapter->node(accessible.id);
    // A defunct object gets this single state, since nothing else about it can still be read. Past
    // this point a Node kind has a non-null node.
    if (accessible.defunct || (accessible.kind == Kind::Node && node == nullptr)) {
        add(ATK_STATE_DEFUNCT);
        return set;
    }
    const bool shown = accessible.kind == Kind::Application ||
                       (accessible.kind == Kind::Status && the_adapter->announcing()) ||
                       (accessible.kind == Kind::Node && !the_adapter->gone(accessible.id));
    if (shown) {
        add(ATK_STATE_VISIBLE);
        add(ATK_STATE_SHOWING);
    }
    // The remaining states are read from a node, which the other kinds lack, so they must leave
    // here.
    if (accessible.kind != Kind::Node) {
        add(ATK_STATE_ENABLED);
        add(ATK_STATE_SENSITIVE);
        return set;
    }
    if (!node->has(access::disabled)) {
        add(ATK_STATE_ENABLED);
        add(ATK_STATE_SENSITIVE);
    }
    if (node->has(access::focusable)) add(ATK_STATE_FOCUSABLE);
    // A node that is gone may still carry the focused flag; requiring it to be shown keeps it from
    // claiming the focus.
    if (node->has(access::focused) && shown) add(ATK_STATE_FOCUSED);
    if (node->has(access::checked)) add(ATK_STATE_CHECKED);
    if (node->has(access::selected)) add(ATK_STATE_SELECTED);
    // Expandable follows from the role, expanded from the current state. A closed combo box whose
    // role has this pattern is thus expandable without being expanded, which tells it from a
    // control that cannot open.
    if ((access::role_facts(node->role).patterns & access::ExpandCollapse) != 0) {
        add(ATK_STATE_EXPANDABLE);
        if (node->has(access::expanded)) add(ATK_STATE_EXPANDED);
    }
    if (node->role == access::Role::Window && the_adapter->window_active()) add(ATK_STATE_ACTIVE);
    return set;
}

// ATK wants a POSIX-style locale; the tree holds a BCP 47 tag.
const gchar* get_object_locale(AtkObject*) {
    return the_adapter != nullptr ? the_adapter->locale().c_str() : "";
}

AtkAttributeSet* get_attributes(AtkObject* object) {
    if (as_accessible(object)->kind != Kind::Status) return nullptr;
    // Also a live region, for readers that speak its changes rather than its showing.
    AtkAttributeSet* set = nullptr;
    // The caller frees the list together with each attribute, name and value, so all of them are
    // allocated with GLib and even the constant texts are duplicated.
    for (const char* name : {"live", "container-live"}) {
        auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        attribute->name = g_strdup(name);
        attribute->value = g_strdup("polite");
        set = g_slist_append(set, attribute);
    }
    return set;
}

// GObject runs this when the class of a registered type is first set up. Slots not assigned here
// keep what they inherit from AtkObject.
void object_class_init(gpointer klass, gpointer) {
    auto* object_class = static_cast<AtkObjectClass*>(klass);
    object_class->get_name = get_name;
    object_class->get_description = get_description;
    object_class->get_parent = get_parent;
    object_class->get_n_children = get_n_children;
    object_class->ref_child = ref_child;
    object_class->get_index_in_parent = get_index_in_parent;
    object_class->get_role = get_role;
    object_class->ref_state_set = ref_state_set;
    object_class->get_object_locale = get_object_locale;
    object_class->get_attributes = get_attributes;
}

}  // namespace

// Null covers four cases: a defunct object, no adapter, a kind other than Node, and an id the
// adapter no longer finds.
const Node* node_of(gpointer object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr || accessible.kind != Kind::Node)
        return nullptr;
    return the_adapter->node(accessible.id);
}

// GObject ties interfaces to a type, not to an instance, so objects with different capabilities
// need different types. The mask is the index into the cache and must be below
// capability_combinations; it is not checked here.
GType accessible_type(unsigned mask) {
    static GType types[capability_combinations] = {};
    // Zero is no valid GType, so it marks a mask not registered yet. The cache is needed for more
    // than speed: GObject refuses a second registration under the same name.
    if (types[mask] != 0) return types[mask];
    const GTypeInfo info = {
        .class_size = sizeof(AccessibleClass),
        .base_init = nullptr,
        .base_finalize = nullptr,
        .class_init = object_class_init,
        .class_finalize = nullptr,
        .class_data = nullptr,
        .instance_size = sizeof(Accessible),
        .n_preallocs = 0,
        .instance_init = nullptr,
        .value_table = nullptr,
    };
    // The mask makes the name unique: mask 5 becomes "VantrellAccessible5".
    const std::string name = "VantrellAccessible" + std::to_string(mask);
    const GType type = g_type_register_static(the_atk->object_get_type(), name.c_str(), &info,
                                              static_cast<GTypeFlags>(0));
    const GInterfaceInfo component = {component_init, nullptr, nullptr};
    // The component interface is added whatever the mask, so even mask 0 has it.
    g_type_add_interface_static(type, the_atk->component_get_type(), &component);
    struct Interface {
        unsigned capability;
        GType type;
        GInterfaceInitFunc init;
    };
    const Interface interfaces[] = {
        {with_actions, the_atk->action_get_type(), action_init},
        {with_value, the_atk->value_get_type(), value_init},
        {as_window, the_atk->window_get_type(), window_init},
        {with_text, the_atk->text_get_type(), text_init},
        {with_selection, the_atk->selection_get_type(), selection_init},
    };
    for (const Interface& each : interfaces) {
        // An interface left out here is one the object does not claim at all, so a reader is not
        // offered, say, a value on a control that has none.
        if ((mask & each.capability) == 0) continue;
        const GInterfaceInfo added = {each.init, nullptr, nullptr};
        g_type_add_interface_static(type, each.type, &added);
    }
    types[mask] = type;
    return type;
}

}  // namespace vantrell::platform::at_spi
