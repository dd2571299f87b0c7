#include "platform/gui/assistive_technology.hpp"

#include <GLFW/glfw3.h>
#include <atk/atk.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/posix/gui/desktop_theme.hpp"
#include "platform/posix/gui/key_report.hpp"
#include "platform/posix/gui/toolkit_accessibility.hpp"
#include "platform/posix/loaded_library.hpp"

namespace vantrell::platform {
namespace {

using access::Node;
using access::NodeId;

// ---------------------------------------------------------------------------------------------
// Whether a screen reader is on. The accessibility bus's launcher says so (org.a11y.Status), as
// Qt asks it; GTK instead loads the bridge at every start. Asking costs one private connection on
// a helper thread, so a start without a reader loads neither ATK nor the bridge, and a reader
// started later is still noticed from the property's change.

constexpr const char* a11y_bus_name = "org.a11y.Bus";
constexpr const char* a11y_bus_path = "/org/a11y/bus";
constexpr const char* a11y_status_interface = "org.a11y.Status";

bool reads_enabled(GVariant* properties) {
    // a{sv}: either flag means a client wants the applications on the bus.
    gboolean enabled = FALSE, reader = FALSE;
    g_variant_lookup(properties, "IsEnabled", "b", &enabled);
    g_variant_lookup(properties, "ScreenReaderEnabled", "b", &reader);
    return enabled || reader;
}

class StatusWatch {
  public:
    explicit StatusWatch(std::string bus_address) : shared_(std::make_shared<Shared>()) {
        // Detached: connecting has no timeout, and a wedged bus must not hold the window's end.
        std::thread(run, shared_, std::move(bus_address)).detach();
    }
    ~StatusWatch() {
        const std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        if (shared_->loop != nullptr) g_main_loop_quit(shared_->loop);
    }
    bool enabled() const {
        const std::lock_guard lock(shared_->mutex);
        return shared_->enabled;
    }

  private:
    struct Shared {
        std::mutex mutex;
        bool closed = false;
        bool enabled = false;
        GMainLoop* loop = nullptr;

        void set_enabled(bool now) {
            const std::lock_guard lock(mutex);
            if (closed || now == enabled) return;
            enabled = now;
            // Under the lock: the window is not gone while `closed` is false.
            glfwPostEmptyEvent();
        }
    };

    static void run(std::shared_ptr<Shared> shared, std::string address) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection != nullptr) {
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            GMainLoop* loop = g_main_loop_new(context, FALSE);
            {
                const std::lock_guard lock(shared->mutex);
                if (!shared->closed) shared->loop = loop;
            }
            if (shared->loop == loop) {
                // Subscribed before asking, so that a change between the two is not lost; any
                // sender, since the launcher may start after this program.
                const guint subscription = g_dbus_connection_signal_subscribe(
                    connection, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                    a11y_bus_path, a11y_status_interface, G_DBUS_SIGNAL_FLAGS_NONE, changed,
                    shared.get(), nullptr);
                GVariant* reply = g_dbus_connection_call_sync(
                    connection, a11y_bus_name, a11y_bus_path, "org.freedesktop.DBus.Properties",
                    "GetAll", g_variant_new("(s)", a11y_status_interface),
                    G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
                    nullptr);
                if (reply != nullptr) {
                    GVariant* properties = g_variant_get_child_value(reply, 0);
                    shared->set_enabled(reads_enabled(properties));
                    g_variant_unref(properties);
                    g_variant_unref(reply);
                }
                g_main_loop_run(loop);
                g_dbus_connection_signal_unsubscribe(connection, subscription);
            }
            g_main_loop_unref(loop);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
        // (s a{sv} as): only a change of one of the two flags matters.
        GVariant* properties = g_variant_get_child_value(parameters, 1);
        gboolean value = FALSE;
        if (g_variant_lookup(properties, "IsEnabled", "b", &value) ||
            g_variant_lookup(properties, "ScreenReaderEnabled", "b", &value)) {
            if (value) static_cast<Shared*>(data)->set_enabled(true);
        }
        g_variant_unref(properties);
    }

