/*
 * Checks that converting a picture row by row gives the very same file as decoding it whole first.
 * A table of PNG, JPEG, TIFF and BMP inputs, each marked with whether its rows can flow, is
 * written to a temporary folder and converted in several ways, each into a folder of its own. The
 * whole-picture result is made first and serves as the measure for the strip path, on one thread
 * or with a spare core, and in the first test also for the general entry point. The second test
 * does the same with shrinking added. Where the strip path declines, its folder must be empty.
 */
#include "convert/streamed_picture.hpp"

#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "convert/codecs/bmp_fixtures.hpp"
#include "convert/codecs/decoder_fixtures.hpp"
#include "convert/colour_fixtures.hpp"
#include "convert/convert_file.hpp"
#include "convert/output_format_table.hpp"
#include "support/printers.hpp"
#include "support/temp_dir.hpp"

namespace vantrell {
namespace {

using decoder_fixtures::Bytes;
using decoder_fixtures::encode_jpeg;
using decoder_fixtures::encode_png;
using decoder_fixtures::exif_with_orientation;
using decoder_fixtures::JpegFixture;
using decoder_fixtures::pattern_image;
using decoder_fixtures::PngFixture;

template <typename Edit>
JpegFixture jpeg_fixture(Edit edit) {
    // Lets a fixture be changed inside a single expression: the edit runs on the defaults and sets
    // only what differs.
    JpegFixture fixture;
    edit(fixture);
    return fixture;
}

template <typename Edit>
decoder_fixtures::TiffFixture tiff_fixture(Edit edit) {
    decoder_fixtures::TiffFixture fixture;
    edit(fixture);
    return fixture;
}

// The name is used as the input's file name and as part of the output folders' names, so it has to
// be unique within one table.
struct Case {
    std::string name;  // the input's file name
    Bytes bytes;
    // Whether its rows can flow to a row encoder; otherwise it is held whole (or, damaged,
    // fails the whole-picture way).
    bool strips;
};

// 75 rows: two strips and a short one, and rows the JPEG encoder's batches of 16 do not divide.
constexpr std::uint32_t width = 37;
constexpr std::uint32_t height = 75;

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const PixelLayout layout :
         {PixelLayout::Gray8, PixelLayout::GrayAlpha8, PixelLayout::Rgb8, PixelLayout::Rgba8,
          PixelLayout::Gray16, PixelLayout::GrayAlpha16, PixelLayout::Rgb16, PixelLayout::Rgba16})
        all.push_back({"layout" + std::to_string(static_cast<int>(layout)) + ".png",
                       encode_png(pattern_image(width, height, layout)), true});
    const DecodedImage rgb = pattern_image(width, height, PixelLayout::Rgb8);
    const DecodedImage gray = pattern_image(width, height, PixelLayout::Gray8);

