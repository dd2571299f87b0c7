/*
 * Tests the path of a downloaded package from its file name to the restarted program, with no real
 * process, window or setup involved. The first tests cover package names and the command lines
 * that carry a request to the updater or the waiter. Downloads adds a folder of packages signed
 * with a key made for the test; Updater adds an installation of version folders and a system of
 * callbacks that record each request and answer from the fixture's fields. A test sets those
 * fields, calls run_updater or run_waiter, and then looks at the outcome, the records and the
 * files left. The records add up over several runs in one test, so they are cleared where a later
 * check needs a fresh start.
 */
#include "update/updater.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/installation.hpp"
#include "support/temp_dir.hpp"
#include "update/test_signer.hpp"

namespace vantrell::update {
namespace {

using platform::PackageKind;

TEST(PackageVersion, OnlyThisSystemsExactPackageNames) {
    // The whole name has to match: no ending after it, no folder before it with either slash, and
    // not the other system's form. 1.03.0 is refused because it would read as 1.3.0, whose package
    // has a different name.
    const struct {
        PackageKind kind;
        const char* name;
        std::optional<Version> expected;
    } cases[] = {
        {PackageKind::WindowsSetup, "vantrell-1.3.0-windows-x64-setup.exe", Version{1, 3, 0}},
        {PackageKind::WindowsSetup, "vantrell-10.0.12-windows-x64-setup.exe", Version{10, 0, 12}},
        {PackageKind::DebianPackage, "vantrell_1.3.0_amd64.deb", Version{1, 3, 0}},
        {PackageKind::WindowsSetup, "vantrell_1.3.0_amd64.deb", std::nullopt},
        {PackageKind::WindowsSetup, "vantrell-1.03.0-windows-x64-setup.exe", std::nullopt},
        {PackageKind::WindowsSetup, "vantrell--windows-x64-setup.exe", std::nullopt},
        {PackageKind::WindowsSetup, "vantrell-1.3.0-windows-x64-setup.exe.minisig", std::nullopt},
        {PackageKind::WindowsSetup, "vantrell-1.3.0-windows-x64-setup.exe.partial", std::nullopt},
        {PackageKind::WindowsSetup, "../vantrell-1.3.0-windows-x64-setup.exe", std::nullopt},
        {PackageKind::WindowsSetup, "x\\vantrell-1.3.0-windows-x64-setup.exe", std::nullopt},
        {PackageKind::WindowsSetup, "vantrell-updater-42.exe", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(package_version(c.kind, c.name), c.expected);
    }
}

TEST(UpdaterArguments, ReadBackExactlyAndNothingElse) {
    // Built on the temporary folder because the program's path has to be absolute, and a path with
    // a drive letter would not be so on every system. The file does not need to exist.
    const auto program = std::filesystem::temp_directory_path() / "app-1.2.3" / "vantrell.exe";
    for (const bool restart : {false, true}) {
        const UpdaterRequest request{"vantrell-1.3.0-windows-x64-setup.exe", 4242, program,
                                     restart};
        EXPECT_EQ(parse_updater_arguments(updater_arguments(request)), request);
    }
    const std::string absolute = program.string();
    // Beside missing or misspelled words, these hold process ids that are no plain number or too
    // large (99999999999 is above the 32-bit limit of 4294967295), an empty package, a relative
    // program, an unknown fifth word and a sixth one.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--apply-update"},
        {"--apply-update", "p.exe", "12"},
        {"--apply-upgrade", "p.exe", "12", absolute},
        {"--apply-update", "p.exe", "12x", absolute},
        {"--apply-update", "p.exe", "-12", absolute},
        {"--apply-update", "p.exe", "", absolute},
        {"--apply-update", "p.exe", "99999999999", absolute},
        {"--apply-update", "", "12", absolute},
        {"--apply-update", "p.exe", "12", "vantrell.exe"},
        {"--apply-update", "p.exe", "12", absolute, "again"},
        {"--apply-update", "p.exe", "12", absolute, "restart", "restart"},
    };
    for (const auto& arguments : refused) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_FALSE(parse_updater_arguments(arguments));
    }
}

TEST(WaiterArguments, ReadBackExactlyWithTheStartsOwnArguments) {
    // The second request carries a space, an empty argument and the updater's own first word: all
    // of them belong to the start and have to come back unchanged, not be interpreted.
    for (const WaiterRequest& request :
         {WaiterRequest{4242, {}},
          WaiterRequest{7, {"C:\\photos\\a b.heic", "", "--apply-update"}}}) {
        EXPECT_EQ(parse_waiter_arguments(waiter_arguments(request)), request);
    }
    // What follows the process id is free, so only the first word and the id can be wrong.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--await-update"},
        {"--await-update", "x"},
        {"--await-update", ""},
        {"--await-updates", "12"},
        {"--apply-update", "12"},
        {"--await-update", "-1"},
    };
    for (const auto& arguments : refused) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_FALSE(parse_waiter_arguments(arguments));
    }
}

