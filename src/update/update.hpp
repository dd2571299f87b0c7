#pragma once

// Automatic updates, on top of the update framework in framework.hpp (see README.md here).
//
// An interactive start with automatic updates on launches, at most once a day, a windowless copy
// of the program with the single argument "--auto-update"; that copy asks the release feed for a
// newer version, downloads it and hands it to the updater, which installs it after the copy has
// ended. Every failure in that copy ends it quietly.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "settings/settings.hpp"
#include "update/framework.hpp"
#include "update/installation.hpp"
#include "version.h"

namespace vantrell::update {

// The version shown when the program does not run from an installation that updates manage.
inline constexpr std::string_view dev_version_text = VANTRELL_VERSION " (dev)";

// Seconds between two background checks.
inline constexpr std::uint64_t check_interval = 86400;

// Whether a background check is due: automatic updates on and a full interval since the last
// stamp. A stamp later than `now` (the clock was set back) counts as now.
bool update_due(const Settings& settings, std::uint64_t now);

// The system clock in whole seconds since 1970 (UTC); 0 before 1970.
std::uint64_t seconds_now();

// At an interactive start: when a check is due, stamps `now` into the settings file first and
// then calls `launch`, so that a failed launch or check waits for the next full interval too.
// Returns whether it launched.
bool schedule_check(std::uint64_t now, const std::function<void()>& launch);

// schedule_check with the clock and launch_background_update.
void schedule_daily_check();

// Starts the program's own executable with the single argument "--auto-update", detached and
// without a console window; failures are ignored.
void launch_background_update();

// The update client of this installation; a failure outside an installation the program's own
// updates may replace (none, or a Debian package, which the package manager keeps).
std::expected<UpdateClient, std::string> make_update_client(const Installation& installation);

// The body of the "--auto-update" process: client, check, client, download, hand-over.
void run_background_update(const Installation& installation);

// Marks this process as an open window of the installation it runs from, until it ends, so that
// no update installs over it (updater.hpp).
void mark_open_window();

// The installed version, or dev_version_text outside an installation.
std::string version_text(const Installation& installation);

}  // namespace vantrell::update
