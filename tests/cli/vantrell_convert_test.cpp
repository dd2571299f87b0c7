#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_command.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "support/file_rights.hpp"
#include "support/paths.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

namespace fs = std::filesystem;

using test::run_convert;
using test::shown;

// Splits at white space, so an empty line gives an empty argument list and no argument can contain
// a space: "--quality ten x.png" becomes three arguments.
std::vector<std::string> words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> split;
    for (std::string word; stream >> word;)
        split.push_back(word);
    return split;
}

TEST(ConvertCommand, UsageErrorsExitWithTwoAndShowUsage) {
    // The empty string is a call without arguments; "--out-dir" and "--jobs" end before their
    // value, and "--format png" is complete but names no input.
    for (const char* arguments :
         {"", "--format gif x.png", "--quality 256 x.png", "--quality ten x.png",
          "--max-edge -1 x.png", "--bogus x.png", "--out-dir", "--format png", "--jobs 0 x.png",
          "--jobs two x.png", "--jobs"}) {
        SCOPED_TRACE(arguments);
        const auto result = run_convert(words(arguments));
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_NE(result.err.find("usage: vantrell-convert"), std::string::npos) << result.err;
        // The usage text belongs to the error stream; standard output carries result lines and
        // must stay empty here.
        EXPECT_TRUE(result.out.empty());
    }
}

TEST(ConvertCommand, EachFileGetsOneLineAndAnyFailureExitsWithOne) {
    test::TempDir dir;
    const auto missing = (dir / "missing.jpg").string();
    const auto text = (dir / "notes.heic").string();
    // The extension gets this file accepted as an input, while its content is not HEIC, so the
    // failure has to come from reading the bytes.
    test::write_file(text, "plain text");
    const auto result = run_convert({"--out-dir", (dir / "out").string(), missing, text});
    EXPECT_EQ(result.exit_code, 1);
    // rfind with position 0 can match only at the very start, which makes it a starts-with test.
    // The reason after the last tab is left open.
    EXPECT_EQ(result.out.rfind("failed\t" + shown(missing) + "\t", 0), 0u) << result.out;
    // The leading line break in the searched text proves that this line follows another one, so
    // the failures stand in argument order.
    EXPECT_NE(result.out.find("\nfailed\t" + shown(text) + "\tNot a valid HEIC file\n"),
              std::string::npos)
        << result.out;
    // Not a terminal: no progress line.
    EXPECT_TRUE(result.err.empty()) << result.err;
}

TEST(ConvertCommand, ConvertsWithTheGivenOptions) {
    test::TempDir dir;
    const auto input = (dir / "in.png").string();
    test::write_file(input, decoder_fixtures::encode_png(
                                decoder_fixtures::pattern_image(50, 20, PixelLayout::Rgba8)));
    // The output folder is not created here; the run has to make it.
    const auto out = dir / "out";
    // "--" ends the options, so what follows is read as a path. The picture is larger than the
    // edge limit, yet only the result line and the file name are checked, not the new size.
    const auto result = run_convert({"--format", "webp", "--max-edge", "10", "--quality", "5",
                                     "--out-dir", out.string(), "--", input});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "ok\t" + shown(input) + "\t" + shown(out / "in.webp") + "\n");
    EXPECT_EQ(test::list_names(out), std::vector<std::string>{"in.webp"});
}

