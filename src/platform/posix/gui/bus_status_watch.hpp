#pragma once

#include <gio/gio.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vantrell::platform::at_spi {

// ---------------------------------------------------------------------------------------------
// Whether a screen reader is on. The accessibility bus's launcher says so (org.a11y.Status), as
// Qt asks it; GTK instead loads the bridge at every start. Asking costs one private connection on
// a helper thread, so a start without a reader loads neither ATK nor the bridge, and a reader
// started later is still noticed from the property's change.

inline constexpr const char* a11y_bus_name = "org.a11y.Bus";
inline constexpr const char* a11y_bus_path = "/org/a11y/bus";
inline constexpr const char* a11y_status_interface = "org.a11y.Status";
// How long the first answer may take; after it, a change still arrives as a signal. It is waited
// for on the helper thread, never by a frame.
inline constexpr int status_reply_timeout_ms = 2000;

inline bool reads_enabled(GVariant* properties) {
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
                    G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                    status_reply_timeout_ms, nullptr, nullptr);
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

}  // namespace vantrell::platform::at_spi
