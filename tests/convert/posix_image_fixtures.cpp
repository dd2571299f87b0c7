/*
 * Makes image files in memory for the tests. Library encoders write HEIF, JPEG XL, GIF, PNG and
 * JPEG; ICO files, icon bitmaps and HEIC grids are put together byte by byte. One picture of four
 * coloured quadrants feeds the HEIF and JPEG XL encoders, and the HEIF encoder in turn makes the
 * tiles that the grid builder takes apart and wraps in boxes of its own. The callbacks given to
 * libheif, giflib and stb append to a byte vector passed as an untyped pointer, so that vector
 * must outlive the encoder's last write. Little-endian helpers serve the icon formats, big-endian
 * ones the ISO boxes.
 */
#include "convert/posix_image_fixtures.hpp"

#include <gif_lib.h>
#include <jxl/encode.h>
#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace vantrell::test {

namespace {

void append(std::vector<std::byte>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::byte*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// Only the low 16 bits are kept, low byte first: 0x1234 becomes 34 12.
void put_le16(std::vector<std::byte>& out, std::uint32_t v) {
    out.push_back(static_cast<std::byte>(v & 0xFF));
    out.push_back(static_cast<std::byte>(v >> 8 & 0xFF));
}

void put_le32(std::vector<std::byte>& out, std::uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

void stb_append(void* context, void* data, int size) {
    append(*static_cast<std::vector<std::byte>*>(context), data, static_cast<std::size_t>(size));
}

// The Ok result tells libheif that the bytes were taken; `user` is the vector given to
// heif_context_write.
heif_error heif_append(heif_context*, const void* data, std::size_t size, void* user) {
    append(*static_cast<std::vector<std::byte>*>(user), data, size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// giflib takes the result as the number of bytes written, and a smaller one as a failed write.
int gif_append(GifFileType* gif, const GifByteType* data, int size) {
    append(*static_cast<std::vector<std::byte>*>(gif->UserData), data,
           static_cast<std::size_t>(size));
    return size;
}

}  // namespace

std::vector<std::uint8_t> quadrant_pixels(std::uint32_t width, std::uint32_t height,
                                          const Quadrants& colours) {
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Integer halves give an odd size's spare column or row to the right or bottom: of 5
            // columns, 0 and 1 are left and 2 to 4 right. A 1x1 picture is wholly the bottom right
            // colour.
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const Rgba& c = bottom ? (right ? colours.bottom_right : colours.bottom_left)
                                   : (right ? colours.top_right : colours.top_left);
            std::memcpy(&pixels[(std::size_t{y} * width + x) * 4], c.data(), 4);
        }
    }
    return pixels;
}

std::optional<std::vector<std::byte>> encode_heif(const HeifFixture& fixture) {
    // The static makes libheif start once per process, however many fixtures are encoded.
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialised;

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    const auto format =
        fixture.codec == HeifCodec::Hevc ? heif_compression_HEVC : heif_compression_AV1;
    // A libheif built without an encoder for this codec gives nullopt here, with the context
    // already released.
    if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return std::nullopt;
    }
    heif_encoder_set_lossy_quality(encoder, 90);

    const bool deep = fixture.bit_depth > 8;
    // Above 8 bits a sample takes two bytes, low byte first, which the pixel loop below must
    // match.
    const heif_chroma chroma =
        deep ? (fixture.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                              : heif_chroma_interleaved_RRGGBB_LE)
             : (fixture.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const int channels = fixture.alpha ? 4 : 3;
    const int w = static_cast<int>(fixture.width);
    const int h = static_cast<int>(fixture.height);
    heif_image* image = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, chroma, &image);
    heif_image_add_plane(image, heif_channel_interleaved, w, h, fixture.bit_depth);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const auto pixels = quadrant_pixels(fixture.width, fixture.height, fixture.colours);
    const unsigned max_value = (1u << fixture.bit_depth) - 1;
    for (int y = 0; y < h; ++y) {
        // The stride is libheif's choice and may be more than w * channels, so rows are found by
        // it and not by the width.
        std::uint8_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                const std::uint8_t v = pixels[(static_cast<std::size_t>(y) * fixture.width +
                                               static_cast<std::size_t>(x)) *
                                                  4 +
                                              static_cast<std::size_t>(c)];
                if (deep) {
                    // Scales 0..255 to the full range of the depth, rounded to nearest: at 10 bits
                    // 128 gives (128 * 1023 + 127) / 255 = 514, and 255 gives 1023.
                    const unsigned scaled = (v * max_value + 127) / 255;
                    row[(x * channels + c) * 2] = static_cast<std::uint8_t>(scaled & 0xFF);
                    row[(x * channels + c) * 2 + 1] = static_cast<std::uint8_t>(scaled >> 8);
                } else {
                    row[x * channels + c] = v;
                }
            }
        }
    }

    // Sets the flag alone; the samples above were written as the fixture's colours stand, not
    // multiplied by alpha.
    if (fixture.premultiplied) heif_image_set_premultiplied_alpha(image, 1);
    if (!fixture.icc.empty())
        heif_image_set_raw_color_profile(image, "prof", fixture.icc.data(), fixture.icc.size());
    // Stays null when the fixture asks for no nclx, and goes to the free call below either way.
    heif_color_profile_nclx* nclx = nullptr;
    if (fixture.nclx) {
        nclx = heif_nclx_color_profile_alloc();
        heif_nclx_color_profile_set_color_primaries(nclx, (*fixture.nclx)[0]);
        heif_nclx_color_profile_set_transfer_characteristics(nclx, (*fixture.nclx)[1]);
        nclx->full_range_flag = fixture.limited_range ? 0 : 1;
        heif_image_set_nclx_color_profile(image, nclx);
    }

    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = static_cast<heif_orientation>(fixture.orientation);
    // libheif leaves nclx boxes out unless told (macOS misreads them); the tests want them.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    // The result is looked at only after the releases, so success and failure free the same
    // objects. The context must stay, since the file is written from it.
    const heif_error encoded = heif_context_encode_image(context, image, encoder, options, nullptr);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);

    std::optional<std::vector<std::byte>> bytes;
    if (encoded.code == heif_error_Ok) {
        // `bytes` must hold a vector before the write, as heif_append gets a pointer to it. If the
        // write fails, the reset drops what was already appended.
        heif_writer writer{1, heif_append};
        bytes.emplace();
        if (heif_context_write(context, &writer, &*bytes).code != heif_error_Ok) bytes.reset();
    }
    // libheif writes the codec's colour signalling either way; renamed, the box is a property
    // no reader knows (libheif keeps it for AV1 even when asked to leave nclx boxes out).
    if (bytes && !fixture.colour_box) {
        // A box's kind follows its four size bytes, so the search starts at 4. The new name is as
        // long as the old one, which keeps box sizes and file offsets true.
        const std::string_view box("colr");
        for (std::size_t at = 4; at + 4 <= bytes->size(); ++at)
            if (std::equal(box.begin(), box.end(), bytes->begin() + static_cast<std::ptrdiff_t>(at),
                           [](char c, std::byte b) { return static_cast<std::byte>(c) == b; }))
                std::memcpy(bytes->data() + at, "skip", 4);
    }
    heif_context_free(context);
    return bytes;
}

