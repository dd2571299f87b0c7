#pragma once

// The updater: installs a downloaded package once the program that asked for it has ended.
//
// It is the program itself, started as `<program> --apply-update <package> <process id>
// <program path> [restart]` from a copy in the installation's folder (the one that holds the
// version folders), so that the setup program may remove the version folder the asking program
// ran from. What it runs is decided here, never by its command line: only a package of the
// downloads folder, by its bare name, whose signature holds with the built-in key for exactly
// that name and whose version is above the installation's; and only the installation its own
// copy lies in is updated and started again.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/installation.hpp"
#include "update/release_feed.hpp"
#include "update/signature.hpp"

namespace vantrell::update {

inline constexpr std::string_view apply_update_switch = "--apply-update";
// The waiter's: `<program> --await-update <process id> [argument…]`.
inline constexpr std::string_view await_update_switch = "--await-update";

// What the updater is asked to do.
struct UpdaterRequest {
    // A file name in the downloads folder, never a path.
    std::string package;
    // The process to wait for: the one that asked.
    std::uint32_t wait_for = 0;
    // The installed program that asked. Only read back for older callers' command lines: the
    // installation is the one the updater's own copy lies in, whatever this says.
    std::filesystem::path program;
    // Whether to start the installed program again afterwards (a start-up found the package).
    bool restart = false;

    bool operator==(const UpdaterRequest&) const = default;
};

// The updater's arguments after the program: the switch first.
std::vector<std::string> updater_arguments(const UpdaterRequest& request);
// The request in `arguments` (the switch first); none unless they are exactly of that form.
std::optional<UpdaterRequest> parse_updater_arguments(std::span<const std::string> arguments);

// A start that must not go on where it was started (an update is being installed, or its
// version folder is not the installation's newest): the waiter, from a copy beside the version
// folders like the updater's, waits for it to end and for the update lock, and then starts the
// installation's newest program with the start's arguments.
struct WaiterRequest {
    std::uint32_t wait_for = 0;
    std::vector<std::string> arguments;

    bool operator==(const WaiterRequest&) const = default;
};

std::vector<std::string> waiter_arguments(const WaiterRequest& request);
std::optional<WaiterRequest> parse_waiter_arguments(std::span<const std::string> arguments);

// The version of a package named exactly as this kind of system's packages are; none for any
// other name.
std::optional<Version> package_version(platform::PackageKind kind, std::string_view name);

// A package waiting in the downloads folder.
struct WaitingPackage {
    Version version;
    std::string name;
};

// The newest package in `folder` that is newer than `running` and whose signature holds with
// `key`. Every other package there, and its signature, is deleted: one not newer than the
// running version can never be installed, and one whose signature fails must never be.
std::optional<WaitingPackage> take_waiting_package(const std::filesystem::path& folder,
                                                   platform::PackageKind kind, Version running,
                                                   const PublicKey& key);

// The folder that holds the installation's version folders, from a program in one of them.
std::filesystem::path installation_root(const std::filesystem::path& program);

// The program in a version folder, as the setup names it: `vantrell` with this system's ending
// for programs.
std::filesystem::path installed_program_name();

// A version folder's program and the version its record names.
struct InstalledProgram {
    std::filesystem::path program;
    Version version;
};

// The program named `program_name` in the installation's newest complete version folder, by
// their records: a folder the setup counts as its own (app-*, with a record that names this
// program's taskbar identity) with that program and the uninstaller the setup writes last.
std::optional<InstalledProgram> newest_installed_program(const std::filesystem::path& root,
                                                         const std::filesystem::path& program_name);

// Whether `executable` lies in the installation's newest complete version folder; true too when
// there is none, or the system cannot tell, so that a start never hands over in a circle.
bool runs_newest_version(const std::filesystem::path& executable, const std::filesystem::path& root,
                         const std::filesystem::path& program_name);

// What the updater needs of the system; the tests give their own.
struct UpdaterSystem {
    // True once the process has ended; false when it still runs after the system's patience.
    std::function<bool(std::uint32_t)> wait_for_process_end;
    // Holds the installation's update lock until this process ends; false when another updater
    // kept it beyond the system's patience.
    std::function<bool()> take_update_lock;
    // Whether a window of the installation is open, or a start of it is still running.
    std::function<bool()> window_open;
    // Marks this process as installing, or no longer (platform::mark_installing).
    std::function<void(bool)> mark_installing = [](bool) {};
    // Between two looks for open windows.
    std::function<void()> pause;
    // How often to look before leaving the package for the next start.
    int window_looks = 90;
    // Runs the setup program silently and returns its exit status.
    std::function<std::expected<int, std::string>(const std::filesystem::path&)> run_setup;
    std::function<void(const std::filesystem::path&, std::span<const std::string>)> start_program;
};

enum class UpdaterOutcome {
    Installed,         // the setup ended with success; the package is gone
    SetupFailed,       // it did not; the package is gone too, so no start runs it again
    LeftForNextStart,  // a window stayed open, or another updater: the package waits
    Refused,           // no package of the downloads folder whose signature holds and whose
                       // version is above the installation's (another updater installed it)
};

// Where an updater works: the installation its own copy lies in.
struct UpdaterPlace {
    // The folder that holds the version folders.
    std::filesystem::path root;
    // The program in each version folder (installed_program_name()).
    std::filesystem::path program_name;
    std::filesystem::path downloads;
};

// The updater's work: waits for the asking process, then for the installation's update lock,
// which it holds to its end, so that one setup at a time runs for an installation and every
// later updater finds what the earlier one did. Then the package must be newer than the
// installation's newest version folder and signed (else it is deleted); it waits for every
// window and start of the installation to end, marking itself as installing before its last
// look, checks the signature again, runs the setup and removes the package. With `restart`, starts
// the installation's newest program at the end, whatever happened before.
UpdaterOutcome run_updater(const UpdaterRequest& request, const UpdaterPlace& place,
                           platform::PackageKind kind, const PublicKey& key,
                           const UpdaterSystem& system);

// run_updater with this system, the downloads folder, the built-in key and the installation
// this executable lies in.
UpdaterOutcome run_updater(const UpdaterRequest& request);

// The waiter's work: waits for the start that asked to end and for the update lock (beyond the
// system's patience it goes on all the same), then starts the installation's newest program
// with the start's arguments.
void run_waiter(const WaiterRequest& request, const UpdaterPlace& place,
                const UpdaterSystem& system);
// run_waiter with this system and the installation this executable lies in.
void run_waiter(const WaiterRequest& request);

// Copies this program into its installation's folder and starts the copy as the updater for
// `request`; does not wait for it.
std::expected<void, std::string> start_updater(const UpdaterRequest& request);
// The same for the waiter.
std::expected<void, std::string> start_waiter(const WaiterRequest& request);

// Deletes the updater copies that earlier updates left in `folder` (those still running stay):
// vantrell-updater-<digits> with the program's ending, and nothing else.
void remove_updater_copies(const std::filesystem::path& folder);

}  // namespace vantrell::update
