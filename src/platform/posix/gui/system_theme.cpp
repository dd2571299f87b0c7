#include "platform/gui/system_theme.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/posix/gui/desktop_theme.hpp"

namespace vantrell::platform {
namespace {

// One frame may wait this long for the portal; it answers in well under a millisecond when it
// runs at all.
constexpr int portal_timeout_ms = 250;
// A portal that is still starting may time out a few times; after that it counts as missing.
constexpr int max_portal_timeouts = 3;
constexpr auto cache_time = std::chrono::seconds(1);

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance_namespace = "org.freedesktop.appearance";
constexpr const char* colour_scheme_key = "color-scheme";
// The portal's value for "prefer dark"; 0 is no preference and 2 prefer light.
constexpr guint32 prefer_dark = 1;

constexpr const char* gnome_interface_schema = "org.gnome.desktop.interface";

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace

std::optional<std::string> session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) {
            std::unique_ptr<gchar, decltype(&g_free)> escaped(
                g_dbus_address_escape_value(socket.c_str()), &g_free);
            return "unix:path=" + std::string(escaped.get());
        }
    }
    return std::nullopt;
}

// Connecting has no timeout of its own and a wedged bus would hold the frame for good, so it
// happens on a helper thread that the frame waits for only briefly. A private connection: GLib's
// shared one might start a bus of its own.
struct DesktopThemeReader::PendingBus {
    std::mutex mutex;
    std::condition_variable done_signal;
    GDBusConnection* connection = nullptr;
    bool done = false;
    bool abandoned = false;

    // Lets go of the connection, now or once it comes.
    void abandon() {
        const std::lock_guard lock(mutex);
        abandoned = true;
        if (connection != nullptr) g_object_unref(connection);
        connection = nullptr;
    }
};

DesktopThemeReader::DesktopThemeReader(std::optional<std::string> bus_address,
                                       GSettingsBackend* settings_backend)
    : bus_address_(std::move(bus_address)), settings_backend_(settings_backend) {
    if (settings_backend_ != nullptr) g_object_ref(settings_backend_);
}

DesktopThemeReader::~DesktopThemeReader() {
    if (pending_) pending_->abandon();
    if (settings_ != nullptr) g_object_unref(settings_);
    if (settings_backend_ != nullptr) g_object_unref(settings_backend_);
    if (bus_ != nullptr) g_object_unref(bus_);
}

Theme DesktopThemeReader::read() {
    if (const auto theme = read_portal()) return *theme;
    if (const auto theme = read_gnome_settings()) return *theme;
    return Theme::Light;
}

void DesktopThemeReader::start_connecting() {
    if (pending_ || bus_tried_ || !bus_address_) return;
    pending_ = std::make_shared<PendingBus>();
    std::thread([pending = pending_, address = *bus_address_] {
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        const std::lock_guard lock(pending->mutex);
        if (pending->abandoned) {
            if (connection != nullptr) g_object_unref(connection);
            return;
        }
        pending->connection = connection;
        pending->done = true;
        pending->done_signal.notify_one();
    }).detach();
}

GDBusConnection* DesktopThemeReader::bus() {
    if (bus_tried_) return bus_;
    start_connecting();
    bus_tried_ = true;
    if (!pending_) return nullptr;
    const std::shared_ptr<PendingBus> pending = std::move(pending_);
    std::unique_lock lock(pending->mutex);
    if (!pending->done_signal.wait_for(lock, std::chrono::milliseconds(portal_timeout_ms),
                                       [&] { return pending->done; })) {
        pending->abandoned = true;
        return nullptr;
    }
    bus_ = pending->connection;
    pending->connection = nullptr;
    if (bus_ != nullptr) g_dbus_connection_set_exit_on_close(bus_, FALSE);
    return bus_;
}

std::optional<Theme> DesktopThemeReader::read_portal() {
    while (method_ != PortalMethod::Missing) {
        GDBusConnection* connection = bus();
        if (connection == nullptr) {
            method_ = PortalMethod::Missing;
            break;
        }
        const bool read_one = method_ == PortalMethod::ReadOne;
        ++portal_calls_;
        GError* error = nullptr;
        const Variant reply(g_dbus_connection_call_sync(
            connection, portal_name, portal_path, settings_interface, read_one ? "ReadOne" : "Read",
            g_variant_new("(ss)", appearance_namespace, colour_scheme_key), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, portal_timeout_ms, nullptr, &error));
        if (reply) {
            // ReadOne answers <u>; the older Read wraps it once more, <<u>>.
            Variant value(g_variant_get_child_value(reply.get(), 0));
            while (value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT))
                value.reset(g_variant_get_variant(value.get()));
            if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32))
                return Theme::Light;
            return g_variant_get_uint32(value.get()) == prefer_dark ? Theme::Dark : Theme::Light;
        }
        const bool unknown_method =
            read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
        const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                               g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
        g_error_free(error);
        if (unknown_method) {
            method_ = PortalMethod::Read;  // a portal older than ReadOne
        } else if (timed_out && ++portal_timeouts_ < max_portal_timeouts) {
            return std::nullopt;  // perhaps still starting: ask again next time
        } else {
            method_ = PortalMethod::Missing;
        }
    }
    return std::nullopt;
}

std::optional<Theme> DesktopThemeReader::read_gnome_settings() {
    if (!settings_tried_) {
        settings_tried_ = true;
        // g_settings_new aborts on a schema or key that is not installed: look both up first.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source != nullptr ? g_settings_schema_source_lookup(
                                                          source, gnome_interface_schema, TRUE)
                                                    : nullptr;
        if (schema != nullptr) {
            if (g_settings_schema_has_key(schema, colour_scheme_key))
                settings_ = g_settings_new_full(schema, settings_backend_, nullptr);
            g_settings_schema_unref(schema);
        }
    }
    if (settings_ == nullptr) return std::nullopt;
    std::unique_ptr<gchar, decltype(&g_free)> scheme(
        g_settings_get_string(settings_, colour_scheme_key), &g_free);
    return scheme && std::string_view(scheme.get()) == "prefer-dark" ? Theme::Dark : Theme::Light;
}

namespace {

// Lives as long as the process; only the GUI thread calls in.
DesktopThemeReader& system_reader() {
    static DesktopThemeReader* const reader = new DesktopThemeReader(session_bus_address());
    return *reader;
}

}  // namespace

void prepare_system_theme() {
    system_reader().start_connecting();
}

Theme system_theme() {
    static std::optional<Theme> cached;
    static std::chrono::steady_clock::time_point read_at;
    const auto now = std::chrono::steady_clock::now();
    if (!cached || now - read_at >= cache_time) {
        cached = system_reader().read();
        read_at = now;
    }
    return *cached;
}

}  // namespace vantrell::platform