namespace {

// ISO boxes are big-endian: 0x1234 becomes 12 34, and higher bits are dropped.
void put_u16(std::vector<std::byte>& out, std::uint32_t v) {
    out.push_back(static_cast<std::byte>(v >> 8));
    out.push_back(static_cast<std::byte>(v));
}
void put_u32(std::vector<std::byte>& out, std::uint32_t v) {
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}
// Writes neither a length nor an ending zero; callers whose field needs the zero add it.
void put_text(std::vector<std::byte>& out, std::string_view text) {
    for (char c : text)
        out.push_back(static_cast<std::byte>(c));
}
void put_bytes(std::vector<std::byte>& out, std::span<const std::byte> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
// A box of `kind` around `payload`; a full box when `version_flags` is given.
std::vector<std::byte> iso_box(std::string_view kind, std::span<const std::byte> payload,
                               std::optional<std::uint32_t> version_flags = std::nullopt) {
    std::vector<std::byte> out;
    // The size counts the header itself: a full box with 8 bytes of payload says 8 + 4 + 8 = 20.
    put_u32(out, static_cast<std::uint32_t>(8 + (version_flags ? 4 : 0) + payload.size()));
    put_text(out, kind);
    // The version is the top byte and the flags the lower three, so 0x02000001 is version 2 with
    // flag 1.
    if (version_flags) put_u32(out, *version_flags);
    put_bytes(out, payload);
    return out;
}

// The caller must make sure that four bytes exist at `at`; child_box does so by asking for a whole
// 8-byte header first.
std::uint32_t read_u32(std::span<const std::byte> bytes, std::size_t at) {
    return std::to_integer<std::uint32_t>(bytes[at]) << 24 |
           std::to_integer<std::uint32_t>(bytes[at + 1]) << 16 |
           std::to_integer<std::uint32_t>(bytes[at + 2]) << 8 |
           std::to_integer<std::uint32_t>(bytes[at + 3]);
}
// The payload of the first child box of `kind`, or none.
std::optional<std::span<const std::byte>> child_box(std::span<const std::byte> bytes,
                                                    std::string_view kind) {
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::size_t size = read_u32(bytes, at);
        // A size below 8 would stop the walk from moving past its own header. This also refuses
        // the special sizes 0 (to the end of the file) and 1 (a 64-bit size follows).
        if (size < 8 || at + size > bytes.size()) return std::nullopt;
        // Compares four bytes, so `kind` must be at least four characters long.
        if (std::memcmp(bytes.data() + at + 4, kind.data(), 4) == 0)
            return bytes.subspan(at + 8, size - 8);
        at += size;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::byte>> encode_heic_grid(std::uint32_t columns, std::uint32_t rows,
                                                       std::uint32_t tile, std::uint32_t width,
                                                       std::uint32_t height,
                                                       const GridExtras& extras) {
    // Each tile is a single-image file of its own; its decoder configuration and coded data
    // are what the grid's tile items take.
    std::vector<std::vector<std::byte>> configs, coded;
    const std::array<Rgba, 4> palette = {red, green, blue, white};
    // Neighbouring tiles get different colours, so a misplaced tile shows. Tiles 0 and 4 share
    // their first three colours and differ in the last, white against red; the pattern repeats
    // after 16 tiles.
    for (std::uint32_t n = 0; n < columns * rows; ++n) {
        HeifFixture fixture;
        fixture.width = fixture.height = tile;
        fixture.colours = {palette[n % 4], palette[(n + 1) % 4], palette[(n + 2) % 4],
                           palette[(n / 4 + 3) % 4]};
        const auto file = encode_heif(fixture);
        if (!file) return std::nullopt;
        const std::span<const std::byte> bytes(*file);
        const auto meta = child_box(bytes, "meta");
        // meta is a full box, so its children start after four bytes of version and flags; iprp
        // and ipco are plain boxes and need no skip.
        const auto iprp = meta ? child_box(meta->subspan(4), "iprp") : std::nullopt;
        const auto ipco = iprp ? child_box(*iprp, "ipco") : std::nullopt;
        const auto hvcc = ipco ? child_box(*ipco, "hvcC") : std::nullopt;
        const auto mdat = child_box(bytes, "mdat");
        // Also ends here when the tile was not coded as HEVC, since such a file has no hvcC box.
        if (!hvcc || !mdat) return std::nullopt;
        // child_box gives the payload without its header, so the box is wrapped anew. Both pushes
        // copy, as the spans look into `file`, which ends with this round.
        configs.push_back(iso_box("hvcC", *hvcc));
        // Takes the whole mdat payload as the tile's data, so the tile's file must hold that one
        // image's data and nothing else there.
        coded.emplace_back(mdat->begin(), mdat->end());
    }
    // Counted now, because the grid's and the alpha item's data join `coded` below.
    const auto tiles = static_cast<std::uint32_t>(coded.size());
    // Item ids follow the order of `coded`, from 1: a 3 by 2 grid has tiles 1 to 6, the grid as 7
    // and, if asked for, alpha as 8.
    const std::uint32_t grid_id = tiles + 1;
    // The alpha item, after the grid, takes the first tile's configuration and data.
    const std::uint32_t last_id = extras.alpha ? grid_id + 1 : grid_id;
    // The index counts from 0, and one past the last tile damages nothing. This comes before the
    // alpha copy, so damage to tile 0 reaches the alpha item too.
    if (extras.damaged_tile && *extras.damaged_tile < tiles) {
        // Its first unit claims more bytes than the tile has.
        auto& data = coded[*extras.damaged_tile];
        // Turns the length before the first unit into 0x7F7F7F7F. The data keeps its size, so the
        // item offsets stay right and only the decoder meets the damage.
        for (std::size_t at = 0; at < std::min<std::size_t>(data.size(), 4); ++at)
            data[at] = std::byte{0x7F};
    }
    // Version 0, flags 0, then the counts less one, so 1 to 256 rows or columns fit. Flags 0 mean
    // 16-bit sizes: 4 columns, 3 rows and 350x250 give 00 00 02 03 01 5E 00 FA.
    std::vector<std::byte> grid_data = {std::byte{0}, std::byte{0},
                                        static_cast<std::byte>(rows - 1),
                                        static_cast<std::byte>(columns - 1)};
    put_u16(grid_data, width);
    put_u16(grid_data, height);
    // The grid's data must come right after the tiles', and alpha's after that, because item `id`
    // is looked up as coded[id - 1].
    coded.push_back(grid_data);
    if (extras.alpha) coded.push_back(coded[0]);

    std::vector<std::byte> infe_boxes;
    for (std::uint32_t id = 1; id <= last_id; ++id) {
        std::vector<std::byte> infe;
        put_u16(infe, id);
        // Protection index 0 marks the item as not protected; the single zero after the type is an
        // empty name.
        put_u16(infe, 0);
        put_text(infe, id == grid_id ? "grid" : "hvc1");
        infe.push_back(std::byte{0});
        // Version 2 carries a four-letter item type. Flag 1 hides the item, so the tiles and alpha
        // are not offered as pictures of their own while the grid is.
        put_bytes(infe_boxes, iso_box("infe", infe, id == grid_id ? 0x02000000 : 0x02000001));
    }
    std::vector<std::byte> iinf;
    put_u16(iinf, last_id);
    put_bytes(iinf, infe_boxes);
    // From the grid to its tiles. The order of the ids places the tiles, left to right and then
    // top to bottom.
    std::vector<std::byte> dimg;
    put_u16(dimg, grid_id);
    put_u16(dimg, tiles);
    for (std::uint32_t id = 1; id <= tiles; ++id)
        put_u16(dimg, id);
    // From the alpha item to the grid. Without alpha, last_id is the grid itself, and this
    // reference is left out of iref below.
    std::vector<std::byte> auxl;
    put_u16(auxl, last_id);
    put_u16(auxl, 1);
    put_u16(auxl, grid_id);
    // Properties: one hvcC a tile, then the tiles' ispe, then the grid's, then the extra one
    // (the grid's own, or the alpha item's kind).
    std::vector<std::byte> ipco;
    // Properties are numbered from 1 in the order they are added, and ipma below relies on it: for
    // 6 tiles, hvcC is 1 to 6, the tiles' size 7, the grid's size 8 and the first extra 9.
    for (const auto& config : configs)
        put_bytes(ipco, config);
    std::vector<std::byte> ispe;
    put_u32(ispe, tile);
    put_u32(ispe, tile);
    put_bytes(ipco, iso_box("ispe", ispe, 0));
    ispe.clear();
    put_u32(ispe, width);
    put_u32(ispe, height);
    put_bytes(ipco, iso_box("ispe", ispe, 0));
    // Already a whole box with its header, so it goes in unwrapped.
    if (!extras.grid_property.empty()) put_bytes(ipco, extras.grid_property);
    if (extras.alpha) {
        std::vector<std::byte> kind;
        put_text(kind, "urn:mpeg:hevc:2015:auxid:1");
        kind.push_back(std::byte{0});
        put_bytes(ipco, iso_box("auxC", kind, 0));
    }
    std::vector<std::byte> ipma;
    // Version 0 with flags 0 means 16-bit item ids and one byte per link: the top bit says
    // essential, the low seven give the property number. The grid's size is number tiles + 2, so
    // at most 125 tiles fit, fewer with extras.
    put_u32(ipma, last_id);
    for (std::uint32_t id = 1; id <= tiles; ++id) {
        put_u16(ipma, id);
        ipma.push_back(std::byte{2});
        // Item 3 of 6 tiles becomes 00 03 02 83 07: two links, its own hvcC marked essential and
        // the shared tile size.
        ipma.push_back(static_cast<std::byte>(0x80 | id));
        ipma.push_back(static_cast<std::byte>(tiles + 1));
    }
    put_u16(ipma, grid_id);
    const bool grid_extra = !extras.grid_property.empty();
    // The count must match the links pushed after it, or a reader loses its place in the box.
    ipma.push_back(std::byte{grid_extra ? std::uint8_t{2} : std::uint8_t{1}});
    ipma.push_back(static_cast<std::byte>(tiles + 2));
    // Essential, so a reader that cannot apply the property may not simply pass over it.
    if (grid_extra) ipma.push_back(static_cast<std::byte>(0x80 | (tiles + 3)));
    if (extras.alpha) {
        put_u16(ipma, last_id);
        ipma.push_back(std::byte{3});
        // Property 1, essential: the first tile's hvcC, to go with the copy of that tile's data.
        ipma.push_back(static_cast<std::byte>(0x81));
        ipma.push_back(static_cast<std::byte>(tiles + 2));  // the grid's size, as alpha needs
        // auxC is added after the grid's own property, so its number moves from tiles + 3 to tiles
        // + 4 when there is one.
        ipma.push_back(static_cast<std::byte>(0x80 | (tiles + (grid_extra ? 4 : 3))));
    }
    std::vector<std::byte> iprp = iso_box("ipco", ipco);
    put_bytes(iprp, iso_box("ipma", ipma, 0));

    std::vector<std::byte> hdlr(4);
    put_text(hdlr, "pict");
    // Twelve reserved zero bytes and one more for an empty name.
    hdlr.resize(hdlr.size() + 13);
    std::vector<std::byte> pitm;
    // Makes the grid the primary item, the picture that a reader opens by default.
    put_u16(pitm, grid_id);
    std::vector<std::byte> ftyp;
    put_text(ftyp, "heic");
    put_u32(ftyp, 0);
    put_text(ftyp, "mif1heic");

    // Item offsets count from the start of the file, so they depend on the length of the meta box
    // that holds them. Hence a function of where the data starts, called once to measure and once
    // for real.
    const auto meta = [&](std::uint32_t mdat_start) {
        // 0x44 gives offsets and lengths four bytes each; the next byte leaves out the base
        // offset.
        std::vector<std::byte> iloc = {std::byte{0x44}, std::byte{0}};
        put_u16(iloc, last_id);
        std::uint32_t offset = mdat_start;
        for (std::uint32_t id = 1; id <= last_id; ++id) {
            put_u16(iloc, id);
            // Data reference 0 means this same file; the 1 after it is the number of extents.
            put_u16(iloc, 0);
            put_u16(iloc, 1);
            put_u32(iloc, offset);
            put_u32(iloc, static_cast<std::uint32_t>(coded[id - 1].size()));
            // Steps through `coded` in the order mdat is filled below: with data from 1000 and
            // sizes of 300 and 200, the items start at 1000 and 1300.
            offset += static_cast<std::uint32_t>(coded[id - 1].size());
        }
        std::vector<std::byte> inner = iso_box("hdlr", hdlr, 0);
        put_bytes(inner, iso_box("pitm", pitm, 0));
        put_bytes(inner, iso_box("iloc", iloc, 0));
        put_bytes(inner, iso_box("iinf", iinf, 0));
        std::vector<std::byte> references = iso_box("dimg", dimg);
        if (extras.alpha) put_bytes(references, iso_box("auxl", auxl));
        put_bytes(inner, iso_box("iref", references, 0));
        put_bytes(inner, iso_box("iprp", iprp));
        return iso_box("meta", inner, 0);
    };
    std::vector<std::byte> mdat;
    for (const auto& data : coded)
        put_bytes(mdat, data);
    std::vector<std::byte> out = iso_box("ftyp", ftyp);
    // The trial meta box is as long as the final one, as an offset takes four bytes whatever its
    // value. The 8 is mdat's own header.
    const auto mdat_start = static_cast<std::uint32_t>(out.size() + meta(0).size() + 8);
    put_bytes(out, meta(mdat_start));
    put_bytes(out, iso_box("mdat", mdat));
    return out;
}

std::vector<std::byte> encode_jxl(const JxlFixture& fixture) {
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    JxlEncoderUseContainer(encoder, fixture.container ? JXL_TRUE : JXL_FALSE);

    JxlBasicInfo info;
    // Fills in the defaults, so it must come before the fields set below.
    JxlEncoderInitBasicInfo(&info);
    info.xsize = fixture.width;
    info.ysize = fixture.height;
    info.bits_per_sample = 8;
    // Lossless coding needs the original profile kept; lossy coding may use libjxl's own colour
    // space.
    info.uses_original_profile = fixture.lossy ? JXL_FALSE : JXL_TRUE;
    info.num_color_channels = fixture.gray ? 1 : 3;
    // Gray pictures have no alpha, and alpha_bits has to agree with the number of extra channels.
    info.num_extra_channels = fixture.gray ? 0 : 1;
    info.alpha_bits = fixture.gray ? 0 : 8;
    // Goes into the header alone; the pixels are added as drawn, not turned.
    info.orientation = static_cast<JxlOrientation>(fixture.orientation);
    if (fixture.second_frame) {
        info.have_animation = JXL_TRUE;
        // Ten ticks a second, so the duration of 1 set below shows a frame for a tenth of a
        // second.
        info.animation.tps_numerator = 10;
        info.animation.tps_denominator = 1;
    }
    if (JxlEncoderSetBasicInfo(encoder, &info) != JXL_ENC_SUCCESS)
        throw std::runtime_error("JxlEncoderSetBasicInfo failed");
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, fixture.gray ? JXL_TRUE : JXL_FALSE);
    if (fixture.icc.empty())
        JxlEncoderSetColorEncoding(encoder, &colour);
    else if (JxlEncoderSetICCProfile(encoder,
                                     reinterpret_cast<const std::uint8_t*>(fixture.icc.data()),
                                     fixture.icc.size()) != JXL_ENC_SUCCESS)
        throw std::runtime_error("JxlEncoderSetICCProfile failed");

    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    JxlEncoderSetFrameLossless(settings, fixture.lossy ? JXL_FALSE : JXL_TRUE);
    // The header belongs to the settings, which both frames share, so it is set once before the
    // first is added.
    if (fixture.second_frame) {
        JxlFrameHeader header;
        JxlEncoderInitFrameHeader(&header);
        header.duration = 1;
        JxlEncoderSetFrameHeader(settings, &header);
    }

    const auto add_frame = [&](const std::vector<std::uint8_t>& rgba) {
        std::vector<std::uint8_t> samples;
        // Gray keeps the first of each four bytes, the red value; green, blue and alpha are
        // dropped.
        if (fixture.gray) {
            for (std::size_t i = 0; i < rgba.size(); i += 4)
                samples.push_back(rgba[i]);
        } else {
            samples = rgba;
        }
        // Alignment 0 means rows without padding, which is how the samples are packed.
        const JxlPixelFormat format{fixture.gray ? 1u : 4u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        if (JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size()) !=
            JXL_ENC_SUCCESS)
            throw std::runtime_error("JxlEncoderAddImageFrame failed");
    };
    add_frame(quadrant_pixels(fixture.width, fixture.height, fixture.colours));
    if (fixture.second_frame) {
        const Rgba c = *fixture.second_frame;
        add_frame(quadrant_pixels(fixture.width, fixture.height, {c, c, c, c}));
    }
    // Tells the encoder that no frame follows. It has to come after the last add_frame and before
    // the output loop, which could not finish otherwise.
    JxlEncoderCloseInput(encoder);

    std::vector<std::byte> out(4096);
    std::size_t used = 0;
    for (;;) {
        // Worked out anew each round, because the resize below may move the buffer.
        auto* next = reinterpret_cast<std::uint8_t*>(out.data() + used);
        std::size_t avail = out.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &avail);
        // `avail` comes back as the room left, so this counts the bytes written over all rounds.
        // If 4096 are full, the buffer grows to 8192 and writing goes on at 4096.
        used = out.size() - avail;
        if (status == JXL_ENC_SUCCESS) break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT) throw std::runtime_error("JXL encoding failed");
        out.resize(out.size() * 2);
    }
    out.resize(used);
    JxlEncoderDestroy(encoder);
    return out;
}