    std::shared_ptr<Shared> shared_;
};

// ---------------------------------------------------------------------------------------------
// The GLib main context the bridge talks through, served on the window's thread. A helper thread
// waits on the context's descriptors and wakes the window when one is ready; each frame then
// dispatches what is ready without blocking and hands the thread the next set. The thread waits
// for that set before it polls again, so it cannot spin.

class ContextWatch {
  public:
    ContextWatch() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        thread_ = std::thread([this] { run(); });
    }
    ~ContextWatch() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        interrupt();
        armed_signal_.notify_one();
        thread_.join();
        close(wake_);
    }

    // On the window's thread.
    void serve() {
        GMainContext* context = g_main_context_default();
        // Bounded: a source that keeps firing must not hold the frame.
        for (int i = 0; i < 64 && g_main_context_iteration(context, FALSE); ++i) {
        }
        if (!g_main_context_acquire(context)) return;
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint timeout = -1;
        gint count = 0;
        std::vector<GPollFD> fds(8);
        while ((count = g_main_context_query(context, priority, &timeout, fds.data(),
                                             static_cast<gint>(fds.size()))) >
               static_cast<gint>(fds.size()))
            fds.resize(static_cast<std::size_t>(count));
        fds.resize(static_cast<std::size_t>(count));
        g_main_context_release(context);
        {
            const std::lock_guard lock(mutex_);
            fds_ = std::move(fds);
            timeout_ = timeout;
            armed_ = true;
        }
        interrupt();
        armed_signal_.notify_one();
    }

  private:
    void interrupt() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
    }

    void run() {
        std::vector<pollfd> polled;
        for (;;) {
            int timeout = -1;
            {
                std::unique_lock lock(mutex_);
                armed_signal_.wait(lock, [&] { return armed_ || stopping_; });
                if (stopping_) return;
                // Drained under the lock: a set handed over after this copy interrupts the poll.
                std::uint64_t drained = 0;
                [[maybe_unused]] const auto read_back = read(wake_, &drained, sizeof drained);
                polled.clear();
                for (const GPollFD& fd : fds_)
                    polled.push_back({fd.fd, static_cast<short>(fd.events), 0});
                timeout = timeout_;
            }
            polled.push_back({wake_, POLLIN, 0});
            const int ready = poll(polled.data(), polled.size(), timeout);
            const bool interrupted = ready > 0 && (polled.back().revents & POLLIN) != 0;
            const std::lock_guard lock(mutex_);
            if (stopping_) return;
            // A new set replaced the one polled: poll that one instead.
            if (interrupted) continue;
            armed_ = false;
            glfwPostEmptyEvent();
        }
    }

    int wake_;
    std::mutex mutex_;
    std::condition_variable armed_signal_;
    std::vector<GPollFD> fds_;
    int timeout_ = -1;
    bool armed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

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

