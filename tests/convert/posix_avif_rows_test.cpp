/*
 * Encodes small pictures, converts each one both whole and in strips, and requires the two results
 * to agree byte for byte. The whole-picture conversion runs first and serves as the reference; the
 * strip conversion then runs twice, once with cores free and once with all of them claimed.
 * Damaged files are compared by error and by what is left in the output folder. Core claims are
 * shared by the whole process, so each one taken here must be given back before the next run.
 */
#include "convert/codecs/posix/avif_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "convert/codecs/row_decoder.hpp"
#include "convert/colour_fixtures.hpp"
#include "convert/convert_file.hpp"
#include "convert/output_format_table.hpp"
#include "convert/posix_image_fixtures.hpp"
#include "convert/spare_cores.hpp"
#include "convert/streamed_picture.hpp"
#include "platform/system_info.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using Bytes = std::vector<std::byte>;

test::HeifFixture av1(std::uint32_t width, std::uint32_t height) {
    test::HeifFixture fixture;
    fixture.codec = test::HeifCodec::Av1;
    fixture.width = width;
    fixture.height = height;
    return fixture;
}

// One input picture and the path it is expected to take; the name also becomes the file name and
// part of the output folder names.
struct Case {
    std::string name;
    test::HeifFixture fixture;
    bool rows;  // whether it comes in rows; otherwise it is read whole
};

// Variants are copies of an earlier fixture, so the order matters: the premultiplied and mirrored
// ones inherit the size and colours that the alpha one has at the moment of copying.
std::vector<Case> cases() {
    test::HeifFixture alpha = av1(65, 47);
    alpha.alpha = true;
    alpha.colours = {test::clear, {10, 200, 30, 128}, test::blue, {255, 255, 255, 1}};
    test::HeifFixture premultiplied = alpha;
    premultiplied.premultiplied = true;
    // Premultiplied channels may not exceed their alpha. The second colour is the straight one
    // above scaled by 128/255: 10, 200, 30 become 5, 100, 15.
    premultiplied.colours = {test::clear, {5, 100, 15, 128}, {0, 0, 9, 10}, {1, 1, 1, 1}};
    test::HeifFixture turned = av1(37, 70);
    turned.orientation = 6;
    test::HeifFixture mirrored = alpha;
    mirrored.orientation = 2;
    test::HeifFixture p3 = av1(40, 33);
    p3.icc = colour_fixtures::display_p3_profile();
    test::HeifFixture nclx = av1(33, 40);
    nclx.nclx = std::array<std::uint16_t, 2>{9, 16};
    test::HeifFixture in_stream = av1(35, 31);
    in_stream.nclx = std::array<std::uint16_t, 2>{1, 13};
    in_stream.colour_box = false;
    // The one case that the row path must decline, which exercises the branch where nothing may be
    // written.
    test::HeifFixture hevc = av1(128, 64);
    hevc.codec = test::HeifCodec::Hevc;
    return {
        // Odd sides (half-size chroma cut), more rows than a strip.
        {"odd.avif", av1(65, 47), true},
        {"tall.avif", av1(17, 301), true},
        {"alpha.avif", alpha, true},
        {"premultiplied.avif", premultiplied, true},
        {"turned.avif", turned, true},
        {"mirrored-alpha.avif", mirrored, true},
        {"p3.avif", p3, true},
        {"nclx.avif", nclx, true},
        {"stream-colour.avif", in_stream, true},
        {"single.heic", hevc, false},
    };
}

struct Written {
    ConvertOutcome outcome;
    std::vector<std::string> names;
    Bytes bytes;
};

// Takes in the folder listing as well as the result, so a stray file left beside the output shows
// up as a difference in names. The bytes stay empty when the conversion failed.
Written written(const ConvertOutcome& outcome, const std::filesystem::path& folder) {
    Written result{outcome, test::list_names(folder), {}};
    if (outcome) result.bytes = test::read_file(*outcome);
    return result;
}

// At least one, so that the claims below still cover a core if the processor count comes back as
// 0.
unsigned cores() {
    return std::max(1u, platform::processor_count());
}

// Every core counted busy while it lives.
struct EveryCoreBusy {
    // The claims last as long as this vector, so destroying the object gives the cores back.
    std::vector<CoreClaim> cores;
    EveryCoreBusy() {
        // The qualification is needed: inside the struct, plain cores would name the vector
        // member, not the function.
        for (unsigned i = 0; i < vantrell::cores(); ++i)
            cores.push_back(claim_core());
    }
};

