#pragma once

// What the pieces of the AT-SPI adapter share: the adapter itself, which the ATK callbacks find
// through `the_adapter`, and the objects it hands the bridge.

#include <GLFW/glfw3.h>
#include <atk/atk.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gui/assistive_technology.hpp"
#include "platform/posix/gui/atk_library.hpp"
#include "platform/posix/gui/bus_status_watch.hpp"
#include "platform/posix/gui/glib_context_watch.hpp"
#include "platform/posix/gui/key_report.hpp"

namespace vantrell::platform::at_spi {

using access::Node;
using access::NodeId;

class AtSpiAdapter;
bool tell_key_listeners(AtkKeyEventStruct& event);

// One program, one window: the ATK callbacks, which carry only the object, find the adapter here.
extern AtSpiAdapter* the_adapter;
extern const Atk* the_atk;

// GTK's accessibility, once a file dialog has initialised GTK: its root lists GTK's windows, and
// its utility is the one GTK's key presses reach listeners through.
struct GtkAccessibility {
    bool started = false;
    AtkObject* root = nullptr;
    guint (*add_key_listener)(AtkKeySnoopFunc, gpointer) = nullptr;
    void (*remove_key_listener)(guint) = nullptr;
};
extern GtkAccessibility gtk_accessibility;

enum class Kind : std::uint8_t { Application, Node, Status };

// Every accessible object: the application, one per node of the tree, and the notification that
// carries announcements.
struct Accessible {
    AtkObject parent;
    Kind kind;
    NodeId id;
    bool defunct;
};
struct AccessibleClass {
    AtkObjectClass parent;
};

inline Accessible* as_accessible(gpointer object) {
    return static_cast<Accessible*>(object);
}

// What interfaces a node's object implements, as bits; one registered type per combination.
enum Capability : unsigned {
    with_actions = 1u << 0,
    with_value = 1u << 1,
    as_window = 1u << 2,
    with_text = 1u << 3,       // static text, whose characters and words a reader can step through
    with_selection = 1u << 4,  // a choice of one among its children
};
constexpr unsigned capability_combinations = 1u << 5;

// The interfaces of each role's row besides those below.
inline unsigned role_capabilities(access::Role role) {
    static constexpr unsigned of_role[] = {
#define VANTRELL_ATK_INTERFACES(variant, kind, atk_role, interfaces, ...) interfaces,
        VANTRELL_ACCESS_ROLES(VANTRELL_ATK_INTERFACES)
#undef VANTRELL_ATK_INTERFACES
    };
    static_assert(std::size(of_role) == access::role_count);
    return of_role[static_cast<std::size_t>(role)];
}

// `choices`: the node's children are radio buttons or a menu's entries.
inline unsigned capabilities(const Node& node, bool root, bool choices) {
    unsigned mask = role_capabilities(node.role);
    if ((node.actions & (access::press | access::toggle | access::select)) != 0)
        mask |= with_actions;
    if (root) mask |= as_window;
    if (choices) mask |= with_selection;
    return mask;
}

// The actions in the order the action interface numbers them, with their AT-SPI names.
constexpr std::pair<access::Action, const char*> action_names[] = {
    {access::press, "click"}, {access::toggle, "toggle"}, {access::select, "select"}};

class AtSpiAdapter final : public AssistiveTechnology {
  public:
    AtSpiAdapter(GLFWwindow* window, access::Exchange& exchange, std::string bus_address)
        : window_(window),
          exchange_(exchange),
          status_watch_(std::move(bus_address)),
          keys_(window, tell_key_listeners) {
        the_adapter = this;
    }
    ~AtSpiAdapter() override {
        // The bridge cannot be unloaded and may still be asked: the objects answer as defunct.
        for (auto& [id, object] : objects_) {
            as_accessible(object)->defunct = true;
            g_object_unref(object);
        }
        objects_.clear();
        for (auto& [id, ghost] : ghosts_) {
            as_accessible(ghost.object)->defunct = true;
            g_object_unref(ghost.object);
        }
        ghosts_.clear();
        watch_.reset();
        the_adapter = nullptr;
    }

    void frame_drawn() override;