std::optional<Atk> open_atk() {
    const auto atk_library = LoadedLibrary::open("libatk-1.0.so.0");
    const auto bridge_library = LoadedLibrary::open("libatk-bridge-2.0.so.0");
    if (!atk_library || !bridge_library) return std::nullopt;
    Atk atk{};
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

// Opened once for the process: neither library can be unloaded, nor the bridge started twice.
const Atk* load_atk() {
    static const std::optional<Atk> atk = open_atk();
    return atk ? &*atk : nullptr;
}

class AtSpiAdapter;
bool tell_key_listeners(AtkKeyEventStruct& event);

// One program, one window: the ATK callbacks, which carry only the object, find the adapter here.
AtSpiAdapter* the_adapter = nullptr;
const Atk* the_atk = nullptr;

// GTK's accessibility, once a file dialog has initialised GTK: its root lists GTK's windows, and
// its utility is the one GTK's key presses reach listeners through.
struct GtkAccessibility {
    bool started = false;
    AtkObject* root = nullptr;
    guint (*add_key_listener)(AtkKeySnoopFunc, gpointer) = nullptr;
    void (*remove_key_listener)(guint) = nullptr;
};
GtkAccessibility gtk_accessibility;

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

Accessible* as_accessible(gpointer object) {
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

// `choices`: the node's children are radio buttons or a menu's entries.
unsigned capabilities(const Node& node, bool root, bool choices) {
    unsigned mask = 0;
    if ((node.actions & (access::press | access::toggle | access::select)) != 0)
        mask |= with_actions;
    if (node.has_range) mask |= with_value;
    if (root) mask |= as_window;
    // A radio button's label may be a folder's path, worth spelling out.
    if (node.role == access::Role::Text || node.role == access::Role::RadioButton)
        mask |= with_text;
    if (choices || node.role == access::Role::ComboBox) mask |= with_selection;
    return mask;
}

AtkRole atk_role(access::Role role) {
    switch (role) {
        case access::Role::Window:
            return ATK_ROLE_FRAME;
        case access::Role::Group:
            return ATK_ROLE_PANEL;
        case access::Role::Button:
            return ATK_ROLE_PUSH_BUTTON;
        case access::Role::CheckBox:
            return ATK_ROLE_CHECK_BOX;
        case access::Role::RadioButton:
            return ATK_ROLE_RADIO_BUTTON;
        case access::Role::Slider:
            return ATK_ROLE_SLIDER;
        case access::Role::NumberField:
            return ATK_ROLE_SPIN_BUTTON;
        case access::Role::Text:
            return ATK_ROLE_LABEL;
        case access::Role::List:
            return ATK_ROLE_LIST;
        case access::Role::ListItem:
            return ATK_ROLE_LIST_ITEM;
        case access::Role::ProgressBar:
            return ATK_ROLE_PROGRESS_BAR;
        case access::Role::ComboBox:
            return ATK_ROLE_COMBO_BOX;
        case access::Role::MenuItem:
            return ATK_ROLE_MENU_ITEM;
        case access::Role::Link:
            return ATK_ROLE_LINK;
    }
    return ATK_ROLE_UNKNOWN;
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

// --- AtkObject -------------------------------------------------------------------------------

const gchar* get_name(AtkObject* object) {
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
// or a number field's value is read through the value interface already: a reader would say it
// twice.
const gchar* get_description(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr || accessible.kind != Kind::Node) return "";
    const Node* node = the_adapter->node(accessible.id);
    if (node == nullptr) return "";
    if (!node->description.empty()) return node->description.c_str();
    const bool number =
        node->role == access::Role::Slider || node->role == access::Role::NumberField;
    return number ? "" : node->value.c_str();
}

AtkObject* get_parent(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return nullptr;
    return the_adapter->parent_of(accessible);
}

gint get_n_children(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return 0;
    auto count = static_cast<gint>(the_adapter->children(accessible).size());
    // The notification follows the window's own children.
    if (accessible.kind == Kind::Node && accessible.id == the_adapter->root_id()) ++count;
    if (accessible.kind == Kind::Application) count += the_adapter->toolkit_window_count();
    return count;
}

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
    if (child != nullptr) g_object_ref(child);
    return child;
}

gint get_index_in_parent(AtkObject* object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return -1;
    if (accessible.kind == Kind::Application) return -1;
    if (accessible.kind == Kind::Node && the_adapter->gone(accessible.id))
        return the_adapter->ghost_index(accessible.id);
    AtkObject* parent = the_adapter->parent_of(accessible);
    if (parent == nullptr) return -1;
    const std::vector<NodeId> siblings = the_adapter->children(*as_accessible(parent));
    if (accessible.kind == Kind::Status) return static_cast<gint>(siblings.size());
    const auto place = std::find(siblings.begin(), siblings.end(), accessible.id);
    return place == siblings.end() ? -1 : static_cast<gint>(place - siblings.begin());
}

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

AtkStateSet* ref_state_set(AtkObject* object) {
    AtkStateSet* set = the_atk->state_set_new();
    const Accessible& accessible = *as_accessible(object);
    const auto add = [&](AtkStateType state) { the_atk->state_set_add_state(set, state); };
    const Node* node = accessible.defunct || the_adapter == nullptr || accessible.kind != Kind::Node
                           ? nullptr
                           : the_adapter->node(accessible.id);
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
    if (node->has(access::focused) && shown) add(ATK_STATE_FOCUSED);
    if (node->has(access::checked)) add(ATK_STATE_CHECKED);
    if (node->has(access::selected)) add(ATK_STATE_SELECTED);
    if (node->role == access::Role::ComboBox) {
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
    for (const char* name : {"live", "container-live"}) {
        auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        attribute->name = g_strdup(name);
        attribute->value = g_strdup("polite");
        set = g_slist_append(set, attribute);
    }
    return set;
}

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

const Node* node_of(gpointer object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr || accessible.kind != Kind::Node)
        return nullptr;
    return the_adapter->node(accessible.id);
}

// --- AtkComponent ----------------------------------------------------------------------------

void get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coordinates) {
    const Node* node = node_of(component);
    const access::Bounds bounds = node != nullptr ? node->bounds : access::Bounds{};
    int left = 0, top = 0;
    if (coordinates == ATK_XY_SCREEN && the_adapter != nullptr)
        the_adapter->window_position(left, top);
    if (x != nullptr) *x = left + static_cast<gint>(bounds.x);
    if (y != nullptr) *y = top + static_cast<gint>(bounds.y);
    if (width != nullptr) *width = static_cast<gint>(bounds.width);
    if (height != nullptr) *height = static_cast<gint>(bounds.height);
}

gboolean grab_focus(AtkComponent* component) {
    const Node* node = node_of(component);
    if (node == nullptr || (node->actions & access::focus) == 0) return FALSE;
    the_adapter->request({.kind = access::Request::Kind::Focus, .node = node->id});
    return TRUE;
}

void component_init(gpointer iface, gpointer) {
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = get_extents;
    component->grab_focus = grab_focus;
}

// --- AtkAction -------------------------------------------------------------------------------

std::optional<access::Action> action_at(const Node& node, gint index) {
    gint seen = 0;
    for (const auto& [action, name] : action_names)
        if ((node.actions & action) != 0 && seen++ == index) return action;
    return std::nullopt;
}

gint get_n_actions(AtkAction* action) {
    const Node* node = node_of(action);
    if (node == nullptr) return 0;
    gint count = 0;
    for (const auto& [bit, name] : action_names)
        if ((node->actions & bit) != 0) ++count;
    return count;
}

const gchar* get_action_name(AtkAction* action, gint index) {
    const Node* node = node_of(action);
    if (node == nullptr) return nullptr;
    const auto found = action_at(*node, index);
    if (!found) return nullptr;
    for (const auto& [bit, name] : action_names)
        if (bit == *found) return name;
    return nullptr;
}

gboolean do_action(AtkAction* action, gint index) {
    const Node* node = node_of(action);
    if (node == nullptr) return FALSE;
    const auto found = action_at(*node, index);
    if (!found) return FALSE;
    const auto kind = *found == access::press    ? access::Request::Kind::Press
                      : *found == access::toggle ? access::Request::Kind::Toggle
                                                 : access::Request::Kind::Select;
    the_adapter->request({.kind = kind, .node = node->id});
    return TRUE;
}

void action_init(gpointer iface, gpointer) {
    auto* action = static_cast<AtkActionIface*>(iface);
    action->do_action = do_action;
    action->get_n_actions = get_n_actions;
    action->get_name = get_action_name;
}

// --- AtkValue --------------------------------------------------------------------------------

access::Range range_of(gpointer object) {
    const Node* node = node_of(object);
    return node != nullptr && node->has_range ? node->range : access::Range{};
}

void set_double(GValue* value, double number) {
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, number);
}

