/*
 * Settles at process start whether this process carries on or ends in favour of an updater or
 * waiter, and fetches release packages for installation. The two halves meet in the downloads
 * folder: download() leaves a verified package there with its signature beside it, and either a
 * later startup_step() takes it up or apply_after_exit() hands it to an updater. Updater and
 * waiter are given this process's id to wait for, so the installation goes on only once the caller
 * has ended.
 */
#include "update/framework.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/environment.hpp"
#include "platform/files.hpp"
#include "platform/installation.hpp"
#include "platform/net/http.hpp"
#include "platform/open_windows.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"
#include "update/signature.hpp"
#include "update/updater.hpp"

namespace vantrell::update {

namespace {

// The most a package may be, whatever the feed says.
constexpr std::uint64_t package_size_limit = 512ull * 1024 * 1024;

// None both when the file cannot be opened and when its size cannot be read; download() treats
// either like a wrong size.
std::optional<std::uint64_t> size_of(const std::filesystem::path& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::nullopt;
    const auto size = file->size();
    if (!size) return std::nullopt;
    return *size;
}

// Opens with create_new, so download() removes an old signature before it calls this.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::string_view text) {
    auto file = platform::OutputFile::create_new(path);
    if (!file) return std::unexpected(file.error().text);
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    if (const auto written = file->write_all(bytes); !written)
        return std::unexpected(written.error().text);
    // The close is checked as well, because a write error may show only there.
    if (const auto closed = file->close(); !closed) return std::unexpected(closed.error().text);
    return {};
}

}  // namespace

// The parts are joined as they stand: "owner/name" gives /repos/owner/name/releases after
// `api_base`, which therefore must not end in a slash.
std::string ReleaseSource::releases_url() const {
    return api_base + "/repos/" + repository + "/releases";
}

bool startup_step(std::span<const std::filesystem::path> arguments,
                  const Installation& installation) {
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back(platform::path_to_utf8_lossy(argument));
    // Both switches count only as the first argument and end the process even when the rest does
    // not parse, so a malformed updater or waiter call never goes on to open a window.
    if (!texts.empty() && texts.front() == apply_update_switch) {
        if (const auto request = parse_updater_arguments(texts)) (void)run_updater(*request);
        return true;
    }
    if (!texts.empty() && texts.front() == await_update_switch) {
        if (const auto request = parse_waiter_arguments(texts)) run_waiter(*request);
        return true;
    }

    const auto downloads = downloads_folder();
    // Earlier versions left their copies there.
    remove_updater_copies(downloads);
    // A Debian installation is the package manager's.
    if (platform::package_kind() != platform::PackageKind::WindowsSetup) return false;
    const auto executable = platform::executable_path();
    if (!executable) return false;
    if (installation.taskbar_identity)
        (void)platform::set_taskbar_identity(*installation.taskbar_identity);
    // Without an installed version there is nothing to compare a waiting package with, so the
    // program simply starts.
    const auto& running = installation.version;
    if (!running) return false;
    const auto root = installation_root(*executable);
    // Before the decision: an updater waits until this process has ended, whatever it becomes.
    platform::mark_start(root);
    remove_updater_copies(root);
    // Running from here would keep this version folder from being removed: during an install,
    // or once a newer version is complete, the newest version starts instead, after the update.
    if (platform::update_installing(root) ||
        !runs_newest_version(*executable, root, installed_program_name())) {
        // All arguments go along, so the newest version opens what this start was asked to open.
        // If no waiter can be started, this process goes on below instead of ending with nothing
        // in its place.
        if (start_waiter({.wait_for = platform::current_process_id(), .arguments = texts}))
            return true;
    }
    // Looked up before the window test, so an outdated or badly signed package is cleared away
    // even while another window is open.
    const auto waiting =
        take_waiting_package(downloads, platform::package_kind(), *running, release_key());
    // Another window of this installation keeps the package waiting for a later start.
    if (!waiting || platform::window_open(root)) return false;
    const UpdaterRequest request{.package = waiting->name,
                                 .wait_for = platform::current_process_id(),
                                 .program = *executable,
                                 .restart = true};
    // When the updater cannot be started this is false, and the installed version opens as usual.
    return start_updater(request).has_value();
}

std::expected<UpdateClient, std::string> UpdateClient::create(ReleaseSource source,
                                                              const Installation& installation) {
    if (!installation.version) return std::unexpected(installation.version.error());
    return UpdateClient(std::move(source), *installation.version);
}