std::string windows_package(Version version) {
    return package_name(PackageKind::WindowsSetup, version);
}

// A downloads folder and the key its packages are signed with.
class Downloads : public testing::Test {
  protected:
    // A package of `version` and its signature, signed for `signed_name` (by default its own).
    void put(Version version, std::optional<std::string> signed_name = {}) {
        const auto name = windows_package(version);
        // Written before the signature, because sign reads the file's content from the disk.
        test::write_file(dir / name, "setup " + version.text());
        // The name goes into the signature's trusted comment. With another signed_name the
        // signature still fits the content, and only the name in it is wrong.
        test::write_file(dir / signature_name(name),
                         signer.sign(dir / name, "file:" + signed_name.value_or(name)));
    }
    // True while either file is left, so a false result means that both the package and its
    // signature are gone.
    bool has(Version version) const {
        const auto name = windows_package(version);
        return std::filesystem::exists(dir / name) ||
               std::filesystem::exists(dir / signature_name(name));
    }

    test::TempDir dir;
    test::TestSigner signer;
};

TEST_F(Downloads, TheNewestSignedPackageWaitsAndEveryOtherGoes) {
    put({1, 2, 0});                              // older than the running version
    put({1, 2, 3});                              // the running version
    put({1, 3, 0});                              // newer, but not the newest
    put({1, 3, 5});                              // the one to install
    // The content is signed with the right key; only the name in the trusted comment, 1.3.0
    // against 1.4.0, gives it away.
    put({1, 4, 0}, windows_package({1, 3, 0}));  // an old signature under a new name
    // The highest version in the folder, so a choice made by name alone would fall on it.
    test::write_file(dir / windows_package({1, 5, 0}), "no signature");
    test::write_file(dir / "notes.txt", "not ours");

    // Of the versions above 1.2.3, 1.5.0 has no signature and 1.4.0 has one for another name,
    // which leaves 1.3.5 ahead of 1.3.0.
    const auto waiting =
        take_waiting_package(dir.path(), PackageKind::WindowsSetup, {1, 2, 3}, signer.key());
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->version, (Version{1, 3, 5}));
    EXPECT_EQ(waiting->name, windows_package({1, 3, 5}));
    EXPECT_TRUE(std::filesystem::exists(dir / waiting->name));
    EXPECT_TRUE(std::filesystem::exists(dir / signature_name(waiting->name)));
    for (const Version gone : {Version{1, 2, 0}, Version{1, 2, 3}, Version{1, 3, 0},
                               Version{1, 4, 0}, Version{1, 5, 0}}) {
        SCOPED_TRACE(gone.text());
        EXPECT_FALSE(has(gone));
    }
    // A name that is no package's is not the cleanup's to delete.
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
}

// A folder that does not exist gives the same empty result as one without packages, not an error.
TEST_F(Downloads, NothingWaitsInAnEmptyOrMissingFolder) {
    EXPECT_FALSE(
        take_waiting_package(dir.path(), PackageKind::WindowsSetup, {1, 2, 3}, signer.key()));
    EXPECT_FALSE(
        take_waiting_package(dir / "none", PackageKind::WindowsSetup, {1, 2, 3}, signer.key()));
}