TEST(ConvertCommand, WalksFoldersSkipsWhatTheListWouldAndKeepsArgumentOrder) {
    test::TempDir dir;
    const auto png =
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(6, 4, PixelLayout::Rgb8));
    // Sorted by name inside the folder: A.png, b.png, sub/c.png; notes.txt is not an input.
    for (const char* name : {"photos/b.png", "photos/A.png", "photos/sub/c.png", "z.png"}) {
        // create_directories accepts a folder that already exists, which matters because photos
        // comes up three times.
        std::filesystem::create_directories((dir / name).parent_path());
        test::write_file(dir / name, png);
    }
    test::write_file(dir / "photos/notes.txt", "not a picture");
    const auto out = dir / "out";
    const auto at = [&dir](const char* name) { return (dir / name).string(); };
    // One worker and three must print the same text: with three, files may finish in another
    // order, but the lines still follow the arguments.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        // Outputs of the first round would otherwise occupy the names that the second round
        // expects.
        std::filesystem::remove_all(out);
        // z.png is named twice and photos/b.png both alone and through its folder.
        const auto result =
            run_convert({"--format", "png", "--jobs", jobs, "--out-dir", out.string(), at("z.png"),
                         at("photos"), at("photos/b.png"), at("z.png")});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        // The arguments reach six pictures, z.png, three in the folder, b.png and z.png again, but
        // four lines are expected: the first mention decides the place and later ones add nothing.
        std::string expected;
        const fs::path photos = dir / "photos";
        for (const auto& [input, output] :
             {std::pair{dir / "z.png", "z.png"}, std::pair{photos / "A.png", "A.png"},
              std::pair{photos / "b.png", "b.png"}, std::pair{photos / "sub" / "c.png", "c.png"}}) {
            expected += "ok\t" + shown(input) + "\t" + shown(out / output) + "\n";
        }
        EXPECT_EQ(result.out, expected);
        // The output folder is flat: sub/c.png arrives as c.png, without its subfolder.
        EXPECT_EQ(test::list_names(out),
                  (std::vector<std::string>{"A.png", "b.png", "c.png", "z.png"}));
    }
}

// Seven levels of folders each holding ten links to the next: every folder is walked once, so
// each photo is converted once (walked along every path, the bottom one would be 10^6 times).
TEST(ConvertCommand, LinksThatBranchConvertEachPhotoOnce) {
    test::TempDir dir;
    const auto png =
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8));
    constexpr int levels = 7;
    std::error_code no_links;
    for (int level = 0; level < levels && !no_links; ++level) {
        const fs::path folder = dir / "fan" / test::numbered("d", level, "");
        // The links made at one level point to the folder of the next, which does not exist until
        // the following round; a symbolic link may dangle until then.
        fs::create_directories(folder);
        test::write_file(folder / test::numbered("p", level, ".png"), png);
        // The last level gets no links, as there is no folder below it. The first link that fails
        // sets no_links, which ends both loops.
        for (int link = 0; level + 1 < levels && link < 10 && !no_links; ++link)
            fs::create_directory_symlink(dir / "fan" / test::numbered("d", level + 1, ""),
                                         folder / test::numbered("link", link, ""), no_links);
    }
    // Checked before the run, because without links d0 leads to one photo and the counts below
    // could not be met.
    if (no_links) GTEST_SKIP() << "this system makes no links here: " << no_links.message();
    const auto out = dir / "out";
    const auto result =
        run_convert({"--format", "png", "--out-dir", out.string(), (dir / "fan" / "d0").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Just d0 is named, so the photos of the other six levels are reached through links alone.
    // Their names p0 to p6 differ, hence as many files as lines.
    EXPECT_EQ(test::lines_of(result.out).size(), std::size_t{levels});
    EXPECT_EQ(test::list_names(out).size(), std::size_t{levels});
}

// A partial output that a stopped run left is no photo of the folder, and goes once a run writes
// there; one written after the run began may be another run's and stays.
TEST(ConvertCommand, PartialOutputsLeftByStoppedRunsAreSkippedAndRemoved) {
    test::TempDir dir;
    const auto png =
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8));
    const auto photos = dir / "photos";
    fs::create_directories(photos);
    test::write_file(photos / "a.png", png);
    // Twenty bytes end inside the PNG header, after the width. Taken for a photo, such a file
    // would fail and turn the exit code into 1.
    const std::span<const std::byte> cut(png.data(), 20);
    test::write_file(photos / ".vantrell-partial-5.png", cut);
    test::write_file(photos / ".vantrell-partial-6.png", cut);
    const auto now = fs::file_time_type::clock::now();
    // Two hours to either side of now keep the test clear of coarse file times: the first partial
    // file is plainly older than the run, the second plainly newer.
    fs::last_write_time(photos / ".vantrell-partial-5.png", now - std::chrono::hours(2));
    fs::last_write_time(photos / ".vantrell-partial-6.png", now + std::chrono::hours(2));
    // Without --out-dir the result goes beside its photo, so this run writes into the folder that
    // holds the partial files.
    const auto result = run_convert({"--format", "jpg", photos.string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "ok\t" + shown(photos / "a.png") + "\t" + shown(photos / "a.jpg") + "\n");
    EXPECT_EQ(test::list_names(photos),
              (std::vector<std::string>{".vantrell-partial-6.png", "a.jpg", "a.png"}));
}