std::expected<std::optional<Release>, std::string> UpdateClient::check() const {
    const auto feed = platform::http_get(source_.releases_url(), "application/vnd.github+json",
                                         {.max_bytes = feed_size_limit});
    if (!feed) return std::unexpected(feed.error());
    return newest_release(*feed, installed_, platform::package_kind());
}

std::expected<DownloadedPackage, std::string> UpdateClient::download(const Release& release) const {
    return download(release, downloads_folder());
}

std::expected<DownloadedPackage, std::string> UpdateClient::download(
    const Release& release, const std::filesystem::path& folder) const {
    // The file names are the program's own, never the feed's: the feed only matched them.
    const std::string name = package_name(platform::package_kind(), release.version);
    // For 1.2.3 on Windows only vantrell-1.2.3-windows-x64-setup.exe passes, with the same name
    // plus ".minisig" for its signature.
    if (release.package.name != name || release.signature.name != signature_name(name))
        return std::unexpected("the release's files are not this system's package");
    // The announced size becomes the download's cap below, so this bounds that too; exactly
    // 536,870,912 bytes still passes.
    if (release.package.size > package_size_limit)
        return std::unexpected("the package is too large");

    // The small signature comes first: if it cannot be had, no package is fetched and the folder
    // stays untouched.
    const auto signature =
        platform::http_get(release.signature.url, "", {.max_bytes = signature_size_limit});
    if (!signature) return std::unexpected(signature.error());

    if (const auto made = platform::create_directories(folder); !made)
        return std::unexpected(made.error().text);
    const DownloadedPackage result{release, folder / platform::path_from_utf8(name),
                                   folder / platform::path_from_utf8(signature_name(name))};
    // The package grows under this name, so an interrupted download never stands under the final
    // one.
    const auto partial = folder / platform::path_from_utf8(name + ".partial");
    // Left by an earlier run that was cut short.
    platform::remove_file(partial);

    const auto fetched = platform::http_download(
        release.package.url, partial,
        {.max_bytes = release.package.size, .timeout = std::chrono::minutes(30)});
    if (!fetched) return std::unexpected(fetched.error());
    const auto written = size_of(partial);
    // The cap above stops only a longer file; a shorter one is caught here.
    if (!written || *written != release.package.size) {
        platform::remove_file(partial);
        return std::unexpected("the package is not the size the feed announced");
    }
    if (const auto verified = verify_file(partial, *signature, source_.key, name); !verified) {
        platform::remove_file(partial);
        return std::unexpected(verified.error());
    }

    // The signature beside the package, so that the updater can check it again before it runs
    // anything.
    platform::remove_file(result.signature);
    // Saved before the package gets its final name, so that a new package never appears there
    // without its signature.
    if (const auto saved = write_new_file(result.signature, *signature); !saved) {
        platform::remove_file(partial);
        return std::unexpected(saved.error());
    }
    // The last step: from here on the package can be found under its final name, already checked
    // for size and signature.
    if (const auto moved = platform::replace_file(partial, result.package); !moved) {
        platform::remove_file(partial);
        return std::unexpected(moved.error().text);
    }
    return result;
}

std::expected<void, std::string> UpdateClient::apply_after_exit(
    const DownloadedPackage& package) const {
    // The updater takes packages from the downloads folder only.
    if (package.package.parent_path() != downloads_folder())
        return std::unexpected("the package is not in the downloads folder");
    const auto executable = platform::executable_path();
    if (!executable) return std::unexpected("the program's own path is unknown");
    // Only the file name is passed on, which is why the folder had to match above. The call
    // returns without waiting for the installation.
    return start_updater({.package = platform::path_to_utf8_lossy(package.package.filename()),
                          .wait_for = platform::current_process_id(),
                          .program = *executable,
                          .restart = false});
}

// With neither per-user folder known the result is relative, ./Vantrell/downloads, so a later
// start finds the package only from the same working directory.
std::filesystem::path downloads_folder() {
    std::filesystem::path base;
    if (const auto local_app_data = platform::local_app_data())
        base = *local_app_data;
    else if (const auto data_home = platform::user_data_home())
        base = *data_home;
    else
        base = ".";
    return base / "Vantrell" / "downloads";
}

}  // namespace vantrell::update