// The updater against a system that records what it is asked to do.
class Updater : public Downloads {
  protected:
    void SetUp() override {
        // With 1.3.0 waiting and 1.2.3 installed, a run succeeds unless the test changes
        // something.
        put({1, 3, 0});
        // The installation: the running version's folder.
        install("app-1.2.3", "1.2.3");
    }
    // A complete version folder as the setup writes it, or, with another `identity`, one of a
    // program that shares the name.
    void install(const std::string& folder, const std::string& version,
                 const std::string& identity = "Vantrell.Vantrell") {
        // Folder and recorded version are separate arguments, so a test can make them disagree,
        // such as a folder "tools" that records 9.0.0.
        const auto program = root / folder / "vantrell.exe";
        std::filesystem::create_directories(program.parent_path());
        test::write_file(program, "program");
        test::write_file(
            platform::installation_record(program),
            R"({"version":")" + version + R"(","app_user_model_id":")" + identity + R"("})");
        // Part of what makes a folder complete: the tests delete or omit this file to get the
        // folder of a stopped setup.
        test::write_file(program.parent_path() / "uninstall.exe", "uninstaller");
    }

    // Records what the updater or the waiter asks of the system.
    UpdaterSystem system() {
        // The callbacks refer to the fixture's fields and do not copy them, so a field changed
        // between or during runs counts at once. With window_looks at 5, three looks that find a
        // window still end in an installation, and 1000 do not.
        return {
            .wait_for_process_end =
                [&](std::uint32_t id) {
                    waited_for = id;
                    return process_ends;
                },
            .take_update_lock =
                [&] {
                    // Nothing started yet at this moment means that the lock was asked for first.
                    lock_taken_before_start = started.empty();
                    return lock_free;
                },
            .window_open = [&] { return window_open(); },
            .mark_installing =
                [&](bool on) {
                    // `installing` holds the current state and `marks` the order of the changes,
                    // which the state alone would lose.
                    installing = on;
                    marks.push_back(on);
                },
            .pause = [&] { ++pauses; },
            .window_looks = 5,
            .run_setup =
                [&](const std::filesystem::path& setup) -> std::expected<int, std::string> {
                setups.push_back(setup);
                // Copied now, because the mark is off again by the time a test can look.
                installing_during_setup = installing;
                // Runs before the status is returned, so the updater finds the folders as the
                // setup left them.
                setup_does();
                // A plain number becomes the value of the result, so this setup always gives an
                // exit status and never the error text.
                return setup_status;
            },
            .start_program =
                [&](const std::filesystem::path& program, std::span<const std::string> arguments) {
                    started.push_back(program);
                    installing_at_start = installing;
                    started_with.assign(arguments.begin(), arguments.end());
                },
        };
    }
    // The middle argument describes the installation: its root, the program's file name and the
    // downloads folder.
    UpdaterOutcome run(const UpdaterRequest& asked) {
        return run_updater(asked, {root, "vantrell.exe", dir.path()}, PackageKind::WindowsSetup,
                           signer.key(), system());
    }
    bool window_open() {
        // Scripted answers are used up from the front, one a look; after them the counter decides.
        if (!windows_seen.empty()) {
            const bool seen = windows_seen.front();
            windows_seen.erase(windows_seen.begin());
            return seen;
        }
        // Counts down after comparing: 3 gives true three times, then false from there on, as the
        // counter goes below zero. A later run in the same test has to set it again to see a
        // window.
        return looks_with_window-- > 0;
    }
    // Asks for the package that SetUp left, from process 77, which runs the installed 1.2.3.
    UpdaterRequest request(bool restart = false) const {
        return {windows_package({1, 3, 0}), 77, root / "app-1.2.3" / "vantrell.exe", restart};
    }

    test::TempDir installation;
    // Initialized from `installation`, so it has to stay below it. The downloads are in `dir`,
    // outside this root, and survive when a test deletes the installation.
    const std::filesystem::path root = installation / "Vantrell";
    bool process_ends = true;
    bool lock_free = true;
    // By default the setup adds no folder, so Installed follows from its exit status of 0 and not
    // from a new version appearing.
    std::function<void()> setup_does = [] {};
    int looks_with_window = 0;
    // What the looks for windows and starts find first, before looks_with_window counts.
    std::vector<bool> windows_seen;
    bool installing = false;
    std::vector<bool> marks;
    bool installing_during_setup = false;
    // Starts as true so that a first run cannot pass the check for false without a program having
    // been started.
    bool installing_at_start = true;
    bool lock_taken_before_start = false;
    int setup_status = 0;
    std::uint32_t waited_for = 0;
    int pauses = 0;
    std::vector<std::filesystem::path> setups;
    std::vector<std::filesystem::path> started;
    std::vector<std::string> started_with;
};

