#include "platform/posix/gui/at_spi.hpp"

#include "platform/posix/gui/toolkit_accessibility.hpp"

namespace vantrell::platform::at_spi {

GtkAccessibility gtk_accessibility;

namespace {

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

}  // namespace

bool tell_key_listeners(AtkKeyEventStruct& event) {
    // A copy: a listener may remove itself.
    const auto listeners = key_listeners();
    bool taken = false;
    for (const auto& [id, each] : listeners)
        taken = each.listener(&event, each.data) != FALSE || taken;
    return taken;
}

namespace {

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

}  // namespace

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

}  // namespace vantrell::platform::at_spi

namespace vantrell::platform {

using namespace at_spi;

void gtk_accessibility_starting() {
    if (the_atk == nullptr) return;
    AtkUtilClass* util = util_class(*the_atk);
    if (util->get_root == util_get_root) util->get_root = nullptr;
}

void gtk_accessibility_started() {
    gtk_accessibility.started = true;
    if (the_adapter != nullptr) the_adapter->toolkit_started();
}

}  // namespace vantrell::platform
