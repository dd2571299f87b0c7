#include "update/updater.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <system_error>
#include <thread>

#include "base/ascii_case.hpp"
#include "platform/child_process.hpp"
#include "platform/files.hpp"
#include "platform/open_windows.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"
#include "update/framework.hpp"
#include "update/installation.hpp"

namespace vantrell::update {

namespace {

constexpr std::string_view restart_word = "restart";
constexpr std::string_view updater_copy_prefix = "vantrell-updater-";
// The setup's last file in a version folder.
constexpr std::string_view uninstaller_name = "uninstall.exe";
// The setup makes its version folders as app-<version>, and finds them again by that pattern,
// which Windows matches without regard to case; a folder counts only when its record names
// this program's taskbar identity too.
constexpr std::string_view version_folder_prefix = "app-";
constexpr std::string_view program_identity = VANTRELL_APP_USER_MODEL_ID;

void remove_package(const std::filesystem::path& folder, std::string_view name) {
    platform::remove_file(folder / platform::path_from_utf8(name));
    platform::remove_file(folder / platform::path_from_utf8(signature_name(name)));
}

// The setup that has just ended may hold its own file a moment longer (its process is still
// being torn down): the removal is tried again for a while.
void remove_package_after_setup(const std::filesystem::path& folder, std::string_view name) {
    const auto package = folder / platform::path_from_utf8(name);
    for (int attempt = 0; attempt < 40; ++attempt) {
        platform::remove_file(package);
        if (!platform::path_exists(package)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    remove_package(folder, name);
}

bool signature_holds(const std::filesystem::path& folder, std::string_view name,
                     const PublicKey& key) {
    const auto signature = platform::read_small_file(
        folder / platform::path_from_utf8(signature_name(name)), signature_size_limit);
    return signature &&
           verify_file(folder / platform::path_from_utf8(name), *signature, key, name).has_value();
}

std::string file_name_of(const std::filesystem::path& path) {
    return platform::path_to_utf8_lossy(path.filename());
}

// vantrell-updater-<process id> with the program's ending: the only name start_updater gives
// its copies. The installation's folder may be one the user chose and keeps other files in.
bool is_updater_copy_name(std::string_view name) {
    const std::string ending = platform::path_to_utf8_lossy(installed_program_name().extension());
    if (!name.starts_with(updater_copy_prefix) ||
        name.size() <= updater_copy_prefix.size() + ending.size() ||
        ascii_lower(name.substr(name.size() - ending.size())) != ascii_lower(ending))
        return false;
    const auto digits = name.substr(updater_copy_prefix.size(),
                                    name.size() - updater_copy_prefix.size() - ending.size());
    return std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<std::string> updater_arguments(const UpdaterRequest& request) {
    std::vector<std::string> arguments{std::string(apply_update_switch), request.package,
                                       std::to_string(request.wait_for),
                                       platform::path_to_utf8_lossy(request.program)};
    if (request.restart) arguments.emplace_back(restart_word);
    return arguments;
}

std::optional<UpdaterRequest> parse_updater_arguments(std::span<const std::string> arguments) {
    if (arguments.size() < 4 || arguments.size() > 5 || arguments[0] != apply_update_switch)
        return std::nullopt;
    UpdaterRequest request;
    request.package = arguments[1];
    const auto& id = arguments[2];
    const auto parsed = std::from_chars(id.data(), id.data() + id.size(), request.wait_for);
    if (id.empty() || parsed.ec != std::errc() || parsed.ptr != id.data() + id.size())
        return std::nullopt;
    request.program = platform::path_from_utf8(arguments[3]);
    if (request.package.empty() || !request.program.is_absolute()) return std::nullopt;
    if (arguments.size() == 5) {
        if (arguments[4] != restart_word) return std::nullopt;
        request.restart = true;
    }
    return request;
}

std::vector<std::string> waiter_arguments(const WaiterRequest& request) {
    std::vector<std::string> arguments{std::string(await_update_switch),
                                       std::to_string(request.wait_for)};
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    return arguments;
}

std::optional<WaiterRequest> parse_waiter_arguments(std::span<const std::string> arguments) {
    if (arguments.size() < 2 || arguments[0] != await_update_switch) return std::nullopt;
    WaiterRequest request;
    const auto& id = arguments[1];
    const auto parsed = std::from_chars(id.data(), id.data() + id.size(), request.wait_for);
    if (id.empty() || parsed.ec != std::errc() || parsed.ptr != id.data() + id.size())
        return std::nullopt;
    request.arguments.assign(arguments.begin() + 2, arguments.end());
    return request;
}

std::optional<Version> package_version(platform::PackageKind kind, std::string_view name) {
    // The name around the version, taken from the one place that names packages.
    const std::string zero = package_name(kind, Version{});
    const auto at = zero.find("0.0.0");
    const std::string_view before = std::string_view(zero).substr(0, at);
    const std::string_view after = std::string_view(zero).substr(at + 5);
    if (name.size() <= before.size() + after.size() || !name.starts_with(before) ||
        !name.ends_with(after))
        return std::nullopt;
    const auto version =
        Version::parse(name.substr(before.size(), name.size() - before.size() - after.size()));
    if (!version || package_name(kind, *version) != name) return std::nullopt;
    return version;
}

std::optional<WaitingPackage> take_waiting_package(const std::filesystem::path& folder,
                                                   platform::PackageKind kind, Version running,
                                                   const PublicKey& key) {
    const auto entries = platform::folder_entries(folder);
    if (!entries) return std::nullopt;
    std::optional<WaitingPackage> newest;
    for (const auto& entry : *entries) {
        const std::string name = file_name_of(entry);
        const auto version = package_version(kind, name);
        if (!version) continue;
        if (*version <= running || !signature_holds(folder, name, key)) {
            remove_package(folder, name);
            continue;
        }
        if (newest && newest->version > *version) {
            remove_package(folder, name);
            continue;
        }
        if (newest) remove_package(folder, newest->name);
        newest = WaitingPackage{*version, name};
    }
    return newest;
}

std::filesystem::path installation_root(const std::filesystem::path& program) {
    return program.parent_path().parent_path();
}

std::filesystem::path installed_program_name() {
    std::filesystem::path name = "vantrell";
    if (const auto executable = platform::executable_path()) name += executable->extension();
    return name;
}

std::optional<InstalledProgram> newest_installed_program(
    const std::filesystem::path& root, const std::filesystem::path& program_name) {
    const auto entries = platform::folder_entries(root);
    if (!entries) return std::nullopt;
    std::optional<InstalledProgram> newest;
    for (const auto& folder : *entries) {
        // Only what the setup counts as its own: any other folder beside them, however much it
        // looks like one (a backup, another program's), is neither updated over nor started.
        if (!ascii_lower(file_name_of(folder)).starts_with(version_folder_prefix)) continue;
        const auto program = folder / program_name;
        const auto record = Installation::read(program);
        // The setup writes the record first and the uninstaller last: a stopped one's folder
        // has the one without the other.
        if (!record.version || record.taskbar_identity != program_identity ||
            !platform::path_exists(program) || !platform::path_exists(folder / uninstaller_name))
            continue;
        const auto version = *record.version;
        // Two folders of one version (a reinstall's): the same one every time, whatever order
        // the listing gives.
        if (!newest || version > newest->version ||
            (version == newest->version && program.native() > newest->program.native()))
            newest = InstalledProgram{program, version};
    }
    return newest;
}

bool runs_newest_version(const std::filesystem::path& executable, const std::filesystem::path& root,
                         const std::filesystem::path& program_name) {
    const auto newest = newest_installed_program(root, program_name);
    if (!newest) return true;
    // The same folder however its name is spelled (Windows' names are not case-sensitive).
    std::error_code failed;
    const bool same = std::filesystem::equivalent(executable.parent_path(),
                                                  newest->program.parent_path(), failed);
    return same || failed;
}

UpdaterOutcome run_updater(const UpdaterRequest& request, const UpdaterPlace& place,
                           platform::PackageKind kind, const PublicKey& key,
                           const UpdaterSystem& system) {
    const auto& downloads = place.downloads;
    const auto outcome = [&]() {
        // Only a bare name of this system's packages: no path leads anywhere else.
        const auto version = package_version(kind, request.package);
        if (!version) return UpdaterOutcome::Refused;
        if (!system.wait_for_process_end(request.wait_for)) return UpdaterOutcome::LeftForNextStart;
        // Two starts close together each start an updater: the second waits here, and then finds
        // the package installed and gone.
        if (!system.take_update_lock()) return UpdaterOutcome::LeftForNextStart;
        // Never a downgrade or a reinstall, and nothing outside an installation.
        const auto installed = newest_installed_program(place.root, place.program_name);
        if (!installed) return UpdaterOutcome::Refused;
        if (*version <= installed->version || !signature_holds(downloads, request.package, key)) {
            remove_package(downloads, request.package);
            return UpdaterOutcome::Refused;
        }
        // The setup must not replace a program the user still works in: the next start, with
        // no other window open, installs it then. A start that comes once this process is
        // marked as installing hands over instead of staying; one that came before the mark
        // is seen in the look after it.
        for (int look = 1;; ++look) {
            if (!system.window_open()) {
                system.mark_installing(true);
                if (!system.window_open()) break;
                system.mark_installing(false);
            }
            if (look >= system.window_looks) return UpdaterOutcome::LeftForNextStart;
            system.pause();
        }
        // Checked again now: the file may have changed while the windows were open.
        if (!signature_holds(downloads, request.package, key)) {
            remove_package(downloads, request.package);
            return UpdaterOutcome::Refused;
        }
        const auto status = system.run_setup(downloads / platform::path_from_utf8(request.package));
        remove_package_after_setup(downloads, request.package);
        return status && *status == 0 ? UpdaterOutcome::Installed : UpdaterOutcome::SetupFailed;
    }();
    // The program started now is the newest: it must not wait for this install to end.
    system.mark_installing(false);
    if (request.restart) {
        if (const auto installed = newest_installed_program(place.root, place.program_name))
            system.start_program(installed->program, {});
    }
    return outcome;
}

void run_waiter(const WaiterRequest& request, const UpdaterPlace& place,
                const UpdaterSystem& system) {
    // Past the system's patience the newest complete version is still the one to start.
    (void)system.wait_for_process_end(request.wait_for);
    (void)system.take_update_lock();
    if (const auto installed = newest_installed_program(place.root, place.program_name))
        system.start_program(installed->program, request.arguments);
}

namespace {

// The place and the system of an updater or a waiter running from its copy.
std::optional<UpdaterPlace> this_place() {
    // The installation is where this copy lies, never what a command line names.
    const auto executable = platform::executable_path();
    if (!executable) return std::nullopt;
    return UpdaterPlace{.root = executable->parent_path(),
                        .program_name = installed_program_name(),
                        .downloads = downloads_folder()};
}

UpdaterSystem this_system(const UpdaterPlace& place) {
    return {
        .wait_for_process_end =
            [](std::uint32_t id) {
                return platform::wait_for_process_end(id, std::chrono::minutes(5));
            },
        // Longer than an updater takes to wait for its program and the windows and to install.
        .take_update_lock =
            [root = place.root] {
                return platform::take_update_lock(root, std::chrono::minutes(15));
            },
        .window_open =
            [root = place.root] {
                return platform::window_open(root) || platform::start_running(root);
            },
        .mark_installing =
            [root = place.root](bool installing) { platform::mark_installing(root, installing); },
        .pause = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); },
        .window_looks = 90,
        .run_setup = [](const std::filesystem::path& setup) -> std::expected<int, std::string> {
            const std::string silent = "/S";
            const auto status = platform::run_and_wait(setup, std::span(&silent, 1));
            if (!status) return std::unexpected(status.error().text);
            return *status;
        },
        .start_program =
            [](const std::filesystem::path& program, std::span<const std::string> arguments) {
                (void)platform::launch_detached(program, arguments);
            },
    };
}

// Copies this program into its installation's folder and starts the copy with `arguments`.
std::expected<void, std::string> start_copy(std::span<const std::string> arguments) {
    const auto executable = platform::executable_path();
    if (!executable) return std::unexpected("the program's own path is unknown");
    // Beside the version folders: where the copy lies names the installation it works for.
    const auto folder = installation_root(*executable);
    // A name of its own for each copy: an earlier one may still be running.
    const auto copy =
        folder / platform::path_from_utf8(std::string(updater_copy_prefix) +
                                          std::to_string(platform::current_process_id()) +
                                          platform::path_to_utf8_lossy(executable->extension()));
    std::error_code failed;
    std::filesystem::copy_file(*executable, copy, std::filesystem::copy_options::overwrite_existing,
                               failed);
    if (failed) return std::unexpected("the updater cannot be copied: " + failed.message());
    // The copy's own command line starts with the switch; the program path comes first.
    if (const auto launched = platform::launch_detached(copy, arguments); !launched) {
        platform::remove_file(copy);
        return std::unexpected(launched.error().text);
    }
    return {};
}

}  // namespace

void run_waiter(const WaiterRequest& request) {
    if (const auto place = this_place()) run_waiter(request, *place, this_system(*place));
}

std::expected<void, std::string> start_waiter(const WaiterRequest& request) {
    return start_copy(waiter_arguments(request));
}

UpdaterOutcome run_updater(const UpdaterRequest& request) {
    const auto place = this_place();
    if (!place) return UpdaterOutcome::Refused;
    return run_updater(request, *place, platform::package_kind(), release_key(),
                       this_system(*place));
}

std::expected<void, std::string> start_updater(const UpdaterRequest& request) {
    return start_copy(updater_arguments(request));
}

void remove_updater_copies(const std::filesystem::path& folder) {
    const auto entries = platform::folder_entries(folder);
    if (!entries) return;
    for (const auto& entry : *entries)
        if (is_updater_copy_name(file_name_of(entry))) platform::remove_file(entry);
}

}  // namespace vantrell::update