TEST_F(Updater, InstallsOnceTheAskingProcessHasEndedAndRemovesThePackage) {
    EXPECT_EQ(run(request()), UpdaterOutcome::Installed);
    EXPECT_EQ(waited_for, 77u);
    EXPECT_EQ(setups, std::vector{dir / windows_package({1, 3, 0})});
    EXPECT_FALSE(has({1, 3, 0}));
    // The request did not ask for a restart, so a successful installation starts nothing.
    EXPECT_TRUE(started.empty());
}

TEST_F(Updater, WaitsForOpenWindowsAndLeavesThePackageWhenOneStays) {
    looks_with_window = 3;
    EXPECT_EQ(run(request()), UpdaterOutcome::Installed);
    // One pause for each look that found a window; the next look was clear.
    EXPECT_EQ(pauses, 3);

    // The first run removed the package, so the second needs a new one.
    put({1, 3, 0});
    setups.clear();
    // More than the updater's number of looks, so the window outlasts its patience.
    looks_with_window = 1000;
    EXPECT_EQ(run(request()), UpdaterOutcome::LeftForNextStart);
    EXPECT_TRUE(setups.empty());
    EXPECT_TRUE(has({1, 3, 0}));

    // An asking process that will not end is no better.
    looks_with_window = 0;
    process_ends = false;
    EXPECT_EQ(run(request()), UpdaterOutcome::LeftForNextStart);
    EXPECT_TRUE(setups.empty());
    EXPECT_TRUE(has({1, 3, 0}));
}

TEST_F(Updater, RunsNothingButASignedPackageOfTheDownloadsFolder) {
    // Changed after its download: deleted, never run.
    test::write_file(dir / windows_package({1, 3, 0}), "another program");
    // The signature file is still there but no longer fits the content. Both files have to go.
    EXPECT_EQ(run(request()), UpdaterOutcome::Refused);
    EXPECT_FALSE(has({1, 3, 0}));

    // Other names than a package's: refused before anything is touched.
    test::write_file(installation / "elsewhere.exe", "elsewhere");
    // A full path to an existing file, a real package name reached through the parent folder, and
    // a plain name that is no package's.
    for (const std::string& name : {(installation / "elsewhere.exe").string(),
                                    "../" + windows_package({1, 3, 0}), std::string("notes.txt")}) {
        SCOPED_TRACE(name);
        auto other = request();
        other.package = name;
        EXPECT_EQ(run(other), UpdaterOutcome::Refused);
    }
    // Covers all four runs of this test, since the list was not cleared between them.
    EXPECT_TRUE(setups.empty());
    EXPECT_TRUE(std::filesystem::exists(installation / "elsewhere.exe"));
}

TEST_F(Updater, AFailedSetupStillRemovesThePackage) {
    // Left in place, it would be run again at every start.
    setup_status = 1;
    EXPECT_EQ(run(request()), UpdaterOutcome::SetupFailed);
    // One entry: the failed setup is not tried again within the same run.
    EXPECT_EQ(setups.size(), 1u);
    EXPECT_FALSE(has({1, 3, 0}));
}