    // Six indices make two rows, 0 1 0 and 1 1 0. Index 1 carries an alpha of 40, so the palette
    // brings transparency as well as colour.
    PngFixture palette;
    palette.width = 3;
    palette.height = 2;
    palette.color_type = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{10, 20, 30}, {200, 100, 0}};
    palette.palette_alpha = {255, 40};
    palette.rows = {0, 1, 0, 1, 1, 0};
    all.push_back({"palette.png", encode_png(palette), true});
    all.push_back({"upright-exif.png", encode_png(rgb, false, exif_with_orientation(1)), true});
    all.push_back({"srgb-profile.png", encode_png([&] {
                       PngFixture fixture = decoder_fixtures::png_fixture(rgb);
                       fixture.icc = colour_fixtures::srgb_profile();
                       return fixture;
                   }()),
                   true});
    // Orientation 6 is a quarter turn: an output row is made from a column of the source, so the
    // first one needs every source row. The mirrored picture after it is held whole too, although
    // its rows keep their order.
    all.push_back({"turned.png", encode_png(rgb, false, exif_with_orientation(6)), false});
    all.push_back({"flipped.png", encode_png(rgb, false, exif_with_orientation(2)), false});
    // An interlaced PNG spreads its rows over several passes, so most of them are complete only
    // once the last pass is read.
    all.push_back({"interlaced.png", encode_png(rgb, true), false});
    // The orientation follows the image data, so it turns up only after the rows have been read.
    // The strip path must still step back then and leave nothing behind.
    all.push_back({"turned-at-end.png", encode_png([&] {
                       PngFixture fixture = decoder_fixtures::png_fixture(rgb);
                       fixture.exif = exif_with_orientation(8);
                       fixture.exif_after_image = true;
                       return fixture;
                   }()),
                   false});
    // A colour profile does not stop the rows from flowing: the colours are converted pixel by
    // pixel, with no need of other rows.
    all.push_back({"p3.png", encode_png([&] {
                       PngFixture fixture = decoder_fixtures::png_fixture(rgb);
                       fixture.icc = colour_fixtures::display_p3_profile();
                       return fixture;
                   }()),
                   true});
    const Bytes png = encode_png(rgb);
    // The closing IEND chunk takes just 12 bytes, so a file that ends 40 bytes early has lost more
    // than its end marker.
    all.push_back({"cut.png", decoder_fixtures::cut(png, png.size() - 40), false});

    all.push_back({"baseline.jpg",
                   encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) { f.quality = 85; })), true});
    all.push_back({"gray.jpg", encode_jpeg(gray), true});
    all.push_back({"restarts.jpg",
                   encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) { f.restart_interval = 3; })),
                   true});
    all.push_back({"upright-exif.jpg", encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) {
                                                       f.exif =
                                                           exif_with_orientation(1, false, true);
                                                   })),
                   true});
    all.push_back({"srgb-profile.jpg", encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) {
                                                       f.icc = colour_fixtures::srgb_profile();
                                                   })),
                   true});
    // A PNG's bytes under a JPEG's name: the leading bytes choose the decoder.
    all.push_back({"misnamed.jpg", png, true});
    all.push_back({"turned.jpg", encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) {
                                                 f.exif = exif_with_orientation(6, false, true);
                                             })),
                   false});
    // In a half turn the last source row comes out first, so nothing can be written until the
    // whole picture is there.
    all.push_back({"half-turn.jpg", encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) {
                                                    f.exif = exif_with_orientation(3, false, true);
                                                })),
                   false});
    // Each scan of a progressive JPEG refines the whole picture, so no row is final before the
    // last scans are in.
    all.push_back({"progressive.jpg",
                   encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) { f.progressive = true; })),
                   false});
    all.push_back({"p3.jpg", encode_jpeg(rgb, jpeg_fixture([](JpegFixture& f) {
                                             f.icc = colour_fixtures::display_p3_profile();
                                         })),
                   true});
    // Through Little CMS rather than the 8-bit matrix/curves shortcut: 16 bits, gray.
    const auto profiled = [](const DecodedImage& image, Bytes icc) {
        // Sets only the profile on top of the picture's own fixture, so the cases below differ in
        // layout and profile alone.
        PngFixture fixture = decoder_fixtures::png_fixture(image);
        fixture.icc = std::move(icc);
        return encode_png(fixture);
    };
    all.push_back({"adobe-rgba16.png",
                   profiled(pattern_image(width, height, PixelLayout::Rgba16),
                            colour_fixtures::adobe_rgb_profile()),
                   true});
    all.push_back({"gray-gamma.png",
                   profiled(pattern_image(width, height, PixelLayout::GrayAlpha8),
                            colour_fixtures::gray_profile(1.8)),
                   true});
    all.push_back({"adobe-rgba8.png",
                   profiled(pattern_image(width, height, PixelLayout::Rgba8),
                            colour_fixtures::adobe_rgb_profile()),
                   true});
    // Four channels go into the JPEG, and such a picture is held whole rather than sent on row by
    // row.
    Bytes cmyk_picture = encode_jpeg(pattern_image(width, height, PixelLayout::Rgba8));
    all.push_back({"cmyk.jpg", cmyk_picture, false});
    const auto tiff = [](const DecodedImage& image, decoder_fixtures::TiffFixture fixture) {
        // The TIFF writer works on a path, so the file passes through a folder of its own. The
        // bytes are read into the return value before the folder is removed at the end of the
        // scope.
        const test::TempDir dir;
        decoder_fixtures::write_tiff(dir / "picture.tif", image, fixture);
        return test::read_file(dir / "picture.tif");
    };
    const DecodedImage rgba16 = pattern_image(width, height, PixelLayout::Rgba16);
    const DecodedImage gray_alpha = pattern_image(width, height, PixelLayout::GrayAlpha8);
    all.push_back({"strips.tif", tiff(rgb, {}), true});
    // Compression 5 is LZW, and alpha 2 marks the extra channel as plain alpha that is not
    // multiplied into the colours.
    all.push_back({"lzw-rgba16.tif",
                   tiff(rgba16, tiff_fixture([](decoder_fixtures::TiffFixture& f) {
                            f.compression = 5;
                            f.alpha = 2;
                        })),
                   true});
    // All 75 rows sit in a single TIFF strip, so the strips of the file need not match those of
    // the conversion.
    all.push_back({"one-strip-gray.tif",
                   tiff(gray, tiff_fixture([](decoder_fixtures::TiffFixture& f) {
                            f.photometric = 1;
                            f.rows_per_strip = height;
                        })),
                   true});
    all.push_back({"tiled.tif",
                   tiff(rgb, tiff_fixture([](decoder_fixtures::TiffFixture& f) { f.tile = 16; })),
                   true});
    all.push_back(
        {"turned.tif",
         tiff(rgb, tiff_fixture([](decoder_fixtures::TiffFixture& f) { f.orientation = 6; })),
         false});
    // Photometric 0 stores white as 0, so its samples have to be inverted; these pictures take the
    // whole-picture path, here and in tiles.
    all.push_back(
        {"min-is-white.tif",
         tiff(gray, tiff_fixture([](decoder_fixtures::TiffFixture& f) { f.photometric = 0; })),
         false});
    // Alpha 1 means that the colours are already multiplied by it. They must be divided out again,
    // which is left to the whole-picture path.
    all.push_back({"premultiplied.tif",
                   tiff(gray_alpha, tiff_fixture([](decoder_fixtures::TiffFixture& f) {
                            f.photometric = 1;
                            f.alpha = 1;
                        })),
                   false});
    const Bytes strips_tiff = tiff(rgb, {});
    all.push_back({"cut.tif", decoder_fixtures::cut(strips_tiff, strips_tiff.size() / 2), false});
    const Bytes jpeg = encode_jpeg(rgb);
    all.push_back({"cut.jpg", decoder_fixtures::cut(jpeg, jpeg.size() / 2), false});

    // Tiles of 16 and 32 pixels: the last row and column of tiles are cut by the picture's edge.
    const DecodedImage gray16 = pattern_image(width, height, PixelLayout::Gray16);
    const DecodedImage rgba = pattern_image(width, height, PixelLayout::Rgba8);
    const DecodedImage rgb16 = pattern_image(width, height, PixelLayout::Rgb16);
    // The side is set before the edit runs, so an edit could still replace it. With a side of 16,
    // a width of 37 leaves 5 columns for the last tile and a height of 75 leaves 11 rows.
    const auto tiled = [&](const DecodedImage& image, std::uint32_t side, auto edit) -> Bytes {
        return tiff(image, tiff_fixture([&](decoder_fixtures::TiffFixture& f) {
                        f.tile = side;
                        edit(f);
                    }));
    };
    const auto as_is = [](decoder_fixtures::TiffFixture&) {};
    all.push_back({"tiled-32.tif", tiled(rgb, 32, as_is), true});
    all.push_back(
        {"tiled-rgb16-lzw.tif", tiled(rgb16, 16, [](auto& f) { f.compression = 5; }), true});
    all.push_back({"tiled-gray.tif", tiled(gray, 16, [](auto& f) { f.photometric = 1; }), true});
    all.push_back({"tiled-gray16-deflate.tif",
                   tiled(gray16, 32,
                         [](auto& f) {
                             f.photometric = 1;
                             f.compression = 8;
                         }),
                   true});
    all.push_back({"tiled-gray-alpha.tif",
                   tiled(gray_alpha, 16,
                         [](auto& f) {
                             f.photometric = 1;
                             f.alpha = 2;
                         }),
                   true});
    all.push_back({"tiled-rgba16.tif", tiled(rgba16, 16, [](auto& f) { f.alpha = 2; }), true});
    // One tile of 48 is wider than the whole picture, so there is a single column of tiles, and
    // the second tile holds just 27 rows of it.
    all.push_back({"tiled-rgba.tif", tiled(rgba, 48, [](auto& f) { f.alpha = 2; }), true});
    // Held whole, as in strips.
    all.push_back(
        {"tiled-planes.tif", tiled(rgb, 16, [](auto& f) { f.separate_planes = true; }), false});
    all.push_back(
        {"tiled-min-is-white.tif", tiled(gray, 16, [](auto& f) { f.photometric = 0; }), false});
    all.push_back(
        {"tiled-premultiplied.tif", tiled(rgba, 16, [](auto& f) { f.alpha = 1; }), false});
    all.push_back({"tiled-turned.tif", tiled(rgb, 16, [](auto& f) { f.orientation = 8; }), false});
    // Deflated tiles, used twice below: once cut short at two thirds and once with bytes changed
    // in the middle.
    const Bytes tiles = tiled(rgb16, 16, [](auto& f) { f.compression = 8; });
    all.push_back({"cut-tiles.tif", decoder_fixtures::cut(tiles, tiles.size() * 2 / 3), false});
    // Damage in a later tile: the rows give out part way, what they wrote goes, and the whole
    // picture tells why.
    Bytes damaged = tiles;
    // Flips four bits in each of eight bytes. XOR with a value other than zero changes every byte
    // for certain, whatever it held, while the file keeps its length.
    for (std::size_t i = damaged.size() * 3 / 5; i < damaged.size() * 3 / 5 + 8; ++i)
        damaged[i] ^= std::byte{0x55};
    all.push_back({"damaged-tile.tif", damaged, false});

    using bmp_fixtures::BmpFixture;
    const auto bmp = [](std::uint16_t bits, auto edit) {
        BmpFixture f;
        f.width = width;
        f.height = height;
        f.bits = bits;
        // Up to 8 bits a pixel is an index, so the palette needs an entry for each possible value:
        // 16 for four bits, 256 for eight.
        if (bits <= 8) f.palette = bmp_fixtures::patterned_palette(std::size_t{1} << bits);
        f.rows = bmp_fixtures::patterned_rows(width, height, bits);
        // The edit comes last, after size, palette and rows are set, so a case can override any of
        // them.
        edit(f);
        return bmp_fixtures::encode_bmp(f);
    };
    const auto plain = [](BmpFixture&) {};
    // A bottom-up BMP stores the picture's last row first. It is still expected in strips, which
    // takes reading the file's rows from the end backwards.
    all.push_back({"bottom-up.bmp", bmp(24, plain), true});
    all.push_back({"top-down.bmp", bmp(24, [](BmpFixture& f) { f.top_down = true; }), true});
    all.push_back({"alpha.bmp", bmp(32, plain), true});
    all.push_back({"top-down-alpha.bmp", bmp(32, [](BmpFixture& f) { f.top_down = true; }), true});
    all.push_back({"palette.bmp", bmp(8, plain), true});
    all.push_back({"four-bit.bmp", bmp(4, [](BmpFixture& f) { f.top_down = true; }), true});
    // The masks give red the upper 5 bits, green the middle 6 and blue the lower 5; compression 3
    // says that the file carries such masks.
    all.push_back({"565.bmp",
                   bmp(16,
                       [](BmpFixture& f) {
                           f.compression = 3;
                           f.masks = {0xF800, 0x07E0, 0x001F, 0};
                       }),
                   true});
    // Run-length coded rows have no fixed length, so where a given row begins is known only after
    // decoding those before it.
    all.push_back({"rle.bmp", bmp(8, [](BmpFixture& f) { f.compression = 1; }), false});
    // A 24-bit row of 37 pixels is 111 bytes, padded to 112. With 100 bytes missing at the end of
    // a bottom-up file, the damage lies in the picture's top row, the very one the output needs
    // first.
    const Bytes bottom_up = bmp(24, plain);
    all.push_back({"cut.bmp", decoder_fixtures::cut(bottom_up, bottom_up.size() - 100), false});
    // A BMP's bytes under a PNG's name.
    all.push_back({"misnamed.png", bottom_up, true});
    return all;
}