void get_current_value(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).value);
}
void get_maximum_value(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).max);
}
void get_minimum_value(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).min);
}
void get_minimum_increment(AtkValue* object, GValue* value) {
    set_double(value, range_of(object).step);
}

void get_value_and_text(AtkValue* object, gdouble* value, gchar** text) {
    const Node* node = node_of(object);
    if (value != nullptr) *value = range_of(object).value;
    if (text != nullptr) *text = node != nullptr ? g_strdup(node->value.c_str()) : nullptr;
}

AtkRange* get_range(AtkValue* object) {
    const access::Range range = range_of(object);
    return the_atk->range_new(range.min, range.max, nullptr);
}

gdouble get_increment(AtkValue* object) {
    return range_of(object).step;
}

bool request_value(gpointer object, double value) {
    const Node* node = node_of(object);
    if (node == nullptr || (node->actions & access::set_value) == 0) return false;
    the_adapter->request(
        {.kind = access::Request::Kind::SetValue, .node = node->id, .value = value});
    return true;
}

void set_value(AtkValue* object, gdouble value) {
    request_value(object, value);
}

gboolean set_current_value(AtkValue* object, const GValue* value) {
    if (!G_VALUE_HOLDS_DOUBLE(value)) return FALSE;
    return request_value(object, g_value_get_double(value)) ? TRUE : FALSE;
}

