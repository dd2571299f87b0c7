/*
 * Checks how the theme reader chooses light or dark from two sources, the settings portal on a
 * D-Bus session bus and GNOME's stored preference. The tests build their own surroundings: a
 * private bus daemon, a portal served from a second thread, a socket that stays silent, and
 * settings held in memory. The bus has to run before a portal or reader connects to its address.
 * Each reader is declared after whatever it uses, so it is destroyed first. A test judges the
 * theme, and where it matters also the time taken and the number of portal calls.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The in-memory settings store is declared only for backend writers.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/gui/desktop_theme.hpp"
#include "support/run_command.hpp"
#include "support/temp_dir.hpp"

namespace vantrell::platform {
namespace {

using namespace std::chrono_literals;

// A session bus of the test's own: it starts no services, so a name nobody owns fails at once.
class PrivateBus {
  public:
    // Writes the configuration first, then starts the daemon on it. With --fork the command
    // returns while the daemon lives on in the background, so its address and process id have to
    // be read from the output.
    PrivateBus() {
        const auto config = folder_ / "bus.conf";
        test::write_file(
            config,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
            "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
            "busconfig.dtd\">\n<busconfig><type>session</type><listen>unix:dir=" +
                folder_.path().string() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy>"
                "</busconfig>\n");
        const auto started =
            test::run_command("dbus-daemon --fork --print-address=1 --print-pid=1 --config-file=" +
                              test::shell_quote(config.string()));
        // The address is taken as a whole line and the process id as the number after it. If the
        // daemon printed nothing, the address stays empty and the id stays 0, which running()
        // reports as false.
        std::istringstream lines(started.out);
        std::getline(lines, address_);
        lines >> pid_;
    }
    ~PrivateBus() {
        // The check matters because kill with process id 0 would signal this test's whole process
        // group.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return pid_ > 0 && !address_.empty(); }
    const std::string& address() const { return address_; }

  private:
    // Holds the configuration and the directory the bus listens in, so it has to last as long as
    // the daemon.
    test::TempDir folder_;
    std::string address_;
    pid_t pid_ = 0;
};

// The settings portal, answering colour-scheme reads from its own thread. An older portal has
// Read only, which wraps the value once more.
class FakePortal {
  public:
    // Connects, exports the object, claims the portal's name and only then starts the serving
    // thread. The constructor returns with the name already requested, so a reader created
    // afterwards can look for it at once. The interface description decides which protocol version
    // is imitated: without ReadOne in it, GDBus itself refuses that call and serve never sees it.
    FakePortal(const std::string& address, bool has_read_one, guint32 colour_scheme)
        : colour_scheme_(colour_scheme) {
        const std::string xml =
            std::string("<node><interface name='org.freedesktop.portal.Settings'>") +
            (has_read_one ? "<method name='ReadOne'><arg type='s' direction='in'/>"
                            "<arg type='s' direction='in'/><arg type='v' direction='out'/>"
                            "</method>"
                          : "") +
            "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='v' direction='out'/></method></interface></node>";
        node_ = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
        // Calls are served on the context that is the thread default while registering.
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection_ != nullptr) {
            static const GDBusInterfaceVTable vtable = {&FakePortal::serve, nullptr, nullptr, {}};
            // The object is registered before the name is requested, so nobody can find the name
            // owned and the object still absent.
            registration_ = g_dbus_connection_register_object(
                connection_, "/org/freedesktop/portal/desktop", node_->interfaces[0], &vtable, this,
                nullptr, nullptr);
            // This blocking call needs no running main loop, because GDBus receives the reply on
            // its own worker thread.
            GVariant* owned = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
            if (owned != nullptr) g_variant_unref(owned);
        }
        // Pushing a context also acquires it, and only one thread can own it at a time. It has to
        // be released here before the serving thread can push it.
        g_main_context_pop_thread_default(context_);
        // Calls that arrive before the loop runs wait in the context and are answered once it
        // does.
        server_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~FakePortal() {
        g_main_loop_quit(loop_);
        // The join comes before any release below, since serve runs on that thread and uses this
        // object.
        server_.join();
        if (connection_ != nullptr) {
            g_dbus_connection_unregister_object(connection_, registration_);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_dbus_node_info_unref(node_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

  private:
    // Runs on the serving thread. It reads only colour_scheme_, which is set before that thread
    // starts and does not change afterwards, so no lock is needed.
    static void serve(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self) {
        const auto& portal = *static_cast<FakePortal*>(self);
        const gchar* name_space = nullptr;
        const gchar* key = nullptr;
        // The & in the format borrows the strings from parameters instead of copying them, so they
        // must not be freed here.
        g_variant_get(parameters, "(&s&s)", &name_space, &key);
        if (std::string_view(name_space) != "org.freedesktop.appearance" ||
            std::string_view(key) != "color-scheme") {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "not found");
            return;
        }
        GVariant* value = g_variant_new_uint32(portal.colour_scheme_);
        // For scheme 1, ReadOne answers with a variant holding the number 1, while Read answers
        // with a variant holding a variant holding 1. The new values are floating references that
        // the enclosing variant or tuple takes over, so nothing is unreferenced here.
        if (std::string_view(method) == "Read") value = g_variant_new_variant(value);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    }

    guint32 colour_scheme_;
    GDBusNodeInfo* node_ = nullptr;
    // Must stay declared before loop_, whose initialiser uses it.
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    std::thread server_;
};

// GNOME's settings kept in memory, so the user's own preference never leaks in.
struct GnomeSettings {
    // This struct owns one reference and drops it in the destructor. Copying is deleted because a
    // second copy would drop the same reference again.
    GSettingsBackend* backend = g_memory_settings_backend_new();
    ~GnomeSettings() { g_object_unref(backend); }
    GnomeSettings() = default;
    GnomeSettings(const GnomeSettings&) = delete;
    GnomeSettings& operator=(const GnomeSettings&) = delete;

    // Has to be asked before set_colour_scheme, because GSettings aborts the process when a schema
    // is not installed. The default source can be null when the system has no schemas at all, and
    // an older schema may lack the key, so both count as not installed.
    static bool installed() {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema =
            source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
                   : nullptr;
        const bool has_key = schema && g_settings_schema_has_key(schema, "color-scheme");
        // The lookup handed over a reference to the schema, so it is released here, after the key
        // was checked. The default source is not owned and stays untouched.
        if (schema) g_settings_schema_unref(schema);
        return has_key;
    }
    // The settings object lives only for this call. The value stays in the shared backend, where a
    // reader given the same backend finds it.
    void set_colour_scheme(const char* value) {
        GSettings* settings = g_settings_new_with_backend("org.gnome.desktop.interface", backend);
        g_settings_set_string(settings, "color-scheme", value);
        g_object_unref(settings);
    }
};

// Covers having no bus address and having one where no socket exists. The time limit spans both
// reads of a reader, so neither may wait for a timeout, and no portal call may be counted without
// a connection.
TEST(DesktopTheme, LightAndQuickWithoutABus) {
    GnomeSettings gnome;
    for (const std::optional<std::string>& address :
         {std::optional<std::string>(), std::optional<std::string>("unix:path=/nonexistent/bus")}) {
        DesktopThemeReader reader(address, gnome.backend);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(reader.read(), Theme::Light);
        EXPECT_EQ(reader.read(), Theme::Light);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        EXPECT_EQ(reader.portal_calls(), 0);
    }
}

// A socket that takes connections and never says a word: a bus that hangs.
class SilentSocket {
  public:
    // Nothing ever accepts here. The kernel completes a connection from the listen queue by
    // itself, so a client connects and then waits for a handshake reply that does not come. The
    // address is set only once bind and listen succeed, so an empty one means the setup failed.
    SilentSocket() {
        const std::string path = (folder_ / "bus").string();
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        // Copying adds no terminator. The structure starts zeroed and the last byte is left out,
        // so the name still ends in a null.
        path.copy(name.sun_path, sizeof name.sun_path - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&name), sizeof name) == 0 &&
            ::listen(fd_, 4) == 0)
            address_ = "unix:path=" + path;
    }
    ~SilentSocket() { ::close(fd_); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    const std::string& address() const { return address_; }

  private:
    test::TempDir folder_;
    int fd_ = -1;
    std::string address_;
};

// The one-second limit covers both reads together, so the reader has to give up on the handshake
// by itself and may not wait at length again on the second read.
TEST(DesktopTheme, HangingBusCountsAsMissing) {
    SilentSocket bus;
    ASSERT_FALSE(bus.address().empty());
    GnomeSettings gnome;
    DesktopThemeReader reader(bus.address(), gnome.backend);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.read(), Theme::Light);
    EXPECT_EQ(reader.read(), Theme::Light);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(reader.portal_calls(), 0);
}

// With GNOME set to dark, the rows expecting light show that the portal's answer is used. That
// includes 0, no preference, which counts as an answer of light and does not fall through to
// GNOME. The older portal is allowed three calls for two reads: room for one refused ReadOne, but
// not for one on every read.
TEST(DesktopTheme, PortalPreferenceInBothProtocolVersions) {
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    GnomeSettings gnome;
    if (GnomeSettings::installed()) gnome.set_colour_scheme("prefer-dark");  // the portal wins
    const struct {
        const char* name;
        bool has_read_one;
        guint32 scheme;
        Theme expected;
        int calls_for_two_reads;
    } cases[] = {
        {"prefer dark", true, 1, Theme::Dark, 2},
        {"prefer light", true, 2, Theme::Light, 2},
        {"no preference", true, 0, Theme::Light, 2},
        {"older portal, prefer dark", false, 1, Theme::Dark, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh portal for each row. Its destructor closes the connection, which frees the bus
        // name for the next row.
        FakePortal portal(bus.address(), c.has_read_one, c.scheme);
        DesktopThemeReader reader(bus.address(), gnome.backend);
        EXPECT_EQ(reader.read(), c.expected);
        EXPECT_EQ(reader.read(), c.expected);
        EXPECT_EQ(reader.portal_calls(), c.calls_for_two_reads);
    }
}

// Connecting ahead of the first read changes nothing it decides, and a reader that never reads
// lets go of the connection it started.
TEST(DesktopTheme, ConnectingAheadDecidesAlike) {
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    GnomeSettings gnome;
    FakePortal portal(bus.address(), true, 1);
    {
        DesktopThemeReader reader(bus.address(), gnome.backend);
        reader.start_connecting();
        // The second call must be harmless: the reads below still give dark and still cost one
        // portal call each.
        reader.start_connecting();
        EXPECT_EQ(reader.read(), Theme::Dark);
        EXPECT_EQ(reader.read(), Theme::Dark);
        EXPECT_EQ(reader.portal_calls(), 2);
    }
    {
        DesktopThemeReader never_read(bus.address(), gnome.backend);
        never_read.start_connecting();
    }
    // A connection started ahead to a bus that hangs must still end in light, with no portal call
    // made.
    SilentSocket hanging;
    ASSERT_FALSE(hanging.address().empty());
    DesktopThemeReader reader(hanging.address(), gnome.backend);
    reader.start_connecting();
    EXPECT_EQ(reader.read(), Theme::Light);
    EXPECT_EQ(reader.portal_calls(), 0);
}

// The bus is real but nobody owns the portal's name, so the reader has to turn to GNOME's
// settings. The first read sees the schema's default, as nothing is stored yet. The later ones
// show that a reader picks up changes without being recreated.
TEST(DesktopTheme, GnomeSettingsWhenNoPortalRuns) {
    if (!GnomeSettings::installed()) GTEST_SKIP() << "GNOME's interface schema is not installed";
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    GnomeSettings gnome;
    DesktopThemeReader reader(bus.address(), gnome.backend);
    EXPECT_EQ(reader.read(), Theme::Light);
    gnome.set_colour_scheme("prefer-dark");
    EXPECT_EQ(reader.read(), Theme::Dark);
    gnome.set_colour_scheme("prefer-light");
    EXPECT_EQ(reader.read(), Theme::Light);
    // The missing portal was asked once, not on every read.
    EXPECT_EQ(reader.portal_calls(), 1);
}

}  // namespace
}  // namespace vantrell::platform