// An AVIF in rows gives the very file the whole picture gives, to JPEG, PNG and WebP and
// shrunk, with idle cores and with none; what it cannot give exactly is left to the whole
// picture with nothing written.
TEST(AvifInRows, WritesWhatTheWholePictureWrites) {
    test::TempDir dir;
    for (const Case& input : cases()) {
        const auto bytes = test::encode_heif(input.fixture);
        ASSERT_TRUE(bytes.has_value()) << input.name;
        const auto path = dir / input.name;
        test::write_file(path, *bytes);
        EXPECT_EQ(system_row_decoder(ByteSource(std::span<const std::byte>(*bytes))) != nullptr,
                  input.rows)
            << input.name;
        // An edge of 0 turns resizing off. The limit 45 is asked both of pictures larger than it,
        // such as 65 by 47, and of ones already within it, such as 40 by 33.
        for (const auto& [format, max_edge] :
             std::vector<std::pair<OutputFormat, std::uint32_t>>{{OutputFormat::Jpg, 0},
                                                                 {OutputFormat::Png, 0},
                                                                 {OutputFormat::Webp, 33},
                                                                 {OutputFormat::Png, 21},
                                                                 {OutputFormat::Jpg, 45}}) {
            // Also names the output folders, so it must differ for each combination; the edge is
            // part of it because Png is asked for twice, with 0 and with 21.
            const std::string trace = input.name + " to " +
                                      std::string(output_format_row(format).extension) + " " +
                                      std::to_string(max_edge);
            SCOPED_TRACE(trace);
            ConvertOptions options;
            options.format = format;
            options.quality = 90;
            options.resize = max_edge != 0;
            options.max_edge = max_edge;
            // Each run gets an empty folder of its own. In a shared one the second output would
            // find its name taken and become a numbered one, and the names could not match.
            options.out_dir = dir / (trace + " whole");
            std::filesystem::create_directories(*options.out_dir);
            const Written whole =
                written(convert_whole_picture({0, path}, options), *options.out_dir);
            ASSERT_TRUE(whole.outcome.has_value());

            for (const bool idle : {true, false}) {
                // Scoped to one pass of the loop, so the claims are gone before the next picture
                // is converted.
                std::optional<EveryCoreBusy> busy;
                if (!idle) busy.emplace();
                options.out_dir = dir / (trace + (idle ? " rows" : " rows on one core"));
                std::filesystem::create_directories(*options.out_dir);
                const auto rows = convert_in_strips({0, path}, options);
                // Two levels of result: the outer one says whether the strip path took the file
                // on, the inner one whether the conversion then succeeded.
                ASSERT_EQ(rows.has_value(), input.rows);
                if (!rows) {
                    EXPECT_EQ(test::list_names(*options.out_dir), std::vector<std::string>{});
                    continue;
                }
                const Written streamed = written(*rows, *options.out_dir);
                EXPECT_TRUE(streamed.outcome.has_value());
                EXPECT_EQ(streamed.names, whole.names);
                EXPECT_TRUE(streamed.bytes == whole.bytes) << "the files differ";
            }
        }
    }
    // Every core can be claimed again only if the conversions and the busy passes above have all
    // returned theirs.
    EXPECT_EQ(claim_spare_cores(cores()).size(), cores());
}

// Cut short or with its coded data changed, an AVIF fails as the whole picture fails it, with
// nothing written; a picture left half read goes cleanly.
TEST(AvifInRows, ADamagedFileFailsAsTheWholePictureDoes) {
    test::TempDir dir;
    const auto bytes = test::encode_heif(av1(96, 80));
    ASSERT_TRUE(bytes.has_value());
    std::vector<std::pair<std::string, Bytes>> damaged;
    // Drops the last 40 bytes, whereas the second file keeps its length and has 40 bytes
    // overwritten, with its final 20 left as they were.
    damaged.emplace_back("cut.avif", Bytes(bytes->begin(), bytes->end() - 40));
    Bytes changed = *bytes;
    for (std::size_t at = changed.size() - 60; at < changed.size() - 20; ++at)
        changed[at] = std::byte{0xFF};
    damaged.emplace_back("changed.avif", std::move(changed));
    for (const auto& [name, file] : damaged) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        test::write_file(path, file);
        ConvertOptions options;
        options.out_dir = dir / (name + " whole");
        std::filesystem::create_directories(*options.out_dir);
        const auto whole = convert_whole_picture({0, path}, options);
        options.out_dir = dir / (name + " any way");
        std::filesystem::create_directories(*options.out_dir);
        const auto any_way = convert_file({0, path}, options);
        // The whole picture's result sets the expectation, so success or failure must agree first;
        // the error and the empty folder are compared only where it failed.
        EXPECT_EQ(any_way.has_value(), whole.has_value());
        if (!whole) {
            ASSERT_FALSE(any_way.has_value());
            EXPECT_EQ(any_way.error(), whole.error());
            EXPECT_EQ(test::list_names(*options.out_dir), std::vector<std::string>{});
        }
    }

    // Stops after none, one and half of the 80 rows, so the reader is abandoned both before its
    // first row and midway.
    for (const std::uint32_t taken : {0u, 1u, 40u}) {
        // The ByteSource is destroyed at the end of this statement while the bytes it spans live
        // on, so the reader has to work without the source object itself.
        auto rows = system_codecs::avif_rows(
            *std::make_unique<ByteSource>(std::span<const std::byte>(*bytes)));
        ASSERT_NE(rows, nullptr);
        // Room for a single row at 4 bytes a pixel, 384 bytes for the width of 96; each read
        // overwrites the one before.
        std::vector<std::byte> row(std::size_t{rows->width()} * 4);
        for (std::uint32_t y = 0; y < taken; ++y)
            ASSERT_TRUE(rows->read_rows(row.data(), row.size(), 1));
        // With rows still unread, finish must answer false.
        EXPECT_EQ(rows->finish(), false);
    }
}

}  // namespace
}  // namespace vantrell