    // For the ATK callbacks, on the window's thread. A node that has left answers as it was
    // for a while (`gone`).
    const Node* node(NodeId id) const {
        const auto place = index_.find(id);
        if (place == index_.end()) {
            const auto ghost = ghosts_.find(id);
            return ghost != ghosts_.end() ? &ghost->second.node : nullptr;
        }
        const auto& nodes = exchange_.tree().nodes;
        if (place->second < nodes.size() && nodes[place->second].id == id)
            return &nodes[place->second];
        return exchange_.tree().find(id);
    }
    bool gone(NodeId id) const { return !index_.contains(id) && ghosts_.contains(id); }
    // Where a node that has left last was among its siblings.
    gint ghost_index(NodeId id) const {
        const auto ghost = ghosts_.find(id);
        return ghost != ghosts_.end() ? ghost->second.index : -1;
    }
    AtkObject* object(NodeId id) const {
        const auto place = objects_.find(id);
        return place == objects_.end() ? nullptr : place->second;
    }
    AtkObject* application() const { return application_; }
    // The frame, once the tree has been built; GTK's windows follow it.
    gint own_children() const { return exchange_.tree().nodes.empty() ? 0 : 1; }
    gint toolkit_window_count() const {
        return gtk_accessibility.root != nullptr ? the_atk->n_children(gtk_accessibility.root) : 0;
    }
    // Referenced, as ref_child hands it out.
    AtkObject* toolkit_window(gint index) const {
        if (gtk_accessibility.root == nullptr) return nullptr;
        AtkObject* window = the_atk->ref_child(gtk_accessibility.root, index);
        adopt(window);
        return window;
    }
    void toolkit_window_changed(bool added, guint index, AtkObject* window) const {
        if (added) adopt(window);
        g_signal_emit_by_name(application_,
                              added ? "children-changed::add" : "children-changed::remove",
                              static_cast<guint>(own_children()) + index, window);
    }
    void toolkit_started();
    AtkObject* status() const { return status_; }
    const std::string& announcement() const { return announcement_; }
    bool announcing() const { return announcing_; }
    const std::string& locale() const { return locale_; }
    std::vector<NodeId> children(const Accessible& accessible) const {
        if (accessible.kind == Kind::Application)
            return exchange_.tree().nodes.empty() ? std::vector<NodeId>{}
                                                  : std::vector<NodeId>{root_id()};
        if (accessible.kind != Kind::Node) return {};
        const auto place = children_.find(accessible.id);
        return place == children_.end() ? std::vector<NodeId>{} : place->second;
    }
    NodeId root_id() const { return exchange_.tree().nodes.front().id; }
    AtkObject* parent_of(const Accessible& accessible) const {
        if (accessible.kind == Kind::Application) return nullptr;
        if (accessible.kind == Kind::Status) return object(root_id());
        if (const auto ghost = ghosts_.find(accessible.id);
            ghost != ghosts_.end() && !index_.contains(accessible.id)) {
            AtkObject* parent = object(ghost->second.parent);
            return parent != nullptr ? parent : application_;
        }
        const Node* found = node(accessible.id);
        if (found == nullptr || found->parent == access::no_parent) return application_;
        return object(exchange_.tree().nodes[found->parent].id);
    }
    void request(access::Request request) {
        exchange_.request(request);
        glfwPostEmptyEvent();
    }
    void window_position(int& x, int& y) const { glfwGetWindowPos(window_, &x, &y); }
    // GTK makes its root a window's parent: a reader going up from a dialog must reach this
    // application, the one the bridge exported.
    void adopt(AtkObject* window) const {
        if (window != nullptr && the_atk->get_parent(window) != application_)
            the_atk->set_parent(window, application_);
    }
    bool window_active() const { return glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE; }

  private:
    void connect();
    void synchronise();
    AtkObject* make(Kind kind, NodeId id, unsigned mask);
    void state_changed(AtkObject* object, AtkStateType state, bool now) {
        the_atk->notify_state_change(object, state, now ? TRUE : FALSE);
    }
    static bool selects_children(AtkObject* object) {
        return g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(object),
                                          the_atk->selection_get_type()) == TRUE;
    }

    GLFWwindow* window_;
    access::Exchange& exchange_;
    StatusWatch status_watch_;
    KeyReport keys_;
    std::unique_ptr<ContextWatch> watch_;
    bool connected_ = false;
    bool failed_ = false;
    bool was_active_ = false;
    AtkObject* application_ = nullptr;
    AtkObject* status_ = nullptr;
    std::string announcement_;
    std::string locale_;
    std::unordered_map<NodeId, AtkObject*> objects_;
    std::unordered_map<NodeId, std::uint32_t> index_;
    std::unordered_map<NodeId, std::vector<NodeId>> children_;
    std::unordered_map<NodeId, std::uint32_t> states_;
    // The last tree's nodes, for those that leave in the next.
    std::vector<Node> last_nodes_;
    // A node's object outlives the node by a while, answering as the node last was: a reader
    // reads the events of a change after it has happened, and would otherwise find the progress
    // bar of a batch just ended, or a row just removed, gone.
    struct Ghost {
        Node node;
        NodeId parent;
        gint index;
        gint64 expires;
        AtkObject* object;
    };
    std::unordered_map<NodeId, Ghost> ghosts_;
    bool announcing_ = false;
};

// --- The objects' type, one per combination of interfaces -----------------------------------

GType accessible_type(unsigned mask);
const Node* node_of(gpointer object);
gint get_index_in_parent(AtkObject* object);

void component_init(gpointer iface, gpointer);
void action_init(gpointer iface, gpointer);
void value_init(gpointer iface, gpointer);
void text_init(gpointer iface, gpointer);
void selection_init(gpointer iface, gpointer);
void window_init(gpointer, gpointer);

// --- The toolkit's side: the utility the bridge asks, and the hand-over with GTK -------------

void install_util(const Atk& atk);

}  // namespace vantrell::platform::at_spi
