/*
 * Finds the primaries and transfer code points of a picture by walking from the container down to
 * single bits of the coded stream. stream_code_points loads the metadata box into memory, works
 * out which item's codec configuration to trust, then hands bytes to the HEVC or the AV1 parser.
 * Boxes and spans are views into that one buffer, so it has to outlive them. Two cursors do the
 * reading, Fields for whole bytes and Bits for bit fields, and both remember a failure, so a
 * parser can run on and test once at its end. The parsers keep almost nothing they read, but must
 * step over each field at its exact width, since one wrong bit shifts everything after it.
 */
#include "convert/codecs/stream_colour.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vantrell {

namespace {

using Span = std::span<const std::byte>;

// The metadata box holds item tables and small properties; one larger than this is not
// followed.
constexpr std::uint64_t max_meta_bytes = std::uint64_t{4} << 20;
// A sequence header is a few dozen bytes at the start of a picture's data.
constexpr std::uint64_t max_stream_head = 4096;

// Packs a four-character box name the way big_endian reads it from a file, so the two compare as
// plain numbers: "meta" becomes 0x6D657461. The array reference of five admits only literals of
// four characters plus the terminator.
constexpr std::uint32_t fourcc(const char (&name)[5]) {
    return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(name[3])};
}

// An empty span gives 0, which the item location table relies on for fields of width 0. From more
// than eight bytes only the last eight survive, so longer reads serve only to move past data.
std::uint64_t big_endian(Span bytes) {
    std::uint64_t value = 0;
    for (std::byte b : bytes)
        value = value << 8 | std::to_integer<std::uint64_t>(b);
    return value;
}

// Reads fields one after another; a read past the end marks the reader failed and gives 0.
class Fields {
  public:
    explicit Fields(Span bytes) : bytes_(bytes) {}
    std::uint64_t take(std::size_t count) {
        // Comparing against what is left, rather than adding count to at_, keeps a huge count from
        // wrapping round. A failure also moves the cursor to the end, so later reads of one byte
        // or more fail too and loops over counts taken from the file stop early.
        if (count > bytes_.size() - std::min(at_, bytes_.size())) {
            failed_ = true;
            at_ = bytes_.size();
            return 0;
        }
        const std::uint64_t value = big_endian(bytes_.subspan(at_, count));
        at_ += count;
        return value;
    }
    // Returns a view, not a copy. An empty result can be a true zero-length field or a failure;
    // failed() tells them apart.
    Span bytes(std::size_t count) {
        const Span left = rest();
        if (count > left.size()) {
            failed_ = true;
            at_ = bytes_.size();
            return {};
        }
        at_ += count;
        return left.first(count);
    }
    Span rest() const { return bytes_.subspan(std::min(at_, bytes_.size())); }
    bool failed() const { return failed_; }

