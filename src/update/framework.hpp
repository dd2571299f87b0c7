#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "update/installation.hpp"
#include "update/release_feed.hpp"
#include "update/signature.hpp"

namespace vantrell::update {

// Where releases come from: a GitHub repository ("owner/name"), the API that lists its
// releases (https://api.github.com; a test points it at a server on this machine) and the key
// their packages are signed with.
struct ReleaseSource {
    std::string api_base;
    std::string repository;
    PublicKey key;

    // The program's own repository, from the build.
    static ReleaseSource of_program();
    // {api_base}/repos/{repository}/releases
    std::string releases_url() const;
};

// Runs first in every process, with its command line. True when the process must end here: it
// was started as the updater (updater.hpp) and has done its work, or a package that an earlier
// run downloaded is newer than this installation and the updater now installs it and starts the
// program again. That happens only with no other window of the installation open; a waiting
// package that is not newer, or whose signature fails, is deleted. A start while an update is
// being installed, or from a version folder that is not the installation's newest complete one,
// ends here too: a waiter (updater.hpp) starts the newest version with its arguments once the
// update is done, so that no start keeps an old folder alive. A Debian installation is the
// package manager's: nothing waits there.
[[nodiscard]] bool startup_step(std::span<const std::filesystem::path> arguments,
                                const Installation& installation);

// A downloaded package whose signature holds, ready to be installed.
struct DownloadedPackage {
    Release release;
    std::filesystem::path package;
    std::filesystem::path signature;
};

// The updates of one installation of the program. Every failure is a value with a short reason
// for whoever debugs it; nothing here shows or logs anything.
class UpdateClient {
  public:
    // Fails unless the program runs from an installation that its packages can replace, that
    // is, one whose installer left its record (platform::installation_record).
    static std::expected<UpdateClient, std::string> create(ReleaseSource source,
                                                           const Installation& installation);

    // The installed version, from the installation's record.
    Version current_version() const { return installed_; }

    // Asks the release feed; none when no newer release carries this system's signed package.
    std::expected<std::optional<Release>, std::string> check() const;

    // Fetches the package and its signature into `folder` (by default downloads_folder()),
    // holds the package to the size the feed announced and checks its signature with the
    // source's key; a package that fails is deleted.
    std::expected<DownloadedPackage, std::string> download(const Release& release) const;
    std::expected<DownloadedPackage, std::string> download(
        const Release& release, const std::filesystem::path& folder) const;

    // Starts the updater, which waits for this process to end and then installs the package
    // silently, without starting the program again (updater.hpp). The package must lie in
    // downloads_folder(), where download() leaves it.
    std::expected<void, std::string> apply_after_exit(const DownloadedPackage& package) const;

  private:
    UpdateClient(ReleaseSource source, Version installed)
        : source_(std::move(source)), installed_(installed) {}

    ReleaseSource source_;
    Version installed_;
};

// Where packages are downloaded: Vantrell/downloads under LOCALAPPDATA when it names a folder,
// else under the system's folder for per-user data ($XDG_DATA_HOME or ~/.local/share; the
// shell's local application-data folder on Windows).
std::filesystem::path downloads_folder();

}  // namespace vantrell::update