void value_init(gpointer iface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_current_value = get_current_value;
    value->get_maximum_value = get_maximum_value;
    value->get_minimum_value = get_minimum_value;
    value->get_minimum_increment = get_minimum_increment;
    value->set_current_value = set_current_value;
    value->get_value_and_text = get_value_and_text;
    value->get_range = get_range;
    value->get_increment = get_increment;
    value->set_value = set_value;
}

// --- AtkText: the static texts' characters and words ------------------------------------------

const char* text_of(gpointer object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return "";
    if (accessible.kind == Kind::Status) return the_adapter->announcement().c_str();
    const Node* node = node_of(object);
    return node != nullptr ? node->name.c_str() : "";
}

// Offsets count characters, as ATK's do. The texts are single lines; a word is a run of
// characters that are not white space.
struct Span {
    gint start = 0, end = 0;
};

struct Words {
    gint count = 0;  // characters
    std::vector<gint> starts, ends;
};

Words words_of(const char* text) {
    Words words;
    bool in_word = false;
    for (const char* at = text; *at != '\0'; at = g_utf8_next_char(at), ++words.count) {
        const bool space = g_unichar_isspace(g_utf8_get_char(at)) != FALSE;
        if (!space && !in_word) words.starts.push_back(words.count);
        if (space && in_word) words.ends.push_back(words.count);
        in_word = !space;
    }
    if (in_word) words.ends.push_back(words.count);
    return words;
}

// From the last edge at or before `offset` (or the text's start) to the first after it (or the
// text's end).
Span between(const std::vector<gint>& edges, gint offset, gint count) {
    Span span{0, count};
    for (const gint edge : edges) {
        if (edge > offset) {
            span.end = edge;
            break;
        }
        span.start = edge;
    }
    return span;
}

// What a reader asks for around an offset, by the older boundaries or the newer granularities.
enum class Piece : std::uint8_t {
    Character,
    WordAndSpaceAfter,   // from a word's start to the next word's start
    SpaceBeforeAndWord,  // from the previous word's end to this word's end
    Word,                // the word alone, or the one before when the offset is in white space
    Line,                // sentences, lines and paragraphs: the one line
};

