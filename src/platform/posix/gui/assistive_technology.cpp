#include "platform/gui/assistive_technology.hpp"

#include "platform/posix/gui/at_spi.hpp"
#include "platform/posix/gui/desktop_theme.hpp"

namespace vantrell::platform::at_spi {

AtSpiAdapter* the_adapter = nullptr;
const Atk* the_atk = nullptr;

// --- The adapter -----------------------------------------------------------------------------

AtkObject* AtSpiAdapter::make(Kind kind, NodeId id, unsigned mask) {
    auto* object = static_cast<AtkObject*>(g_object_new(accessible_type(mask), nullptr));
    Accessible* accessible = as_accessible(object);
    accessible->kind = kind;
    accessible->id = id;
    accessible->defunct = false;
    return object;
}

void AtSpiAdapter::toolkit_started() {
    if (connected_) install_util(*the_atk);
}

void AtSpiAdapter::frame_drawn() {
    keys_.frame_drawn();
    if (!connected_ && !failed_ && status_watch_.enabled()) connect();
    if (!connected_) return;
    install_util(*the_atk);
    watch_->serve();
    synchronise();
    watch_->serve();
}

void AtSpiAdapter::connect() {
    the_atk = load_atk();
    if (the_atk == nullptr) {
        failed_ = true;
        return;
    }
    install_util(*the_atk);
    application_ = make(Kind::Application, 0, 0);
    status_ = make(Kind::Status, 0, with_text);
    watch_ = std::make_unique<ContextWatch>();
    // The bridge registers the application with the registry over the accessibility bus, on
    // GLib's default context, which the watch serves from here on.
    if (the_atk->bridge_init(nullptr, nullptr) != 0) {
        failed_ = true;
        watch_.reset();
        return;
    }
    connected_ = true;
    exchange_.set_wanted(true);
    // A frame builds the first tree.
    glfwPostEmptyEvent();
}

void AtSpiAdapter::synchronise() {
    const access::Tree& tree = exchange_.tree();
    if (tree.nodes.empty()) return;
    locale_ = tree.language;
    std::replace(locale_.begin(), locale_.end(), '-', '_');

    // Where each child was, for the removals told below.
    const std::unordered_map<NodeId, std::vector<NodeId>> children_before = std::move(children_);
    index_.clear();
    children_.clear();
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
        const Node& node = tree.nodes[i];
        index_[node.id] = i;
        if (node.parent != access::no_parent)
            children_[tree.nodes[node.parent].id].push_back(node.id);
    }
    const auto place_before = [&](NodeId parent, NodeId child) -> gint {
        const auto siblings = children_before.find(parent);
        if (siblings == children_before.end()) return -1;
        const auto at = std::find(siblings->second.begin(), siblings->second.end(), child);
        return at == siblings->second.end() ? -1 : static_cast<gint>(at - siblings->second.begin());
    };

    // The objects of nodes that have left linger, answering as the node last was.
    const gint64 now = g_get_monotonic_time();
    constexpr gint64 ghost_life = 10 * G_USEC_PER_SEC;
    for (auto place = objects_.begin(); place != objects_.end();) {
        if (index_.contains(place->first)) {
            ++place;
            continue;
        }
        const auto last = std::find_if(last_nodes_.begin(), last_nodes_.end(),
                                       [&](const Node& node) { return node.id == place->first; });
        Ghost ghost{.node = {},
                    .parent = 0,
                    .index = -1,
                    .expires = now + ghost_life,
                    .object = place->second};
        ghost.node.id = place->first;
        if (last != last_nodes_.end()) ghost.node = *last;
        if (last != last_nodes_.end() && last->parent != access::no_parent) {
            ghost.parent = last_nodes_[last->parent].id;
            ghost.index = place_before(ghost.parent, place->first);
        }
        ghost.node.states &= ~access::focused;
        if (const auto old = ghosts_.find(place->first); old != ghosts_.end()) {
            as_accessible(old->second.object)->defunct = true;
            g_object_unref(old->second.object);
            ghosts_.erase(old);
        }
        ghosts_.emplace(place->first, std::move(ghost));
        states_.erase(place->first);
        place = objects_.erase(place);
    }
    for (std::uint32_t i = 0; i < tree.nodes.size(); ++i) {
        const Node& node = tree.nodes[i];
        if (objects_.contains(node.id)) continue;
        const auto kids = children_.find(node.id);
        const bool choices =
            node.role == access::Role::Group && kids != children_.end() &&
            std::all_of(kids->second.begin(), kids->second.end(), [&](NodeId child) {
                return tree.nodes[index_[child]].role == access::Role::RadioButton;
            });
        const unsigned mask = capabilities(node, i == 0, choices);
        // A node back before its object has gone gets that object again.
        if (const auto ghost = ghosts_.find(node.id); ghost != ghosts_.end()) {
            if (G_TYPE_FROM_INSTANCE(ghost->second.object) == accessible_type(mask)) {
                objects_[node.id] = ghost->second.object;
                ghosts_.erase(ghost);
                continue;
            }
        }
        objects_[node.id] = make(Kind::Node, node.id, mask);
    }

