#include "update/updater.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <system_error>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/files.hpp"
#include "platform/open_windows.hpp"
#include "platform/process.hpp"
#include "platform/text.hpp"
#include "update/framework.hpp"

namespace vantrell::update {

namespace {

constexpr std::string_view restart_word = "restart";
constexpr std::string_view updater_copy_prefix = "vantrell-updater-";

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

std::optional<std::filesystem::path> newest_installed_program(
    const std::filesystem::path& root, const std::filesystem::path& program_name) {
    const auto entries = platform::folder_entries(root);
    if (!entries) return std::nullopt;
    std::optional<std::filesystem::path> newest;
    Version newest_version;
    for (const auto& folder : *entries) {
        const auto program = folder / program_name;
        const auto version = installed_version(program);
        if (!version || !platform::path_exists(program)) continue;
        if (!newest || *version > newest_version) {
            newest = program;
            newest_version = *version;
        }
    }
    return newest;
}

UpdaterOutcome run_updater(const UpdaterRequest& request, const std::filesystem::path& downloads,
                           platform::PackageKind kind, const PublicKey& key,
                           const UpdaterSystem& system) {
    const auto outcome = [&]() {
        // Only a bare name of this system's packages: no path leads anywhere else.
        if (!package_version(kind, request.package)) return UpdaterOutcome::Refused;
        if (!system.wait_for_process_end(request.wait_for)) return UpdaterOutcome::LeftForNextStart;
        // The setup must not replace a program the user still works in: the next start, with
        // no other window open, installs it then.
        for (int look = 1; system.window_open(); ++look) {
            if (look >= system.window_looks) return UpdaterOutcome::LeftForNextStart;
            system.pause();
        }
        // Checked again now: the file may have changed since the download checked it.
        if (!signature_holds(downloads, request.package, key)) {
            remove_package(downloads, request.package);
            return UpdaterOutcome::Refused;
        }
        const auto status = system.run_setup(downloads / platform::path_from_utf8(request.package));
        remove_package_after_setup(downloads, request.package);
        return status && *status == 0 ? UpdaterOutcome::Installed : UpdaterOutcome::SetupFailed;
    }();
    if (request.restart) {
        if (const auto program = newest_installed_program(installation_root(request.program),
                                                          request.program.filename()))
            system.start_program(*program);
    }
    return outcome;
}

UpdaterOutcome run_updater(const UpdaterRequest& request) {
    const auto root = installation_root(request.program);
    const UpdaterSystem system{
        .wait_for_process_end =
            [](std::uint32_t id) {
                return platform::wait_for_process_end(id, std::chrono::minutes(5));
            },
        .window_open = [&] { return platform::window_open(root); },
        .pause = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); },
        .window_looks = 90,
        .run_setup = [](const std::filesystem::path& setup) -> std::expected<int, std::string> {
            const std::string silent = "/S";
            const auto status = platform::run_and_wait(setup, std::span(&silent, 1));
            if (!status) return std::unexpected(status.error().text);
            return *status;
        },
        .start_program =
            [](const std::filesystem::path& program) {
                (void)platform::launch_detached(program, {});
            },
    };
    return run_updater(request, downloads_folder(), platform::package_kind(), release_key(),
                       system);
}

std::expected<void, std::string> start_updater(const UpdaterRequest& request) {
    const auto executable = platform::executable_path();
    if (!executable) return std::unexpected("the program's own path is unknown");
    const auto folder = downloads_folder();
    if (const auto made = platform::create_directories(folder); !made)
        return std::unexpected(made.error().text);
    // A name of its own for each copy: an earlier updater may still be running from its copy.
    const auto copy =
        folder / platform::path_from_utf8(std::string(updater_copy_prefix) +
                                          std::to_string(platform::current_process_id()) +
                                          platform::path_to_utf8_lossy(executable->extension()));
    std::error_code failed;
    std::filesystem::copy_file(*executable, copy, std::filesystem::copy_options::overwrite_existing,
                               failed);
    if (failed) return std::unexpected("the updater cannot be copied: " + failed.message());
    const auto arguments = updater_arguments(request);
    // The copy's own command line starts with the switch; the program path comes first.
    if (const auto launched = platform::launch_detached(copy, arguments); !launched) {
        platform::remove_file(copy);
        return std::unexpected(launched.error().text);
    }
    return {};
}

void remove_updater_copies(const std::filesystem::path& downloads) {
    const auto entries = platform::folder_entries(downloads);
    if (!entries) return;
    for (const auto& entry : *entries)
        if (file_name_of(entry).starts_with(updater_copy_prefix)) platform::remove_file(entry);
}

}  // namespace vantrell::update
