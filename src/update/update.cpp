#include "update/update.hpp"

#include <chrono>
#include <span>

#include "platform/installation.hpp"
#include "platform/open_windows.hpp"
#include "platform/process.hpp"
#include "update/framework.hpp"
#include "update/updater.hpp"

namespace vantrell::update {

bool update_due(const Settings& settings, std::uint64_t now) {
    if (!settings.auto_update) return false;
    const std::uint64_t elapsed =
        now > settings.last_update_check ? now - settings.last_update_check : 0;
    return elapsed >= check_interval;
}

std::uint64_t seconds_now() {
    const auto since_1970 = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return since_1970.count() > 0 ? static_cast<std::uint64_t>(since_1970.count()) : 0;
}

bool schedule_check(std::uint64_t now, const std::function<void()>& launch) {
    Settings settings = Settings::load();
    if (!update_due(settings, now)) return false;
    settings.last_update_check = now;
    settings.save();
    launch();
    return true;
}

void schedule_daily_check() {
    (void)schedule_check(seconds_now(), launch_background_update);
}

void launch_background_update() {
    const auto executable = platform::executable_path();
    if (!executable) return;
    const std::string argument = "--auto-update";
    (void)platform::launch_detached(*executable, std::span(&argument, 1));
}

std::expected<UpdateClient, std::string> make_update_client(const Installation& installation) {
    // A Debian package is updated by the package manager, never from under it.
    if (platform::package_kind() == platform::PackageKind::DebianPackage)
        return std::unexpected("the package manager keeps this installation");
    return UpdateClient::create(ReleaseSource::of_program(), installation);
}

void run_background_update(const Installation& installation) {
    const auto client = make_update_client(installation);
    if (!client) return;
    const auto release = client->check();
    if (!release || !*release) return;
    // A client of its own for the download and the hand-over, as the framework's steps expect.
    const auto installer = make_update_client(installation);
    if (!installer) return;
    const auto package = installer->download(**release);
    if (!package) return;
    (void)installer->apply_after_exit(*package);
}

void mark_open_window() {
    if (const auto executable = platform::executable_path())
        platform::mark_open_window(installation_root(*executable));
}

// The installation record's version on every system: a Debian package's is its package version
// although the program does not update it.
std::string version_text(const Installation& installation) {
    if (!installation.version) return std::string(dev_version_text);
    return installation.version->text();
}

}  // namespace vantrell::update