TEST_F(Updater, ARestartStartsTheNewestInstalledProgramWhateverHappened) {
    // As the setup would: the new version's folder beside the old one.
    setup_does = [&] { install("app-1.3.0", "1.3.0"); };
    // This folder has a program but no record, and the next one has both but no uninstaller. Both
    // names carry a higher version than 1.3.0, so going by the highest name would start a broken
    // program.
    std::filesystem::create_directories(root / "app-1.4.0-stopped");
    test::write_file(root / "app-1.4.0-stopped" / "vantrell.exe", "no record");
    // A stopped setup's folder: the record comes first, the uninstaller last.
    std::filesystem::create_directories(root / "app-1.5.0");
    test::write_file(root / "app-1.5.0" / "installation.json", R"({"version":"1.5.0"})");
    test::write_file(root / "app-1.5.0" / "vantrell.exe", "half a program");
    EXPECT_EQ(run(request(true)), UpdaterOutcome::Installed);
    EXPECT_EQ(started, std::vector{root / "app-1.3.0" / "vantrell.exe"});

    started.clear();
    // With 1.3.0 still installed, the same package would be refused as a reinstall before the open
    // window mattered. Without it, 1.2.3 is the newest again, and it is started although nothing
    // was installed.
    std::filesystem::remove_all(root / "app-1.3.0");
    looks_with_window = 1000;
    put({1, 3, 0});
    EXPECT_EQ(run(request(true)), UpdaterOutcome::LeftForNextStart);
    EXPECT_EQ(started, std::vector{root / "app-1.2.3" / "vantrell.exe"});
}