    for (const access::Event& event : exchange_.take_events()) {
        AtkObject* object = this->object(event.node);
        switch (event.kind) {
            case access::Event::Kind::FocusMoved:
            case access::Event::Kind::StatesChanged:
                // Told below, bit by bit.
                break;
            case access::Event::Kind::ValueChanged:
                if (object == nullptr) break;
                // Only what has a value tells of it; a row's state is its own text's.
                if (g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(object),
                                               the_atk->value_get_type()))
                    g_object_notify(G_OBJECT(object), "accessible-value");
                // The bridge sends the new description with its event, the value without: when
                // the description is the value.
                if (const Node* changed = node(event.node);
                    changed != nullptr && changed->description.empty())
                    g_object_notify(G_OBJECT(object), "accessible-description");
                break;
            case access::Event::Kind::NameChanged:
                if (object != nullptr) g_object_notify(G_OBJECT(object), "accessible-name");
                break;
            case access::Event::Kind::ChildAdded:
                if (AtkObject* parent = this->object(event.parent); parent && object) {
                    const gint index = get_index_in_parent(object);
                    g_signal_emit_by_name(parent, "children-changed::add", index, object);
                }
                break;
            case access::Event::Kind::ChildRemoved:
                if (const auto ghost = ghosts_.find(event.node); ghost != ghosts_.end()) {
                    if (AtkObject* parent = this->object(event.parent); parent != nullptr)
                        g_signal_emit_by_name(parent, "children-changed::remove",
                                              ghost->second.index, ghost->second.object);
                }
                break;
            case access::Event::Kind::Announcement:
                // A notification that shows is spoken; one that already shows is hidden first.
                if (announcing_) {
                    announcing_ = false;
                    state_changed(status_, ATK_STATE_SHOWING, false);
                }
                announcement_ = event.text;
                g_object_notify(G_OBJECT(status_), "accessible-name");
                announcing_ = true;
                state_changed(status_, ATK_STATE_SHOWING, true);
                break;
        }
    }

    // Objects whose node has been gone a while answer as defunct to whoever still holds them.
    for (auto place = ghosts_.begin(); place != ghosts_.end();) {
        if (place->second.expires > now) {
            ++place;
            continue;
        }
        as_accessible(place->second.object)->defunct = true;
        state_changed(place->second.object, ATK_STATE_DEFUNCT, true);
        g_object_unref(place->second.object);
        place = ghosts_.erase(place);
    }
    last_nodes_ = tree.nodes;

    constexpr std::pair<access::State, AtkStateType> told[] = {
        {access::checked, ATK_STATE_CHECKED},   {access::selected, ATK_STATE_SELECTED},
        {access::expanded, ATK_STATE_EXPANDED}, {access::disabled, ATK_STATE_ENABLED},
        {access::focused, ATK_STATE_FOCUSED},
    };
    // The focus is told only inside the active window, and told once when it becomes active:
    // told also before, it reaches a reader twice, and Orca drops the first as a duplicate while
    // its focus is still on an object that is gone, such as a window closed before this one.
    const bool active = window_active();
    for (const Node& node : tree.nodes) {
        const auto known = states_.find(node.id);
        if (known == states_.end()) {
            states_[node.id] = node.states;
            if (node.has(access::focused) && active && was_active_)
                state_changed(object(node.id), ATK_STATE_FOCUSED, true);
            continue;
        }
        const std::uint32_t changed = known->second ^ node.states;
        known->second = node.states;
        // Losses first, so that the focus leaves one control before it reaches the next.
        for (const bool gained : {false, true})
            for (const auto& [bit, state] : told)
                if ((changed & bit) != 0 && node.has(bit) == gained &&
                    !(bit == access::focused && gained && !(active && was_active_)))
                    state_changed(object(node.id), state,
                                  bit == access::disabled ? !gained : gained);
        // A choice made in a group that answers the selection interface changes its selection.
        if ((changed & node.states & (access::checked | access::selected)) != 0 &&
            node.parent != access::no_parent)
            if (AtkObject* group = object(tree.nodes[node.parent].id);
                group != nullptr && selects_children(group))
                g_signal_emit_by_name(group, "selection-changed");
    }

    if (active != was_active_) {
        was_active_ = active;
        AtkObject* frame = object(root_id());
        state_changed(frame, ATK_STATE_ACTIVE, active);
        g_signal_emit_by_name(frame, active ? "activate" : "deactivate");
        // A reader takes the focus inside a window only once the window is active: the control
        // that had it before is told again, as a toolkit's window does when it is activated.
        if (active)
            for (const Node& node : tree.nodes)
                if (node.has(access::focused))
                    state_changed(object(node.id), ATK_STATE_FOCUSED, true);
    }
}

}  // namespace vantrell::platform::at_spi

namespace vantrell::platform {

std::unique_ptr<AssistiveTechnology> connect_assistive_technology(GLFWwindow* window,
                                                                  access::Exchange& exchange) {
    // Without a session bus there is no accessibility bus either, and nothing to ask.
    auto address = session_bus_address();
    if (!address) return nullptr;
    return std::make_unique<at_spi::AtSpiAdapter>(window, exchange, std::move(*address));
}

}  // namespace vantrell::platform