  private:
    Span bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

struct Box {
    std::uint32_t type = 0;
    Span body;
};

// The boxes one after another in `bytes`.
std::vector<Box> boxes_in(Span bytes) {
    std::vector<Box> boxes;
    while (bytes.size() >= 8) {
        std::uint64_t size = big_endian(bytes.first(4));
        const auto type = static_cast<std::uint32_t>(big_endian(bytes.subspan(4, 4)));
        std::size_t header = 8;
        // The 32-bit size has two special values: 1 means that a 64-bit size follows the type, and
        // 0 means that the box runs to the end of its container.
        if (size == 1) {
            if (bytes.size() < 16) break;
            size = big_endian(bytes.subspan(8, 8));
            header = 16;
        } else if (size == 0) {
            size = bytes.size();
        }
        // The size counts the header too, so a box of size 20 with an 8-byte header has a 12-byte
        // body. Refusing sizes below the header keeps the subtraction from wrapping and makes each
        // round advance.
        if (size < header || size > bytes.size()) break;
        boxes.push_back({type, bytes.subspan(header, static_cast<std::size_t>(size) - header)});
        bytes = bytes.subspan(static_cast<std::size_t>(size));
    }
    return boxes;
}

// The pointer leads into the vector passed in, so that vector must stay alive and unchanged while
// the pointer is used. With duplicates the first box wins.
const Box* find_box(const std::vector<Box>& boxes, std::uint32_t type) {
    const auto found = std::ranges::find(boxes, type, &Box::type);
    return found == boxes.end() ? nullptr : &*found;
}

// Bits, most significant first; HEVC's are read after its emulation prevention bytes are gone.
class Bits {
  public:
    explicit Bits(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t take(unsigned count) {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t byte = position_ / 8;
            if (byte >= bytes_.size()) {
                failed_ = true;
                return 0;
            }
            value = value << 1 | ((bytes_[byte] >> (7 - position_ % 8)) & 1u);
            ++position_;
        }
        return value;
    }
    // Landing exactly on the end is still good; only going beyond it fails.
    void skip(std::size_t count) {
        position_ += count;
        if (position_ > bytes_.size() * 8) failed_ = true;
    }
    // Exp-Golomb, unsigned.
    std::uint32_t golomb() {
        // Counts the zeros before the first 1, then reads that many bits more: 00101 has two
        // zeros, so the value is 4 - 1 + 1 = 4. With at most 31 zeros the result fits 32 bits.
        // Signed codes have the same length, so this also steps over them where the value does not
        // matter.
        unsigned zeros = 0;
        while (!failed_ && take(1) == 0)
            if (++zeros > 31) failed_ = true;
        if (failed_) return 0;
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + take(zeros));
    }
    // Sets only the flag and leaves the position alone, so later reads may still return real bits.
    // Whoever uses the values has to ask failed() first.
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// The one place where a parser's result is judged. The parsers read both numbers even when the
// stream does not describe its colours, and those bits are then something else; `present` being
// false discards them.
std::optional<CodePoints> code_points_if(bool present, std::uint32_t primaries,
                                         std::uint32_t transfer, bool failed) {
    if (failed || !present) return std::nullopt;
    return CodePoints{static_cast<std::uint16_t>(primaries), static_cast<std::uint16_t>(transfer)};
}

// --- HEVC ---------------------------------------------------------------------------------

void skip_profile_tier_level(Bits& bits, unsigned sub_layers) {
    bits.skip(96);  // the general profile, its flags and level
    std::array<bool, 8> profile{}, level{};
    for (unsigned i = 0; i < sub_layers; ++i) {
        profile[i] = bits.take(1) != 0;
        level[i] = bits.take(1) != 0;
    }
    // The pairs of flags are padded to eight whenever there is at least one sub-layer: two
    // sub-layers give 4 flag bits and 12 bits of padding. With none, neither flags nor padding
    // exist.
    if (sub_layers > 0) bits.skip(2 * (8 - sub_layers));
    for (unsigned i = 0; i < sub_layers; ++i)
        bits.skip((profile[i] ? 88 : 0) + (level[i] ? 8 : 0));
}

void skip_scaling_lists(Bits& bits) {
    for (unsigned size = 0; size < 4; ++size) {
        // The largest size has lists only for matrices 0 and 3, hence the step of 3 there.
        for (unsigned matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
            // A clear bit means the list is copied from another one, and a single code naming it
            // follows in place of the coefficients.
            if (bits.take(1) == 0) {
                bits.golomb();
                continue;
            }
            // Gives 16 coefficients for the smallest size and 64 for the others. The two larger
            // sizes carry one extra value ahead of them.
            const unsigned coefficients = std::min(64u, 1u << (4 + (size << 1)));
            if (size > 1) bits.golomb();
            for (unsigned i = 0; i < coefficients && !bits.failed(); ++i)
                bits.golomb();
        }
    }
}

// The short-term reference picture sets, each of which may be predicted from the one before.
void skip_reference_sets(Bits& bits, std::uint32_t count) {
    if (count > 64) {  // the standard's limit
        bits.fail();
        return;
    }
    // The picture count of each set must be kept although the sets are skipped, because a
    // predicted set has one entry more than the set before it has pictures.
    std::vector<std::uint32_t> pictures(count, 0);
    for (std::uint32_t set = 0; set < count && !bits.failed(); ++set) {
        if (set != 0 && bits.take(1) != 0) {
            bits.take(1);
            bits.golomb();
            std::uint32_t used = 0;
            // The inclusive bound is that extra entry. A second bit exists only when the first is
            // 0, and the short-circuit reads it only then; an entry counts as a picture when
            // either bit is set. After a set of 3 pictures, 4 entries are read.
            for (std::uint32_t j = 0; j <= pictures[set - 1] && !bits.failed(); ++j) {
                const bool current = bits.take(1) != 0;
                if (current || bits.take(1) != 0) ++used;
            }
            pictures[set] = used;
        } else {
            // Sets coded in full list their pictures before and after the current one. The limit
            // of 16 each bounds the loop below and keeps the sum from overflowing.
            const std::uint32_t negative = bits.golomb(), positive = bits.golomb();
            if (negative > 16 || positive > 16) {
                bits.fail();
                return;
            }
            for (std::uint32_t i = 0; i < negative + positive; ++i) {
                bits.golomb();
                bits.take(1);
            }
            pictures[set] = negative + positive;
        }
    }
}

std::optional<CodePoints> sps_code_points(Span nal) {
    // Without the two-byte header, and without the emulation prevention bytes (00 00 03).
    std::vector<std::uint8_t> payload;
    unsigned zeros = 0;
    for (std::size_t i = 2; i < nal.size(); ++i) {
        const auto b = std::to_integer<std::uint8_t>(nal[i]);
        // The count restarts after a dropped byte, so 00 00 03 00 00 03 loses both of its 03
        // bytes. This has to happen before any bit is read, as the field positions are those of
        // the stripped payload.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        payload.push_back(b);
    }
    Bits bits(std::move(payload));
    bits.skip(4);
    const unsigned sub_layers = bits.take(3);
    bits.skip(1);
    skip_profile_tier_level(bits, sub_layers);
    bits.golomb();
    // Only chroma format 3 is followed by an extra flag.
    if (bits.golomb() == 3) bits.skip(1);
    bits.golomb();
    bits.golomb();
    if (bits.take(1) != 0)
        for (int i = 0; i < 4; ++i)
            bits.golomb();
    bits.golomb();
    bits.golomb();
    // Kept for later: it is the width of each long-term picture number, which the stream does not
    // repeat there.
    const std::uint32_t order_bits = bits.golomb() + 4;
    // When the flag is set there are three values for each sub-layer, otherwise one group stands
    // for all. With sub_layers at 2 that is nine values or three.
    for (unsigned i = bits.take(1) != 0 ? 0 : sub_layers; i <= sub_layers; ++i)
        for (int j = 0; j < 3; ++j)
            bits.golomb();
    for (int i = 0; i < 6; ++i)
        bits.golomb();
    // The second flag is read only when the first is set, and the lists follow only when both are.
    if (bits.take(1) != 0 && bits.take(1) != 0) skip_scaling_lists(bits);
    bits.skip(2);
    if (bits.take(1) != 0) {
        bits.skip(8);
        bits.golomb();
        bits.golomb();
        bits.skip(1);
    }
    skip_reference_sets(bits, bits.golomb());
    if (bits.take(1) != 0) {
        const std::uint32_t long_term = bits.golomb();
        if (long_term > 32 || order_bits > 16) return std::nullopt;
        // Each entry is a picture number of order_bits bits and one flag: 3 entries at 8 bits make
        // 27 bits.
        bits.skip(std::size_t{long_term} * (order_bits + 1));
    }
    bits.skip(2);
    if (bits.take(1) == 0 || bits.failed()) return std::nullopt;  // no VUI
    // An aspect ratio code of 255 means that the ratio is written out in the next 32 bits.
    if (bits.take(1) != 0 && bits.take(8) == 255) bits.skip(32);
    if (bits.take(1) != 0) bits.skip(1);
    if (bits.take(1) == 0) return std::nullopt;  // no video signal type
    bits.skip(4);
    const bool described = bits.take(1) != 0;
    const std::uint32_t primaries = bits.take(8), transfer = bits.take(8);
    return code_points_if(described, primaries, transfer, bits.failed());
}

// Skips the fixed 22-byte start of the configuration, then goes through its arrays of
// length-prefixed units. Type 33 is the sequence parameter set; the first one decides, even when
// it states no colours.
std::optional<CodePoints> hvcc_code_points(Span body) {
    Fields fields(body);
    fields.take(22);
    const auto arrays = fields.take(1);
    for (std::uint64_t a = 0; a < arrays && !fields.failed(); ++a) {
        const auto type = fields.take(1) & 0x3F;
        const auto units = fields.take(2);
        for (std::uint64_t u = 0; u < units && !fields.failed(); ++u) {
            const Span unit = fields.bytes(static_cast<std::size_t>(fields.take(2)));
            if (type == 33 && !fields.failed()) return sps_code_points(unit);
        }
    }
    return std::nullopt;
}

// --- AV1 ----------------------------------------------------------------------------------

std::optional<CodePoints> sequence_header_code_points(Span obu) {
    std::vector<std::uint8_t> bytes;
    for (std::byte b : obu)
        bytes.push_back(std::to_integer<std::uint8_t>(b));
    Bits bits(std::move(bytes));
    const std::uint32_t profile = bits.take(3);
    bits.skip(1);
    const bool reduced = bits.take(1) != 0;
    bool frame_ids = false;
    // A reduced header, meant for still pictures, leaves out timing, operating points and most
    // tool flags, so the later `!reduced` tests must match the fields absent here.
    if (reduced) {
        bits.skip(5);
    } else {
        bool decoder_model = false;
        std::uint32_t delay_bits = 0;
        if (bits.take(1) != 0) {  // timing info, and a decoder model only with it
            bits.skip(64);
            if (bits.take(1) != 0) bits.golomb();  // uvlc() takes as many bits
            if (bits.take(1) != 0) {
                decoder_model = true;
                // The width of the two delay fields that each operating point may carry further
                // down, which is why it outlives this block.
                delay_bits = bits.take(5) + 1;
                bits.skip(32 + 5 + 5);
            }
        }
        const bool display_delay = bits.take(1) != 0;
        const std::uint32_t points = bits.take(5) + 1;
        for (std::uint32_t i = 0; i < points && !bits.failed(); ++i) {
            bits.skip(12);
            // The extra tier bit exists only for levels above 7.
            if (bits.take(5) > 7) bits.skip(1);
            if (decoder_model && bits.take(1) != 0) bits.skip(2 * delay_bits + 1);
            if (display_delay && bits.take(1) != 0) bits.skip(4);
        }
    }
    // The sizes are preceded by their own widths, stored less one: two fields of 11 mean 12 + 12 =
    // 24 bits to skip.
    const std::uint32_t width_bits = bits.take(4) + 1, height_bits = bits.take(4) + 1;
    bits.skip(width_bits + height_bits);
    if (!reduced) frame_ids = bits.take(1) != 0;
    if (frame_ids) bits.skip(7);
    bits.skip(3);
    if (!reduced) {
        bits.skip(4);
        const bool order_hint = bits.take(1) != 0;
        if (order_hint) bits.skip(2);
        const bool choose_tools = bits.take(1) != 0;
        // The value 2 stands for a choice left to each frame and is not in the stream. Any value
        // above 0 brings one more flag, and a second one if that flag is clear.
        const std::uint32_t force_tools = choose_tools ? 2 : bits.take(1);
        if (force_tools > 0 && bits.take(1) == 0) bits.skip(1);
        if (order_hint) bits.skip(3);
    }
    bits.skip(3);
    const bool high_depth = bits.take(1) != 0;
    if (profile == 2 && high_depth) bits.skip(1);
    if (profile != 1) bits.skip(1);  // monochrome
    const bool described = bits.take(1) != 0;
    const std::uint32_t primaries = bits.take(8), transfer = bits.take(8);
    return code_points_if(described, primaries, transfer, bits.failed());
}

// Seven bits per byte, lowest group first, with the top bit set while more follow: AC 02 gives 44
// + (2 << 7) = 300. A number still unfinished after eight bytes is refused.
std::optional<std::uint64_t> leb128(Fields& fields) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const auto b = fields.take(1);
        if (fields.failed()) return std::nullopt;
        value |= (b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) return value;
    }
    return std::nullopt;
}