// What one conversion left behind, in a form that can be compared with another's: its result, the
// names in its folder and the file's content.
struct Written {
    ConvertOutcome outcome;
    std::vector<std::string> names;
    Bytes bytes;  // of the output, when there is one
};

Written written(const ConvertOutcome& outcome, const std::filesystem::path& folder) {
    Written result{outcome, test::list_names(folder), {}};
    // A failed conversion keeps empty bytes, so two failures compare equal here, and the names
    // show whether either left a file.
    if (outcome) result.bytes = test::read_file(*outcome);
    return result;
}

// Every case, to every format, in strips where it can be and held whole otherwise, gives the
// very file (or failure) the whole picture gives; what cannot come in strips is left to the
// whole-picture path with nothing written.
TEST(PicturesInStrips, WriteWhatTheWholePictureWrites) {
    test::TempDir dir;
    for (const Case& input : cases()) {
        const auto path = dir / input.name;
        test::write_file(path, input.bytes);
        for (const OutputFormat format :
             {OutputFormat::Jpg, OutputFormat::Png, OutputFormat::Webp}) {
            SCOPED_TRACE(input.name + " to " + std::string(output_format_row(format).extension));
            // Each way of converting gets a fresh folder. The outputs can then carry the same name
            // without meeting, and the listings can be compared as they are.
            const auto folder = [&](std::string_view way) {
                auto made = dir / (input.name + "." + std::string(way) + "." +
                                   std::string(output_format_row(format).extension));
                std::filesystem::create_directory(made);
                return made;
            };
            ConvertOptions options;
            options.format = format;
            options.quality = 77;

            // The whole-picture path runs first, because every check below measures against its
            // result. Only the output folder changes between the runs, so format and quality are
            // the same for each.
            options.out_dir = folder("whole");
            const Written whole =
                written(convert_whole_picture({0, path}, options), *options.out_dir);

            // With the decoder on a thread of its own when a core is idle, and on this one.
            for (const StripThreads threads : {StripThreads::SpareCore, StripThreads::One}) {
                options.out_dir =
                    folder(threads == StripThreads::One ? "strips-one-thread" : "strips");
                // An empty result means that the strip path declined the picture, which is not a
                // failure; a failed conversion would be a value holding an error.
                const auto strips = convert_in_strips({0, path}, options, threads);
                // WebP is expected to be declined for every input at full size, however well its
                // rows could flow.
                const bool expect_strips = input.strips && format != OutputFormat::Webp;
                ASSERT_EQ(strips.has_value(), expect_strips);
                if (strips) {
                    const Written streamed = written(*strips, *options.out_dir);
                    EXPECT_EQ(streamed.outcome.has_value(), whole.outcome.has_value());
                    EXPECT_EQ(streamed.names, whole.names);
                    EXPECT_TRUE(streamed.bytes == whole.bytes) << "the files differ";
                } else {
                    // Declining must leave no trace, not even a partly written file, since the
                    // whole-picture path may go on to use the same folder.
                    EXPECT_EQ(test::list_names(*options.out_dir), std::vector<std::string>{});
                }
            }

            options.out_dir = folder("file");
            // The general entry point chooses the way itself. It has to match the whole picture in
            // all cases, and for damaged input down to the error it reports.
            const Written any_way = written(convert_file({0, path}, options), *options.out_dir);
            EXPECT_EQ(any_way.outcome.has_value(), whole.outcome.has_value());
            if (!whole.outcome) {
                EXPECT_EQ(any_way.outcome.error(), whole.outcome.error());
            }
            EXPECT_EQ(any_way.names, whole.names);
            EXPECT_TRUE(any_way.bytes == whole.bytes) << "the files differ";
        }
    }
}