gchar* piece_at(gpointer object, gint offset, Piece piece, gint* start, gint* end) {
    const char* text = text_of(object);
    const Words words = words_of(text);
    offset = std::clamp(offset, 0, words.count);
    Span span{0, words.count};
    switch (piece) {
        case Piece::Character:
            span = {offset, std::min(offset + 1, words.count)};
            break;
        case Piece::WordAndSpaceAfter:
            span = between(words.starts, offset, words.count);
            break;
        case Piece::SpaceBeforeAndWord:
            span = between(words.ends, offset, words.count);
            break;
        case Piece::Word: {
            span = between(words.starts, offset, words.count);
            const auto word_end =
                std::upper_bound(words.ends.begin(), words.ends.end(), span.start);
            span.end = word_end != words.ends.end() ? *word_end : words.count;
            break;
        }
        case Piece::Line:
            break;
    }
    if (start != nullptr) *start = span.start;
    if (end != nullptr) *end = span.end;
    return g_utf8_substring(text, span.start, span.end);
}

gchar* text_get_text(AtkText* object, gint start, gint end) {
    const char* text = text_of(object);
    const gint count = static_cast<gint>(g_utf8_strlen(text, -1));
    if (end < 0 || end > count) end = count;
    return g_utf8_substring(text, std::clamp(start, 0, end), end);
}

gint text_get_character_count(AtkText* object) {
    return static_cast<gint>(g_utf8_strlen(text_of(object), -1));
}

gunichar text_get_character_at_offset(AtkText* object, gint offset) {
    const char* text = text_of(object);
    if (offset < 0 || offset >= g_utf8_strlen(text, -1)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(text, offset));
}

gchar* text_get_text_at_offset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start,
                               gint* end) {
    Piece piece = Piece::Line;
    if (boundary == ATK_TEXT_BOUNDARY_CHAR) piece = Piece::Character;
    if (boundary == ATK_TEXT_BOUNDARY_WORD_START) piece = Piece::WordAndSpaceAfter;
    if (boundary == ATK_TEXT_BOUNDARY_WORD_END) piece = Piece::SpaceBeforeAndWord;
    return piece_at(object, offset, piece, start, end);
}

gchar* text_get_string_at_offset(AtkText* object, gint offset, AtkTextGranularity granularity,
                                 gint* start, gint* end) {
    Piece piece = Piece::Line;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) piece = Piece::Character;
    if (granularity == ATK_TEXT_GRANULARITY_WORD) piece = Piece::Word;
    return piece_at(object, offset, piece, start, end);
}

void text_init(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = text_get_text;
    text->get_character_count = text_get_character_count;
    text->get_character_at_offset = text_get_character_at_offset;
    // Nothing to edit or select: the caret stays at the start. Attributes and extents are left
    // to the bridge's defaults.
    text->get_caret_offset = [](AtkText*) -> gint { return 0; };
    text->get_text_at_offset = text_get_text_at_offset;
    text->get_string_at_offset = text_get_string_at_offset;
}

// --- AtkSelection: the choices of one (the format, the destination, the language) -------------

std::vector<NodeId> children_of(gpointer object) {
    const Accessible& accessible = *as_accessible(object);
    if (accessible.defunct || the_adapter == nullptr) return {};
    return the_adapter->children(accessible);
}

const Node* child_at(gpointer object, gint index) {
    const std::vector<NodeId> children = children_of(object);
    if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return nullptr;
    return the_adapter->node(children[static_cast<std::size_t>(index)]);
}

bool chosen(const Node* node) {
    return node != nullptr && (node->has(access::checked) || node->has(access::selected));
}

std::vector<NodeId> chosen_children(gpointer object) {
    std::vector<NodeId> found = children_of(object);
    std::erase_if(found, [](NodeId id) { return !chosen(the_adapter->node(id)); });
    return found;
}

gboolean selection_add(AtkSelection* object, gint index) {
    const Node* child = child_at(object, index);
    if (child == nullptr || (child->actions & access::select) == 0) return FALSE;
    the_adapter->request({.kind = access::Request::Kind::Select, .node = child->id});
    return TRUE;
}

AtkObject* selection_ref(AtkSelection* object, gint index) {
    const std::vector<NodeId> selected = chosen_children(object);
    if (index < 0 || static_cast<std::size_t>(index) >= selected.size()) return nullptr;
    AtkObject* child = the_adapter->object(selected[static_cast<std::size_t>(index)]);
    if (child != nullptr) g_object_ref(child);
    return child;
}