// The sequence header among the first OBUs of a stream.
std::optional<CodePoints> obus_code_points(Span obus) {
    while (!obus.empty()) {
        Fields fields(obus);
        const auto header = fields.take(1);
        // Bits 3 to 6 hold the type, so a header byte of 0x0A is type 1, the sequence header, with
        // a size field.
        const auto type = header >> 3 & 0xF;
        if ((header & 0x04) != 0) fields.take(1);
        if ((header & 0x02) == 0) return std::nullopt;  // no size: nothing can follow it
        const auto size = leb128(fields);
        const Span rest = fields.rest();
        if (!size || *size > rest.size()) return std::nullopt;
        if (type == 1)
            return sequence_header_code_points(rest.first(static_cast<std::size_t>(*size)));
        // At least the header and one size byte are gone by now, so the loop ends even on units of
        // size 0.
        obus = rest.subspan(static_cast<std::size_t>(*size));
    }
    return std::nullopt;
}

// --- The file -----------------------------------------------------------------------------

// The body of the file's top-level metadata box.
std::optional<std::vector<std::byte>> read_meta(ByteSource& source) {
    const auto size = source.size();
    if (!size) return std::nullopt;
    std::uint64_t at = 0;
    // Reads only the headers of the boxes it passes and seeks over their bodies, so large picture
    // data ahead of the metadata costs nothing.
    while (at + 8 <= *size) {
        std::array<std::byte, 16> header{};
        if (!source.seek(at)) return std::nullopt;
        const auto got = source.read(header);
        if (!got || *got < 8) return std::nullopt;
        std::uint64_t box = big_endian(std::span(header).first(4));
        std::uint64_t header_size = 8;
        if (box == 1) {
            if (*got < 16) return std::nullopt;
            box = big_endian(std::span(header).subspan(8, 8));
            header_size = 16;
        } else if (box == 0) {
            box = *size - at;
        }
        // A box must cover its header and stay inside the file, which makes `at` grow each round
        // and never pass the file's size.
        if (box < header_size || box > *size - at) return std::nullopt;
        if (big_endian(std::span(header).subspan(4, 4)) == fourcc("meta")) {
            const std::uint64_t body = box - header_size;
            if (body > max_meta_bytes || !source.seek(at + header_size)) return std::nullopt;
            std::vector<std::byte> meta(static_cast<std::size_t>(body));
            const auto read = source.read(meta);
            if (!read || *read != meta.size()) return std::nullopt;
            return meta;
        }
        at += box;
    }
    return std::nullopt;
}