// A photo of the user's may bear a partial file's name. Named as an input it is converted, not
// swept away by its own batch, also when another input is a link to it; and its output never
// takes a partial file's name, which a later batch into that folder would sweep away (the output
// has the input's old time).
TEST(ConvertCommand, InputsOfThePartialFilesFormAreConvertedAndKept) {
    test::TempDir dir;
    const auto png =
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8));
    const auto photos = dir / "photos";
    fs::create_directories(photos);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const char* name : {".vantrell-partial-7.png", ".vantrell-partial-8.png", "a.png"}) {
        test::write_file(photos / name, png);
        fs::last_write_time(photos / name, old);
    }
    const auto seven = photos / ".vantrell-partial-7.png";
    const auto result = run_convert(
        {"--format", "jpg", "--jobs", "1", (photos / "a.png").string(), seven.string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "ok\t" + shown(photos / "a.png") + "\t" + shown(photos / "a.jpg") +
                              "\nok\t" + shown(seven) + "\t" +
                              shown(photos / ".vantrell-partial-7 (2).jpg") + "\n");
    // The one that was no input goes, as any partial file a stopped run left.
    EXPECT_EQ(test::list_names(photos),
              (std::vector<std::string>{".vantrell-partial-7 (2).jpg", ".vantrell-partial-7.png",
                                        "a.jpg", "a.png"}));

    // A later batch into the folder leaves that output alone.
    const auto later = run_convert({"--format", "png", (photos / "a.jpg").string()});
    EXPECT_EQ(later.exit_code, 0) << later.err;
    EXPECT_TRUE(fs::exists(photos / ".vantrell-partial-7 (2).jpg"));

    // An input that is a link to a file of that form spares the file it leads to.
    const auto target = photos / ".vantrell-partial-9.png";
    test::write_file(target, png);
    fs::last_write_time(target, old);
    std::error_code no_links;
    fs::create_symlink(target, dir / "link.png", no_links);
    if (no_links) GTEST_SKIP() << "this system makes no links here: " << no_links.message();
    const auto linked = run_convert(
        {"--format", "webp", "--out-dir", photos.string(), (dir / "link.png").string()});
    EXPECT_EQ(linked.exit_code, 0) << linked.err;
    EXPECT_EQ(linked.out,
              "ok\t" + shown(dir / "link.png") + "\t" + shown(photos / "link.webp") + "\n");
    EXPECT_EQ(test::read_file(target).size(), png.size());
}