std::vector<std::byte> encode_animated_gif(std::uint32_t width, std::uint32_t height, Rgba first,
                                           Rgba second) {
    std::vector<std::byte> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_append, &error);
    // Graphic control extensions belong to GIF89a. The version has to be chosen before the screen
    // descriptor, which writes the file's header.
    EGifSetGifVersion(gif, true);
    // Index 0 is the first frame's colour and 1 the second's; the two black entries are not drawn
    // with. Alpha is dropped.
    const GifColorType colours[4] = {
        {first[0], first[1], first[2]}, {second[0], second[1], second[2]}, {0, 0, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 2, 0, map);
    std::vector<GifPixelType> line(width);
    for (GifPixelType index : {GifPixelType{0}, GifPixelType{1}}) {
        // Keep each frame on screen for a tenth of a second.
        const GifByteType control[4] = {0x04, 10, 0, 0};
        // The extension applies to the image that follows it, so it is written before each image
        // descriptor. The delay is in hundredths of a second, low byte first.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false,
                         nullptr);
        std::fill(line.begin(), line.end(), index);
        for (std::uint32_t y = 0; y < height; ++y)
            EGifPutLine(gif, line.data(), static_cast<int>(width));
    }
    // Closing still writes the end of the file through gif_append, so `out` is complete only after
    // it.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<std::byte> encode_png(std::uint32_t width, std::uint32_t height,
                                  const std::vector<std::uint8_t>& rgba) {
    std::vector<std::byte> out;
    // Four channels in rows of width * 4 bytes, so `rgba` must hold width * height * 4 bytes.
    stbi_write_png_to_func(stb_append, &out, static_cast<int>(width), static_cast<int>(height), 4,
                           rgba.data(), static_cast<int>(width * 4));
    return out;
}