// The first bytes of an item's data: its first extent, in the file or in the meta box.
std::optional<std::vector<std::byte>> item_head(ByteSource& source,
                                                const std::vector<Box>& children,
                                                std::uint64_t item) {
    const Box* iloc = find_box(children, fourcc("iloc"));
    if (iloc == nullptr) return std::nullopt;
    Fields fields(iloc->body);
    const auto version = fields.take(1);
    fields.take(3);
    const auto sizes = fields.take(2);
    // Each width is a 4-bit number of bytes: 0x4400 means 4-byte offsets and lengths and no base.
    // An absent field has width 0, and take(0) reads it as 0 without failing. Version 0 has no
    // index width, so its low bits are ignored.
    const std::size_t offset_size = sizes >> 12 & 0xF, length_size = sizes >> 8 & 0xF,
                      base_size = sizes >> 4 & 0xF, index_size = version > 0 ? sizes & 0xF : 0;
    const auto count = fields.take(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < count && !fields.failed(); ++i) {
        const auto id = fields.take(version < 2 ? 2 : 4);
        const auto method = version > 0 ? fields.take(2) & 0xF : 0;
        fields.take(2);
        const auto base = fields.take(base_size);
        const auto extents = fields.take(2);
        std::uint64_t first_offset = 0, first_length = 0;
        // All extents are read although only the first is kept, since the next item's entry begins
        // after them.
        for (std::uint64_t e = 0; e < extents && !fields.failed(); ++e) {
            fields.take(index_size);
            const auto offset = fields.take(offset_size), length = fields.take(length_size);
            if (e == 0) {
                first_offset = offset;
                first_length = length;
            }
        }
        if (fields.failed() || id != item || extents == 0) continue;
        // A stated length of 0 means an extent without a given end, so the cap alone applies.
        const std::uint64_t length =
            std::min(first_length == 0 ? max_stream_head : first_length, max_stream_head);
        // Method 1 counts offsets from the start of the idat box in memory, method 0 from the
        // start of the file. Any other method is given up.
        if (method == 1) {
            const Box* idat = find_box(children, fourcc("idat"));
            const std::uint64_t start = base + first_offset;
            if (idat == nullptr || start > idat->body.size()) return std::nullopt;
            const Span data = idat->body.subspan(static_cast<std::size_t>(start));
            const auto kept =
                static_cast<std::size_t>(std::min<std::uint64_t>(length, data.size()));
            return std::vector<std::byte>(data.begin(),
                                          data.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        if (method != 0 || !source.seek(base + first_offset)) return std::nullopt;
        std::vector<std::byte> head(static_cast<std::size_t>(length));
        const auto got = source.read(head);
        if (!got) return std::nullopt;
        // A short read is fine here, unlike for the metadata box, because the length may be only
        // the cap; the parser checks what it gets.
        head.resize(*got);
        return head;
    }
    return std::nullopt;
}

}  // namespace

std::optional<CodePoints> stream_code_points(ByteSource& source) {
    const auto meta = read_meta(source);
    if (!meta || meta->size() < 4) return std::nullopt;
    const std::vector<Box> children = boxes_in(Span(*meta).subspan(4));  // a full box
    const Box* pitm = find_box(children, fourcc("pitm"));
    const Box* iprp = find_box(children, fourcc("iprp"));
    if (pitm == nullptr || iprp == nullptr) return std::nullopt;
    Fields primary_fields(pitm->body);
    const auto pitm_version = primary_fields.take(1);
    primary_fields.take(3);
    // The item number is 16 bits in version 0 and 32 bits in later ones.
    const auto primary = primary_fields.take(pitm_version == 0 ? 2 : 4);
    const std::vector<Box> properties_boxes = boxes_in(iprp->body);
    const Box* ipco = find_box(properties_boxes, fourcc("ipco"));
    const Box* ipma = find_box(properties_boxes, fourcc("ipma"));
    if (ipco == nullptr || ipma == nullptr) return std::nullopt;
    const std::vector<Box> properties = boxes_in(ipco->body);

    // The configuration of the primary item; a grid's tiles have it instead, all the same one,
    // so the first item with a configuration stands in for them.
    struct Configured {
        std::uint64_t item;
        const Box* box;
    };
    std::optional<Configured> chosen;
    Fields fields(ipma->body);
    const auto version = fields.take(1);
    const bool wide_index = (fields.take(3) & 1) != 0;
    const auto entries = fields.take(4);
    for (std::uint64_t i = 0; i < entries && !fields.failed(); ++i) {
        const auto item = fields.take(version < 1 ? 2 : 4);
        const auto associations = fields.take(1);
        for (std::uint64_t a = 0; a < associations && !fields.failed(); ++a) {
            // The top bit of an association is a flag of its own and is masked off. What remains
            // counts properties from 1, and 0 means none.
            const auto index = wide_index ? fields.take(2) & 0x7FFF : fields.take(1) & 0x7F;
            if (index == 0 || index > properties.size()) continue;
            const Box& property = properties[static_cast<std::size_t>(index - 1)];
            if (property.type != fourcc("hvcC") && property.type != fourcc("av1C")) continue;
            // The first configuration found is kept until the primary item's own turns up. With
            // tiles 1 to 4 configured and a primary item 5 without one, item 1 stays chosen, and
            // its data is what item_head would read.
            if (item == primary || !chosen) chosen = Configured{item, &property};
        }
    }
    if (!chosen) return std::nullopt;
    if (chosen->box->type == fourcc("hvcC")) return hvcc_code_points(chosen->box->body);
    // The stream units come after four fixed bytes. If they give no colours, the start of the
    // item's own data is tried next; HEVC has no such second source.
    if (chosen->box->body.size() > 4)
        if (const auto points = obus_code_points(chosen->box->body.subspan(4))) return points;
    const auto head = item_head(source, children, chosen->item);
    if (!head) return std::nullopt;
    return obus_code_points(*head);
}

}  // namespace vantrell