// Names that would break a line or a field are written escaped, so each file keeps one line of
// three fields (POSIX names may hold any of these; Windows names hold none but the separator).
TEST(ConvertCommand, NamesKeepToOneLineOfThreeFields) {
    if (test::windows_paths()) GTEST_SKIP() << "no tabs or line breaks in Windows names";
    test::TempDir dir;
    const auto png =
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8));
    std::vector<std::string> arguments = {"--format", "png"};
    // These names hold a real tab, line feed, backslash and carriage return.
    for (const char* name : {"a\tb.png", "c\nd.png", "e\\f.png", "g\rh.png"}) {
        test::write_file(dir / name, png);
        arguments.push_back((dir / name).string());
    }
    const auto result = run_convert(arguments);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The folder's path is put in as it is, so the test relies on it containing nothing that would
    // be escaped.
    const std::string d = dir.path().string() + "/";
    // Input and output share folder and format, so the plain name is taken by the input and the
    // result gets " (2)" before its extension. "\\t" is a backslash and a letter in the output,
    // and "\\\\" two backslashes.
    EXPECT_EQ(result.out, "ok\t" + d + "a\\tb.png\t" + d + "a\\tb (2).png\n" +        //
                              "ok\t" + d + "c\\nd.png\t" + d + "c\\nd (2).png\n" +    //
                              "ok\t" + d + "e\\\\f.png\t" + d + "e\\\\f (2).png\n" +  //
                              "ok\t" + d + "g\\rh.png\t" + d + "g\\rh (2).png\n");
}

// A path that cannot be read at all gets its line in its place among the others, with the
// system's text; a photo's name that leads nowhere fails at its conversion.
TEST(ConvertCommand, ArgumentsThatCannotBeReadFailInTheirPlace) {
    test::TempDir dir;
    // Picks the expectation for the third line: some accounts, such as root, read a folder in
    // spite of its permission bits.
    const bool shut = test::permissions_shut_folders(dir.path());
    const auto png =
        decoder_fixtures::encode_png(decoder_fixtures::pattern_image(4, 4, PixelLayout::Rgb8));
    test::write_file(dir / "a.png", png);
    std::filesystem::create_directories(dir / "shut");
    test::write_file(dir / "shut" / "b.png", png);
    // Comes after b.png is written, since a shut folder would refuse the new file as well.
    std::filesystem::permissions(dir / "shut", std::filesystem::perms::none);
    const auto out = dir / "out";
    const auto result = run_convert({"--format", "png", "--out-dir", out.string(),
                                     (dir / "no-such-folder").string(), (dir / "a.png").string(),
                                     (dir / "shut").string(), (dir / "gone.png").string()});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    // The system's own number for "access denied" differs between Windows and POSIX, while 2 means
    // "not found" on both.
    const std::string denied = test::windows_paths() ? "(os error 5)" : "(os error 13)";
    const auto lines = test::lines_of(result.out);
    // Must be an ASSERT: the checks below index the lines and would read past the end if one were
    // missing.
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0].rfind("failed\t" + shown(dir / "no-such-folder") + "\t", 0), 0u);
    EXPECT_TRUE(lines[0].ends_with("(os error 2)")) << lines[0];
    // A failure before it does not keep a good file from being converted, even though the run as a
    // whole exits with 1.
    EXPECT_EQ(lines[1], "ok\t" + shown(dir / "a.png") + "\t" + shown(out / "a.png"));
    if (shut) {
        EXPECT_EQ(lines[2].rfind("failed\t" + shown(dir / "shut") + "\t", 0), 0u);
        EXPECT_TRUE(lines[2].ends_with(denied)) << lines[2];
    } else {
        EXPECT_EQ(lines[2].rfind("ok\t" + shown(dir / "shut" / "b.png"), 0), 0u) << lines[2];
    }
    EXPECT_EQ(lines.back().rfind("failed\t" + shown(dir / "gone.png") + "\t", 0), 0u);
    EXPECT_TRUE(lines.back().ends_with("(os error 2)")) << lines.back();
}

// The same text file is reached through its folder and by its own name. Neither way gives a line,
// unlike a text file with a picture's extension, which is reported as failed.
TEST(ConvertCommand, NothingToConvertIsNoFailure) {
    test::TempDir dir;
    test::write_file(dir / "notes.txt", "not a picture");
    const auto result = run_convert({dir.path().string(), (dir / "notes.txt").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
}

}  // namespace
}  // namespace vantrell