gint selection_count(AtkSelection* object) {
    return static_cast<gint>(chosen_children(object).size());
}

gboolean selection_is_child_selected(AtkSelection* object, gint index) {
    return chosen(child_at(object, index)) ? TRUE : FALSE;
}

void selection_init(gpointer iface, gpointer) {
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->get_selection_count = selection_count;
    selection->ref_selection = selection_ref;
    selection->is_child_selected = selection_is_child_selected;
    // One of the choices is always taken: none can be taken away, nor all at once.
    selection->clear_selection = [](AtkSelection*) -> gboolean { return FALSE; };
    selection->remove_selection = [](AtkSelection*, gint) -> gboolean { return FALSE; };
    selection->select_all_selection = [](AtkSelection*) -> gboolean { return FALSE; };
    // Selecting a choice is choosing it.
    selection->add_selection = selection_add;
}

// AtkWindow has only signals; implementing it lets the bridge raise window:activate.
void window_init(gpointer, gpointer) {}

GType accessible_type(unsigned mask) {
    static GType types[capability_combinations] = {};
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
    const std::string name = "VantrellAccessible" + std::to_string(mask);
    const GType type = g_type_register_static(the_atk->object_get_type(), name.c_str(), &info,
                                              static_cast<GTypeFlags>(0));
    const GInterfaceInfo component = {component_init, nullptr, nullptr};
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
        if ((mask & each.capability) == 0) continue;
        const GInterfaceInfo added = {each.init, nullptr, nullptr};
        g_type_add_interface_static(type, each.type, &added);
    }
    types[mask] = type;
    return type;
}

// --- AtkUtil: what the bridge asks of the toolkit --------------------------------------------

AtkObject* util_get_root() {
    return the_adapter != nullptr ? the_adapter->application() : nullptr;
}
const gchar* util_toolkit_name() {
    return "Dear ImGui";
}
const gchar* util_toolkit_version() {
    return "1.86";
}

// The bridge listens to "Toolkit:Type:signal" through emission hooks, as GTK's own utility
// installs them; the hook's signal is kept to remove it.
std::unordered_map<guint, guint>& hook_signals() {
    static std::unordered_map<guint, guint> signals;
    return signals;
}

guint util_add_listener(GSignalEmissionHook listener, const gchar* event_type) {
    gchar** parts = g_strsplit(event_type, ":", 3);
    guint hook = 0;
    if (g_strv_length(parts) == 3) {
        const GType type = g_type_from_name(parts[1]);
        const guint signal = type != 0 ? g_signal_lookup(parts[2], type) : 0;
        if (signal != 0) {
            hook = g_signal_add_emission_hook(signal, 0, listener, g_strdup(event_type), g_free);
            hook_signals()[hook] = signal;
        }
    }
    g_strfreev(parts);
    return hook;
}

void util_remove_listener(guint hook) {
    const auto place = hook_signals().find(hook);
    if (place == hook_signals().end()) return;
    g_signal_remove_emission_hook(place->second, hook);
    hook_signals().erase(place);
}

// Key listeners (the bridge's, which tells the registry of key presses) are kept here: the
// window's keys are told to them (KeyReport), and they are handed to GTK's utility once there is
// one, which tells them the keys of GTK's windows.
struct KeyListener {
    AtkKeySnoopFunc listener;
    gpointer data;
    guint gtk_id;
};
std::unordered_map<guint, KeyListener>& key_listeners() {
    static std::unordered_map<guint, KeyListener> listeners;
    return listeners;
}

guint util_add_key_listener(AtkKeySnoopFunc listener, gpointer data) {
    static guint last = 0;
    const guint gtk_id = gtk_accessibility.add_key_listener != nullptr
                             ? gtk_accessibility.add_key_listener(listener, data)
                             : 0;
    key_listeners()[++last] = {listener, data, gtk_id};
    return last;
}