// Shrunk as its rows come, to every format, a picture gives the very file the whole picture
// shrunk gives: on either side the ring of source rows wraps, and at the limit of a side
// shrunk by one row the filter's window is narrowest.
TEST(PicturesInStrips, ShrinkAsTheWholePictureShrinks) {
    test::TempDir dir;
    const Bytes rgb = encode_png(pattern_image(width, height, PixelLayout::Rgb8));
    // Fewer inputs than above, because each is converted for three limits and three formats. They
    // still cover the four file types, 8 and 16 bits, alpha, a profile and one damaged file.
    const std::vector<Case> inputs = {
        {"rgb.png", rgb, true},
        {"rgba16.png", encode_png(pattern_image(width, height, PixelLayout::Rgba16)), true},
        {"gray-alpha.png", encode_png(pattern_image(width, height, PixelLayout::GrayAlpha8)), true},
        {"baseline.jpg", encode_jpeg(pattern_image(width, height, PixelLayout::Rgb8)), true},
        {"gray.jpg", encode_jpeg(pattern_image(width, height, PixelLayout::Gray8)), true},
        {"p3.jpg",
         encode_jpeg(
             pattern_image(width, height, PixelLayout::Rgb8),
             jpeg_fixture([](JpegFixture& f) { f.icc = colour_fixtures::display_p3_profile(); })),
         true},
        {"cut.png", decoder_fixtures::cut(rgb, rgb.size() - 40), false},
        {"bottom-up.bmp",
         [] {
             bmp_fixtures::BmpFixture f;
             f.width = width;
             f.height = height;
             // The depth is left at the fixture's default, which these 24-bit rows have to agree
             // with.
             f.rows = bmp_fixtures::patterned_rows(width, height, 24);
             return bmp_fixtures::encode_bmp(f);
         }(),
         true},
        {"tiled.tif",
         [] {
             const test::TempDir tiff_dir;
             decoder_fixtures::TiffFixture f;
             f.tile = 16;
             f.alpha = 2;
             decoder_fixtures::write_tiff(tiff_dir / "picture.tif",
                                          pattern_image(width, height, PixelLayout::Rgba16), f);
             return test::read_file(tiff_dir / "picture.tif");
         }(),
         true},
    };
    for (const Case& input : inputs) {
        const auto path = dir / input.name;
        test::write_file(path, input.bytes);
        // The limit holds the longer side, the height of 75, and the width follows: 7 gives 3x7,
        // and 30 gives 15x30. At 74 the width works out at 36.5 and a little, which rounds back to
        // 37, so only the height shrinks, by one row.
        for (const std::uint32_t limit : {7u, 30u, 74u}) {
            for (const OutputFormat format :
                 {OutputFormat::Jpg, OutputFormat::Png, OutputFormat::Webp}) {
                // Serves as the trace and as the start of the folder names, so input, limit and
                // format must all be in it to keep the runs apart.
                const std::string trace = input.name + " to " + std::to_string(limit) + " " +
                                          std::string(output_format_row(format).extension);
                SCOPED_TRACE(trace);
                ConvertOptions options;
                options.format = format;
                options.resize = true;
                options.max_edge = limit;
                options.out_dir = dir / (trace + " whole");
                std::filesystem::create_directory(*options.out_dir);
                const Written whole =
                    written(convert_whole_picture({0, path}, options), *options.out_dir);
                for (const StripThreads threads : {StripThreads::SpareCore, StripThreads::One}) {
                    options.out_dir =
                        dir / (trace + (threads == StripThreads::One ? " one thread" : " rows"));
                    std::filesystem::create_directory(*options.out_dir);
                    const auto rows = convert_in_strips({0, path}, options, threads);
                    // Unlike at full size, WebP makes no exception here: with shrinking on, each
                    // undamaged input is expected to take this path for all three formats.
                    ASSERT_EQ(rows.has_value(), input.strips);
                    if (!rows) {
                        EXPECT_EQ(test::list_names(*options.out_dir), std::vector<std::string>{});
                        // Moves on to the other thread setting, as a declined picture has no
                        // output to compare.
                        continue;
                    }
                    const Written shrunk = written(*rows, *options.out_dir);
                    // The inputs that get this far are undamaged, so success is required outright
                    // rather than only the same outcome as the whole picture.
                    EXPECT_TRUE(shrunk.outcome.has_value());
                    EXPECT_EQ(shrunk.names, whole.names);
                    EXPECT_TRUE(shrunk.bytes == whole.bytes) << "the files differ";
                }
            }
        }
    }
}

}  // namespace
}  // namespace vantrell
