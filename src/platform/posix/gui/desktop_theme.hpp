#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/gui/theme_kind.hpp"

namespace vantrell::platform {

// The session bus as the environment names it. Unlike GLib's own lookup this never starts a bus
// (X11 autolaunch): none when no bus runs.
std::optional<std::string> session_bus_address();

// Reads the desktop's colour-scheme preference: the settings portal on the session bus first,
// then GNOME's interface settings, else Light. Each read asks afresh, but a missing bus or portal
// is remembered and not asked again.
class DesktopThemeReader {
  public:
    // `settings_backend` holds GNOME's settings; null for GLib's default.
    explicit DesktopThemeReader(std::optional<std::string> bus_address,
                                GSettingsBackend* settings_backend = nullptr);
    ~DesktopThemeReader();
    DesktopThemeReader(const DesktopThemeReader&) = delete;
    DesktopThemeReader& operator=(const DesktopThemeReader&) = delete;

    Theme read();
    // Starts connecting to the bus, which the first read would otherwise wait for; that read then
    // waits only for what is left of it.
    void start_connecting();

    // How often the portal has been called so far.
    int portal_calls() const { return portal_calls_; }

  private:
    enum class PortalMethod { ReadOne, Read, Missing };
    struct PendingBus;

    std::optional<Theme> read_portal();
    std::optional<Theme> read_gnome_settings();
    GDBusConnection* bus();

    std::optional<std::string> bus_address_;
    GDBusConnection* bus_ = nullptr;
    bool bus_tried_ = false;
    // The connection on its way, until the first read takes it.
    std::shared_ptr<PendingBus> pending_;
    PortalMethod method_ = PortalMethod::ReadOne;
    int portal_calls_ = 0;
    int portal_timeouts_ = 0;
    GSettingsBackend* settings_backend_ = nullptr;
    GSettings* settings_ = nullptr;
    bool settings_tried_ = false;
};

}  // namespace vantrell::platform