bool tell_key_listeners(AtkKeyEventStruct& event) {
    // A copy: a listener may remove itself.
    const auto listeners = key_listeners();
    bool taken = false;
    for (const auto& [id, each] : listeners)
        taken = each.listener(&event, each.data) != FALSE || taken;
    return taken;
}

void util_remove_key_listener(guint id) {
    const auto place = key_listeners().find(id);
    if (place == key_listeners().end()) return;
    if (place->second.gtk_id != 0 && gtk_accessibility.remove_key_listener != nullptr)
        gtk_accessibility.remove_key_listener(place->second.gtk_id);
    key_listeners().erase(place);
}

void toolkit_window_added(AtkObject*, guint index, gpointer window, gpointer) {
    if (the_adapter != nullptr)
        the_adapter->toolkit_window_changed(true, index, static_cast<AtkObject*>(window));
}
void toolkit_window_removed(AtkObject*, guint index, gpointer window, gpointer) {
    if (the_adapter != nullptr)
        the_adapter->toolkit_window_changed(false, index, static_cast<AtkObject*>(window));
}

// GTK's utility, found in place of ours: its root becomes the list of GTK's windows (asking makes
// it, with the windows already open), and its key listeners take ours.
void adopt_gtk_util(const AtkUtilClass& util) {
    gtk_accessibility.root = util.get_root();
    if (gtk_accessibility.root == nullptr) return;
    gtk_accessibility.add_key_listener = util.add_key_event_listener;
    gtk_accessibility.remove_key_listener = util.remove_key_event_listener;
    g_signal_connect(gtk_accessibility.root, "children-changed::add",
                     G_CALLBACK(toolkit_window_added), nullptr);
    g_signal_connect(gtk_accessibility.root, "children-changed::remove",
                     G_CALLBACK(toolkit_window_removed), nullptr);
    if (gtk_accessibility.add_key_listener == nullptr) return;
    for (auto& [id, listener] : key_listeners())
        listener.gtk_id = gtk_accessibility.add_key_listener(listener.listener, listener.data);
}

AtkUtilClass* util_class(const Atk& atk) {
    // Held for the process, so that the class and what is set in it stay.
    static auto* const util = static_cast<AtkUtilClass*>(g_type_class_ref(atk.util_get_type()));
    return util;
}

// GTK installs its own when a file dialog first initialises it, but only where no root is
// given yet; ours is put back after it, so that the bridge's root stays the application.
void install_util(const Atk& atk) {
    AtkUtilClass* util = util_class(atk);
    if (util->get_root == util_get_root) return;
    if (gtk_accessibility.started && gtk_accessibility.root == nullptr && util->get_root != nullptr)
        adopt_gtk_util(*util);
    util->get_root = util_get_root;
    util->get_toolkit_name = util_toolkit_name;
    util->get_toolkit_version = util_toolkit_version;
    util->add_global_event_listener = util_add_listener;
    util->remove_global_event_listener = util_remove_listener;
    util->add_key_event_listener = util_add_key_listener;
    util->remove_key_event_listener = util_remove_key_listener;
}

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

}  // namespace

void gtk_accessibility_starting() {
    if (the_atk == nullptr) return;
    AtkUtilClass* util = util_class(*the_atk);
    if (util->get_root == util_get_root) util->get_root = nullptr;
}

void gtk_accessibility_started() {
    gtk_accessibility.started = true;
    if (the_adapter != nullptr) the_adapter->toolkit_started();
}

std::unique_ptr<AssistiveTechnology> connect_assistive_technology(GLFWwindow* window,
                                                                  access::Exchange& exchange) {
    // Without a session bus there is no accessibility bus either, and nothing to ask.
    auto address = session_bus_address();
    if (!address) return nullptr;
    return std::make_unique<AtSpiAdapter>(window, exchange, std::move(*address));
}

}  // namespace vantrell::platform
