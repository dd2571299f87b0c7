#include "convert/codecs/posix/heif_grid_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/codecs/posix/heif_grid_layout.hpp"
#include "convert/codecs/posix/hevc_libavcodec.hpp"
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

Bytes box(std::string_view kind, std::initializer_list<std::uint8_t> payload) {
    Bytes out = {std::byte{0}, std::byte{0}, std::byte{0},
                 static_cast<std::byte>(8 + payload.size())};
    for (char c : kind)
        out.push_back(static_cast<std::byte>(c));
    for (std::uint8_t b : payload)
        out.push_back(std::byte{b});
    return out;
}

Bytes grid(std::uint32_t columns, std::uint32_t rows, std::uint32_t tile, std::uint32_t width,
           std::uint32_t height, const test::GridExtras& extras = {}) {
    auto bytes = test::encode_heic_grid(columns, rows, tile, width, height, extras);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

Bytes heif_of_size(std::uint32_t width, std::uint32_t height) {
    test::HeifFixture fixture;
    fixture.width = width;
    fixture.height = height;
    return test::encode_heif(fixture).value_or(Bytes{});
}

Bytes heif_with_profile(Bytes icc) {
    test::HeifFixture fixture;
    fixture.icc = std::move(icc);
    return test::encode_heif(fixture).value_or(Bytes{});
}

struct Case {
    std::string name;
    Bytes bytes;
    bool rows;  // whether its rows come from the grid's tiles; otherwise it is read whole
};

std::vector<Case> cases() {
    return {
        // The last column and row of tiles cut by the picture's size, rows of tiles that the
        // strips of 32 rows do not divide.
        {"cut.heic", grid(4, 3, 96, 350, 250), true},
        {"exact.heic", grid(2, 2, 64, 128, 128), true},
        {"one-tile.heic", grid(1, 1, 64, 50, 40), true},
        // Turned or mirrored without a change of size: only the grid's properties tell.
        {"half-turn.heic", grid(2, 2, 64, 120, 100, {.grid_property = box("irot", {2})}), false},
        {"mirrored.heic", grid(2, 2, 64, 120, 100, {.grid_property = box("imir", {0})}), false},
        {"alpha.heic", grid(2, 2, 64, 120, 100, {.alpha = true}), false},
        // libheif writes a size its coder cannot take as a grid of one bigger tile, with a
        // colour box and bit depths on the grid.
        {"one-cut-tile.heic", *test::encode_heif({}), true},
        // Display P3, as iPhones write: the rows brought to sRGB as the whole picture is.
        {"p3.heic", heif_with_profile(colour_fixtures::display_p3_profile()), true},
        {"single.heic", heif_of_size(128, 64), false},
    };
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

// Every core counted busy while it lives: no decoder gets a thread of its own.
struct EveryCoreBusy {
    std::vector<CoreClaim> cores;
    EveryCoreBusy() {
        for (unsigned i = 0; i < std::max(1u, platform::processor_count()); ++i)
            cores.push_back(claim_core());
    }
};

unsigned cores() {
    return std::max(1u, platform::processor_count());
}

// A grid in rows gives the very file the whole picture gives, to JPEG and PNG and shrunk to
// any format, with its tiles decoded on idle cores and with none idle; what is not a plain grid
// is left to the whole picture with nothing written.
TEST(HeicGridInRows, WritesWhatTheWholePictureWrites) {
    test::TempDir dir;
    for (const Case& input : cases()) {
        const auto path = dir / input.name;
        test::write_file(path, input.bytes);
        EXPECT_EQ(
            system_row_decoder(ByteSource(std::span<const std::byte>(input.bytes))) != nullptr,
            input.rows)
            << input.name;
        for (const auto& [format, max_edge] :
             std::vector<std::pair<OutputFormat, std::uint32_t>>{{OutputFormat::Jpg, 0},
                                                                 {OutputFormat::Png, 0},
                                                                 {OutputFormat::Webp, 33},
                                                                 {OutputFormat::Jpg, 45}}) {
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
            ASSERT_TRUE(whole.outcome.has_value() || !input.rows);

            for (const bool idle : {true, false}) {
                std::optional<EveryCoreBusy> busy;
                if (!idle) busy.emplace();
                options.out_dir = dir / (trace + (idle ? " rows" : " rows on one core"));
                std::filesystem::create_directories(*options.out_dir);
                const auto rows = convert_in_strips({0, path}, options);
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
    // Every borrowed core went back.
    EXPECT_EQ(claim_spare_cores(cores()).size(), cores());
}

// A damaged tile stops the rows (nothing is written) and the file fails as the whole picture
// fails it, with its tiles on idle cores and without; a grid left half read lets its threads
// go.
TEST(HeicGridInRows, ADamagedTileFailsItsFileAsTheWholePictureDoes) {
    test::TempDir dir;
    const auto path = dir / "damaged.heic";
    test::write_file(path, grid(3, 3, 64, 180, 180, {.damaged_tile = 4}));
    ConvertOptions options;
    options.out_dir = dir / "whole";
    std::filesystem::create_directories(*options.out_dir);
    const auto whole = convert_whole_picture({0, path}, options);
    ASSERT_FALSE(whole.has_value());
    // libheif's own libde265 fails it with the same words as libavcodec.
    system_codecs::allow_libavcodec_hevc(false);
    const auto libde265 = convert_whole_picture({0, path}, options);
    system_codecs::allow_libavcodec_hevc(true);
    ASSERT_FALSE(libde265.has_value());
    EXPECT_EQ(libde265.error(), whole.error());
    for (const bool idle : {true, false}) {
        SCOPED_TRACE(idle ? "idle cores" : "no idle core");
        std::optional<EveryCoreBusy> busy;
        if (!idle) busy.emplace();
        options.out_dir = dir / (idle ? "rows" : "one core");
        std::filesystem::create_directories(*options.out_dir);
        EXPECT_FALSE(convert_in_strips({0, path}, options).has_value());
        const auto any_way = convert_file({0, path}, options);
        ASSERT_FALSE(any_way.has_value());
        EXPECT_EQ(any_way.error(), whole.error());
        EXPECT_EQ(test::list_names(*options.out_dir), std::vector<std::string>{});
    }

    const Bytes big = grid(6, 6, 64, 384, 384);
    for (const std::uint32_t taken : {0u, 1u, 64u}) {
        auto rows = system_row_decoder(ByteSource(std::span<const std::byte>(big)));
        ASSERT_NE(rows, nullptr);
        std::vector<std::byte> row(std::size_t{rows->width()} * 4);
        for (std::uint32_t y = 0; y < taken; ++y)
            ASSERT_TRUE(rows->read_rows(row.data(), row.size(), 1));
    }
    EXPECT_EQ(claim_spare_cores(cores()).size(), cores());
}

// Cut anywhere or with any byte changed, the boxes give a layout or none, never a read past
// them; a layout read from damaged boxes still has one tile for each place of the grid.
TEST(HeicGridInRows, DamagedBoxesGiveNoLayoutOrAWholeOne) {
    const Bytes file = grid(3, 2, 64, 150, 100);
    const auto layout = system_codecs::read_grid_layout(file);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->columns, 3u);
    EXPECT_EQ(layout->rows, 2u);
    EXPECT_EQ(layout->width, 150u);
    EXPECT_EQ(layout->height, 100u);
    EXPECT_EQ(layout->tiles, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    // The boxes lie before the coded data.
    std::size_t boxes = file.size();
    for (std::size_t at = 0; at + 4 < file.size(); ++at)
        if (std::memcmp(file.data() + at, "mdat", 4) == 0) boxes = at + 4;
    const auto holds_together = [](const std::optional<system_codecs::GridLayout>& read) {
        return !read || (read->tiles.size() == std::size_t{read->columns} * read->rows &&
                         read->hidden_flags.size() == read->tiles.size());
    };
    for (std::size_t cut = 0; cut < boxes; ++cut) {
        EXPECT_TRUE(holds_together(system_codecs::read_grid_layout(std::span(file).first(cut))));
        // Told from the leading bytes once the meta box is in them, and never wrongly.
        EXPECT_NE(system_codecs::primary_is_grid(std::span(file).first(cut)), false) << cut;
    }
    EXPECT_EQ(system_codecs::primary_is_grid(file), true);
    EXPECT_EQ(system_codecs::primary_is_grid(heif_of_size(128, 64)), false);
    for (std::size_t at = 0; at < boxes; ++at) {
        for (const std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
            Bytes changed = file;
            changed[at] = std::byte{value};
            const auto read = system_codecs::read_grid_layout(changed);
            (void)system_codecs::primary_is_grid(changed);
            EXPECT_TRUE(holds_together(read)) << at;
            for (const std::size_t flag : read ? read->hidden_flags : std::vector<std::size_t>{})
                ASSERT_LT(flag, changed.size());
        }
    }
}

}  // namespace
}  // namespace vantrell
