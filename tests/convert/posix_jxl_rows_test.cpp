#include "convert/codecs/posix/jxl_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

template <typename Edit>
Bytes jxl(Edit edit) {
    test::JxlFixture fixture;
    // Taller than a strip and than libjxl's groups of 256 rows, not a multiple of either.
    fixture.width = 300;
    fixture.height = 290;
    edit(fixture);
    return test::encode_jxl(fixture);
}

struct Case {
    std::string name;
    Bytes bytes;
    bool rows;  // whether its rows come while it decodes; otherwise it is read whole
};

std::vector<Case> cases() {
    std::vector<Case> all = {
        {"lossless.jxl", jxl([](auto&) {}), true},
        {"lossy.jxl", jxl([](auto& f) { f.lossy = true; }), true},
        {"container.jxl", jxl([](auto& f) { f.container = true; }), true},
        {"gray.jxl", jxl([](auto& f) { f.gray = true; }), true},
        // Its colours brought to sRGB row by row, as the whole picture's are.
        {"p3.jxl", jxl([](auto& f) { f.icc = colour_fixtures::display_p3_profile(); }), true},
        // Rows with alpha keep it (to be laid on white for JPEG, as the whole picture's).
        {"alpha.jxl", jxl([](auto& f) { f.colours.top_left = test::clear; }), true},
        // libjxl turns the rows before it hands them over.
        {"turned.jxl", jxl([](auto& f) { f.orientation = 6; }), true},
        {"animation.jxl", jxl([](auto& f) { f.second_frame = test::blue; }), false},
    };
    for (const int orientation : {2, 3, 4, 5, 7, 8})
        all.push_back({"turned" + std::to_string(orientation) + ".jxl",
                       jxl([&](auto& f) { f.orientation = orientation; }), true});
    return all;
}

struct Written {
    ConvertOutcome outcome;
    std::vector<std::string> names;
    Bytes bytes;
};

Written written(const ConvertOutcome& outcome, const std::filesystem::path& folder) {
    Written result{outcome, test::list_names(folder), {}};
    if (outcome) result.bytes = test::read_file(*outcome);
    return result;
}

unsigned cores() {
    return std::max(1u, platform::processor_count());
}

// Every core counted busy while it lives.
struct EveryCoreBusy {
    std::vector<CoreClaim> claims;
    EveryCoreBusy() {
        for (unsigned i = 0; i < cores(); ++i)
            claims.push_back(claim_core());
    }
};

// Rows taken while libjxl still decodes give the very file the whole picture gives, to JPEG
// and PNG and shrunk to any format; an animation, and any picture while no core is idle, is
// left to the whole picture with nothing written.
TEST(JxlInRows, WritesWhatTheWholePictureWrites) {
    test::TempDir dir;
    for (const Case& input : cases()) {
        const auto path = dir / input.name;
        test::write_file(path, input.bytes);
        for (const auto& [format, max_edge] :
             std::vector<std::pair<OutputFormat, std::uint32_t>>{{OutputFormat::Jpg, 0},
                                                                 {OutputFormat::Png, 0},
                                                                 {OutputFormat::Webp, 101},
                                                                 {OutputFormat::Jpg, 289}}) {
            const std::string trace = input.name + " to " +
                                      std::string(output_format_row(format).extension) + " " +
                                      std::to_string(max_edge);
            SCOPED_TRACE(trace);
            ConvertOptions options;
            options.format = format;
            options.quality = 90;
            options.resize = max_edge != 0;
            options.max_edge = max_edge;
            options.out_dir = dir / (trace + " whole");
            std::filesystem::create_directories(*options.out_dir);
            const Written whole =
                written(convert_whole_picture({0, path}, options), *options.out_dir);
            ASSERT_TRUE(whole.outcome.has_value());

            for (const bool idle : {true, false}) {
                std::optional<EveryCoreBusy> busy;
                if (!idle) busy.emplace();
                options.out_dir = dir / (trace + (idle ? " rows" : " rows on one core"));
                std::filesystem::create_directories(*options.out_dir);
                const auto rows = convert_in_strips({0, path}, options);
                ASSERT_EQ(rows.has_value(), input.rows && idle);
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
    EXPECT_EQ(claim_spare_cores(cores()).size(), cores());
}

// A file cut short or damaged in its pixels stops the rows (nothing is written) and fails as
// the whole picture fails it; a picture left half read lets its threads go.
TEST(JxlInRows, ADamagedFileFailsAsTheWholePictureDoes) {
    test::TempDir dir;
    const Bytes good = jxl([](auto& f) { f.lossy = true; });
    Bytes garbled = good;
    for (std::size_t at = garbled.size() / 2; at < garbled.size(); ++at)
        garbled[at] = static_cast<std::byte>(at * 131);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"cut.jxl",
         Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"garbled.jxl", garbled},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const auto path = dir / name;
        test::write_file(path, bytes);
        ConvertOptions options;
        options.out_dir = dir / (name + " whole");
        std::filesystem::create_directories(*options.out_dir);
        const auto whole = convert_whole_picture({0, path}, options);
        options.out_dir = dir / (name + " rows");
        std::filesystem::create_directories(*options.out_dir);
        EXPECT_FALSE(convert_in_strips({0, path}, options).has_value() && !whole);
        EXPECT_EQ(test::list_names(*options.out_dir).empty(), !whole.has_value());
        options.out_dir = dir / (name + " any way");
        std::filesystem::create_directories(*options.out_dir);
        const auto any_way = convert_file({0, path}, options);
        ASSERT_EQ(any_way.has_value(), whole.has_value());
        if (!whole) {
            EXPECT_EQ(any_way.error(), whole.error());
        }
    }

    for (const std::uint32_t taken : {0u, 1u, 100u}) {
        auto rows = system_row_decoder(ByteSource(std::span<const std::byte>(good)));
        ASSERT_NE(rows, nullptr);
        std::vector<std::byte> row(std::size_t{rows->width()} * 4);
        for (std::uint32_t y = 0; y < taken; ++y)
            ASSERT_TRUE(rows->read_rows(row.data(), row.size(), 1));
    }
    EXPECT_EQ(claim_spare_cores(cores()).size(), cores());
}

}  // namespace
}  // namespace vantrell