TEST_F(Updater, NeverADowngradeOrAReinstallAndNothingOutsideAnInstallation) {
    // Signed and newer than the asking program, but not than the installation's newest folder.
    install("app-1.3.0", "1.3.0");
    // The asking program is 1.2.3, but the comparison is with the newest folder, 1.3.0, so an
    // equal version is refused. The package goes too.
    EXPECT_EQ(run(request(true)), UpdaterOutcome::Refused);
    EXPECT_FALSE(has({1, 3, 0}));
    put({1, 1, 0});
    auto older = request();
    older.package = windows_package({1, 1, 0});
    EXPECT_EQ(run(older), UpdaterOutcome::Refused);
    EXPECT_FALSE(has({1, 1, 0}));
    EXPECT_TRUE(setups.empty());

    // An updater whose folder holds no installation installs nothing and leaves the package
    // to the installation it belongs to.
    put({1, 4, 0});
    started.clear();
    // Takes the asking program's folder away as well; the request still names its path, but there
    // is nothing to start even though a restart is asked for.
    std::filesystem::remove_all(root);
    auto newer = request(true);
    newer.package = windows_package({1, 4, 0});
    EXPECT_EQ(run(newer), UpdaterOutcome::Refused);
    EXPECT_TRUE(setups.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(has({1, 4, 0}));
}

TEST_F(Updater, CountsOnlyTheVersionFoldersTheSetupCountsAsItsOwn) {
    // Complete and newer, but the setup would neither remove nor point to them.
    const struct {
        const char* folder;
        const char* identity;
    } others[] = {
        {"tools", "Vantrell.Vantrell"},
        {"old-backup", "Vantrell.Vantrell"},
        {"app-other", "Other.Program"},
        {"app-9.0.0", ""},
        {"vantrell-app-9.0.0", "Vantrell.Vantrell"},
    };
    setup_does = [&] { install("app-1.3.0", "1.3.0"); };
    for (const auto& other : others) {
        SCOPED_TRACE(other.folder);
        // The pass before left 1.3.0 installed, which would turn this one into a refused
        // reinstall.
        std::filesystem::remove_all(root / "app-1.3.0");
        // Each records 9.0.0: if it were counted, 1.3.0 would be refused as a downgrade and this
        // folder's program started.
        install(other.folder, "9.0.0", other.identity);
        put({1, 3, 0});
        started.clear();
        setups.clear();
        EXPECT_EQ(run(request(true)), UpdaterOutcome::Installed);
        EXPECT_EQ(setups.size(), 1u);
        EXPECT_EQ(started, std::vector{root / "app-1.3.0" / "vantrell.exe"});
        std::filesystem::remove_all(root / other.folder);
    }

    // Windows finds the setup's folders whatever the case of their names, and so does the setup.
    install("App-1.4.0", "1.4.0");
    put({1, 3, 0});
    started.clear();
    EXPECT_EQ(run(request(true)), UpdaterOutcome::Refused);
    // app-1.3.0 is still there from the loop and would be enough for the refusal; the program
    // started shows that the capitalized folder was counted.
    EXPECT_EQ(started, std::vector{root / "App-1.4.0" / "vantrell.exe"});
}

TEST_F(Updater, IsMarkedAsInstallingFromItsLastLookForWindowsUntilTheRestart) {
    setup_does = [&] { install("app-1.3.0", "1.3.0"); };
    EXPECT_EQ(run(request(true)), UpdaterOutcome::Installed);
    // The three checks follow the mark through the run: on while the setup runs, off before the
    // program starts, and off at the end.
    EXPECT_TRUE(installing_during_setup);
    EXPECT_FALSE(installing_at_start);
    EXPECT_FALSE(installing);

    // A start that came just before the mark: seen in the look after it, and waited for
    // unmarked, so that the starts meanwhile open their windows.
    std::filesystem::remove_all(root / "app-1.3.0");
    put({1, 3, 0});
    marks.clear();
    // The first look is clear and sets the mark; the second, made under the mark, finds a window,
    // so the mark goes off for one pause. The next two looks are clear: the mark goes on, the
    // setup runs, and the mark goes off. That gives the four changes and the one pause below.
    windows_seen = {false, true};
    EXPECT_EQ(run(request(true)), UpdaterOutcome::Installed);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(marks, (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(installing_during_setup);

    // A window that stays: never left marked.
    std::filesystem::remove_all(root / "app-1.3.0");
    put({1, 3, 0});
    looks_with_window = 1000;
    EXPECT_EQ(run(request(true)), UpdaterOutcome::LeftForNextStart);
    EXPECT_FALSE(installing);
    // Giving up still restarts the program, and by then the mark has to be off.
    EXPECT_FALSE(installing_at_start);
}

TEST_F(Updater, AWaiterStartsTheNewestVersionWithTheStartsArgumentsAfterTheUpdate) {
    // Installed beforehand, as if the update the waiter waits for had already finished.
    install("app-1.3.0", "1.3.0");
    const WaiterRequest asked{.wait_for = 91, .arguments = {"C:\\photos\\a.heic", "--auto-update"}};
    run_waiter(asked, {root, "vantrell.exe", dir.path()}, system());
    EXPECT_EQ(waited_for, 91u);
    EXPECT_TRUE(lock_taken_before_start);
    EXPECT_EQ(started, std::vector{root / "app-1.3.0" / "vantrell.exe"});
    // The arguments reach the program in order and unread, even one that looks like an option of
    // its own.
    EXPECT_EQ(started_with, asked.arguments);
    // It installs nothing, and leaves the waiting package to the start it makes.
    EXPECT_TRUE(setups.empty());
    EXPECT_TRUE(has({1, 3, 0}));

    // An update that never ends, or a start that does not: the newest version starts anyway.
    started.clear();
    // Neither answer may hold up the start: the user asked for the program and would otherwise get
    // nothing.
    lock_free = false;
    process_ends = false;
    run_waiter(asked, {root, "vantrell.exe", dir.path()}, system());
    EXPECT_EQ(started, std::vector{root / "app-1.3.0" / "vantrell.exe"});

    // Nothing to start outside an installation.
    started.clear();
    std::filesystem::remove_all(root);
    run_waiter(asked, {root, "vantrell.exe", dir.path()}, system());
    EXPECT_TRUE(started.empty());
}

TEST_F(Updater, OnlyAStartFromAnOlderFolderThanTheNewestCompleteOneHandsOver) {
    const auto in = [&](const char* folder) { return root / folder / "vantrell.exe"; };
    // With a single version folder, the program in it is the newest, so there is nothing to hand
    // over.
    EXPECT_TRUE(runs_newest_version(in("app-1.2.3"), root, "vantrell.exe"));
    install("app-1.3.0", "1.3.0");
    // A stopped setup's folder, newer but without its uninstaller, is not a version to start.
    install("app-1.4.0", "1.4.0");
    // Without this the folder would be complete, and 1.4.0 would be the newest instead of 1.3.0.
    std::filesystem::remove(root / "app-1.4.0" / "uninstall.exe");
    // A program running from the incomplete 1.4.0 also hands over, despite its higher number. The
    // last path has an extra "." and still has to count as the same program.
    const struct {
        std::filesystem::path executable;
        bool newest;
    } cases[] = {
        {in("app-1.2.3"), false},
        {in("app-1.4.0"), false},
        {root / "old-backup" / "vantrell.exe", false},
        {in("app-1.3.0"), true},
        {root / "app-1.3.0" / "." / "vantrell.exe", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable.string());
        EXPECT_EQ(runs_newest_version(c.executable, root, "vantrell.exe"), c.newest);
    }
    // Outside an installation, nothing to hand over to.
    EXPECT_TRUE(runs_newest_version(installation / "portable" / "vantrell.exe",
                                    installation / "portable-root", "vantrell.exe"));
}

TEST_F(Updater, TheRestartIsTheInstallationsOwnProgramWhateverTheRequestNames) {
    // A complete version folder, with record and uninstaller, and newer than the installed one:
    // only its place outside the root rules it out.
    const auto elsewhere = installation / "evil" / "app-9.0.0" / "evil.exe";
    std::filesystem::create_directories(elsewhere.parent_path());
    test::write_file(elsewhere, "evil");
    test::write_file(platform::installation_record(elsewhere), R"({"version":"9.0.0"})");
    test::write_file(elsewhere.parent_path() / "uninstall.exe", "uninstaller");
    auto asked = request(true);
    asked.program = elsewhere;
    asked.package = "anything";
    EXPECT_EQ(run(asked), UpdaterOutcome::Refused);
    // Even a refused request restarts, but with the program found under the root, not the one the
    // request named.
    EXPECT_EQ(started, std::vector{root / "app-1.2.3" / "vantrell.exe"});
}

TEST_F(Updater, OneSetupAtATimeAndALaterUpdaterFindsTheWorkDone) {
    // Another updater keeps the lock: nothing is touched, the package waits.
    lock_free = false;
    EXPECT_EQ(run(request(true)), UpdaterOutcome::LeftForNextStart);
    EXPECT_TRUE(setups.empty());
    EXPECT_TRUE(has({1, 3, 0}));
    // The restart does not depend on the lock: the user gets the program back while the other
    // updater works.
    EXPECT_EQ(started.size(), 1u);

    // Two starts' updaters one after the other: the first installs, the second only restarts.
    lock_free = true;
    started.clear();
    setup_does = [&] { install("app-1.3.0", "1.3.0"); };
    EXPECT_EQ(run(request(true)), UpdaterOutcome::Installed);
    // The first run removed the package and installed 1.3.0, so the second has nothing to install;
    // its restart is the second entry below.
    EXPECT_EQ(run(request(true)), UpdaterOutcome::Refused);
    EXPECT_EQ(setups.size(), 1u);
    EXPECT_EQ(started, (std::vector{root / "app-1.3.0" / "vantrell.exe",
                                    root / "app-1.3.0" / "vantrell.exe"}));
}

TEST(UpdaterCopies, OnlyTheProgramsOwnCopiesGo) {
    // The installation's folder may be one the user chose, holding files of their own.
    test::TempDir dir;
    // Taken from the program's own name, so the test holds whatever extension the system uses, or
    // none.
    const std::string ending = installed_program_name().extension().string();
    // The second number is the largest that fits in 32 bits.
    const std::vector<std::string> copies = {"vantrell-updater-1" + ending,
                                             "vantrell-updater-4294967295" + ending};
    // Each name breaks the pattern in one place: no number, a sign, a letter or a space in it,
    // something after the ending, or something before the prefix.
    const std::vector<std::string> others = {
        "vantrell-updater-notes.txt",
        "vantrell-updater-tool" + ending,
        "vantrell-updater-" + ending,
        "vantrell-updater--12" + ending,
        "vantrell-updater-12x" + ending,
        "vantrell-updater-1 2" + ending,
        "vantrell-updater-12" + ending + ".txt",
        "xvantrell-updater-12" + ending,
        "notes.txt",
    };
    for (const auto& name : copies)
        test::write_file(dir / name, "copy");
    for (const auto& name : others)
        test::write_file(dir / name, "the user's");
    remove_updater_copies(dir.path());
    for (const auto& name : copies)
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    for (const auto& name : others)
        EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
}

}  // namespace
}  // namespace vantrell::update