std::vector<std::byte> encode_jpeg(std::uint32_t width, std::uint32_t height,
                                   const std::vector<std::uint8_t>& rgba) {
    std::vector<std::byte> out;
    // stb ignores the alpha byte for JPEG. The coding is lossy, so decoded colours are close to
    // the given ones, not equal.
    stbi_write_jpg_to_func(stb_append, &out, static_cast<int>(width), static_cast<int>(height), 4,
                           rgba.data(), 95);
    return out;
}

std::vector<std::byte> build_ico(const std::vector<IconEntry>& entries) {
    std::vector<std::byte> out;
    put_le16(out, 0);
    put_le16(out, 1);
    put_le16(out, static_cast<std::uint32_t>(entries.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry: with two entries of 100
    // and 50 bytes, at 38 and 138.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const auto& entry : entries) {
        // The sizes are written as given and not compared with the entry's data; in an icon
        // directory 0 stands for 256.
        out.push_back(std::byte{entry.directory_width});
        out.push_back(std::byte{entry.directory_height});
        out.push_back(std::byte{0});  // colour count
        out.push_back(std::byte{0});  // reserved
        put_le16(out, 1);             // planes
        put_le16(out, entry.bit_count);
        put_le32(out, static_cast<std::uint32_t>(entry.data.size()));
        put_le32(out, offset);
        offset += static_cast<std::uint32_t>(entry.data.size());
    }
    // Must keep the directory's order, from which the offsets were added up.
    for (const auto& entry : entries)
        append(out, entry.data.data(), entry.data.size());
    return out;
}

std::vector<std::byte> build_icon_dib(std::uint32_t width, std::uint32_t height,
                                      std::uint16_t bit_count,
                                      const std::vector<std::uint8_t>& rgba,
                                      const std::vector<Rgba>& palette,
                                      const std::vector<bool>& transparent) {
    std::vector<std::byte> out;
    put_le32(out, 40);
    put_le32(out, width);
    // An icon's bitmap gives twice its height, for the colour rows and the mask rows under one
    // header: 32 rows are written as 64.
    put_le32(out, height * 2);
    put_le16(out, 1);
    put_le16(out, bit_count);
    put_le32(out, 0);  // BI_RGB
    put_le32(out, 0);
    put_le32(out, 0);
    put_le32(out, 0);
    put_le32(out, bit_count <= 8 ? static_cast<std::uint32_t>(palette.size()) : 0);
    put_le32(out, 0);
    if (bit_count <= 8) {
        // Palette entries are blue, green, red and a zero byte.
        for (const Rgba& c : palette) {
            out.push_back(std::byte{c[2]});
            out.push_back(std::byte{c[1]});
            out.push_back(std::byte{c[0]});
            out.push_back(std::byte{0});
        }
    }

    // Compares red, green and blue but not alpha; of equal entries the first wins. A colour not in
    // the palette throws rather than being drawn wrongly.
    const auto index_of = [&](const std::uint8_t* px) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (palette[i][0] == px[0] && palette[i][1] == px[1] && palette[i][2] == px[2])
                return static_cast<unsigned>(i);
        throw std::runtime_error("colour missing from the palette");
    };
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 = 12
    // bytes.
    const std::size_t stride = (std::size_t{width} * bit_count + 31) / 32 * 4;
    for (std::uint32_t row = 0; row < height; ++row) {
        // Bitmap rows run from the bottom up, so the first one written is the picture's last.
        const std::uint32_t y = height - 1 - row;
        std::vector<std::uint8_t> line(stride, 0);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* px = &rgba[(std::size_t{y} * width + x) * 4];
            if (bit_count == 32) {
                const std::uint8_t bgra[4] = {px[2], px[1], px[0], px[3]};
                std::memcpy(&line[x * 4], bgra, 4);
            } else if (bit_count == 24) {
                const std::uint8_t bgr[3] = {px[2], px[1], px[0]};
                std::memcpy(&line[x * 3], bgr, 3);
            } else {
                const std::size_t bit = std::size_t{x} * bit_count;
                // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0 in the same byte. OR-ing needs the line zeroed first, and an
                // index must fit in bit_count bits.
                line[bit / 8] |=
                    static_cast<std::uint8_t>(index_of(px) << (8 - bit_count - bit % 8));
            }
        }
        append(out, line.data(), line.size());
    }
    // The mask has one bit a pixel with the same padding, so 33 pixels take 8 bytes. It is written
    // at each bit depth, 32 included.
    const std::size_t mask_stride = (std::size_t{width} + 31) / 32 * 4;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t y = height - 1 - row;
        std::vector<std::uint8_t> line(mask_stride, 0);
        // A set bit means transparent, with the leftmost pixel in the top bit: pixel 10 sets 0x20
        // in byte 1.
        for (std::uint32_t x = 0; x < width; ++x)
            if (transparent[std::size_t{y} * width + x])
                line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        append(out, line.data(), line.size());
    }
    return out;
}

}  // namespace vantrell::test

// x265 keeps a few small blocks for the life of the process once an encoder has run; the
// leak checker of sanitizer builds would otherwise blame every test that makes a HEIC.
extern "C" const char* __lsan_default_suppressions() {
    // The leak checker calls this function by its fixed name and reads one rule a line. Leaks with
    // no frame matching libx265.so are still reported.
    return "leak:libx265.so\n";
}
