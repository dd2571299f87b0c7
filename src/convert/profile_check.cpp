/*
 * Prices the work an ICC profile asks for per colour and refuses one whose counts, offsets or
 * sizes do not hold. check_profile narrows the bytes to the declared size and hands each distinct
 * tag to tag_cost, which picks a parser by the tag's type signature. Parsers read through Bytes,
 * where a read past the end yields nothing, and a refusal from one of them travels up unchanged as
 * the result. Costs add up inside a pipeline, while across tags the largest counts. Nothing is
 * kept between calls.
 */
#include "convert/profile_check.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vantrell {

namespace {

using Refusal = ProfileRefusal;
using Cost = std::expected<std::uint64_t, Refusal>;

// Takes five characters because a literal carries its closing null. Being constexpr, it can also
// serve in the case labels of tag_cost.
constexpr std::uint32_t signature(const char (&name)[5]) {
    return std::uint32_t{static_cast<unsigned char>(name[0])} << 24 |
           std::uint32_t{static_cast<unsigned char>(name[1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(name[2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(name[3])};
}

// Little CMS's own limits on channels: a table has at most 15 inputs, a stage 16 channels.
constexpr unsigned max_table_inputs = 15;
constexpr unsigned max_channels = 16;

// Bytes of one tag or element, read big-endian with every read checked against the end.
class Bytes {
  public:
    explicit Bytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    // Compares `count` with what remains after `at` instead of adding the two, since offsets come
    // from the profile and a sum could wrap. A count of 0 at the very end is held.
    bool holds(std::uint64_t at, std::uint64_t count) const {
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    std::optional<Bytes> part(std::uint64_t at, std::uint64_t count) const {
        if (!holds(at, count)) return std::nullopt;
        return Bytes(bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(count)));
    }
    // An `at` equal to the size gives an empty part, not a failure; the first read from that part
    // then fails.
    std::optional<Bytes> from(std::uint64_t at) const {
        if (at > bytes_.size()) return std::nullopt;
        return part(at, bytes_.size() - at);
    }
    std::optional<std::uint32_t> u8(std::uint64_t at) const { return read(at, 1); }
    std::optional<std::uint32_t> u16(std::uint64_t at) const { return read(at, 2); }
    std::optional<std::uint32_t> u32(std::uint64_t at) const { return read(at, 4); }

  private:
    // `count` may be 4 at most, the width of the result. Bytes 01 02 read as 1 << 8 | 2 = 258.
    std::optional<std::uint32_t> read(std::uint64_t at, unsigned count) const {
        if (!holds(at, count)) return std::nullopt;
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i)
            value = value << 8 | std::to_integer<std::uint32_t>(bytes_[at + i]);
        return value;
    }

    // A view only: the caller's bytes must outlive this object and every part cut from it.
    std::span<const std::byte> bytes_;
};

std::unexpected<Refusal> refuse(Refusal why) {
    return std::unexpected(why);
}

// Rounds up to a multiple of 4: 22 becomes 25 / 4 * 4 = 24, and 24 stays 24.
constexpr std::uint64_t aligned(std::uint64_t size) {
    return (size + 3) / 4 * 4;
}

// A table's entries, grid points to the power of the inputs times the outputs, or a refusal
// once past the limit (checked at every step, so nothing overflows).
std::expected<std::uint64_t, Refusal> table_entries(std::span<const std::uint32_t> grid,
                                                    unsigned outputs) {
    // Three inputs of 33 points and 3 outputs give 3 * 33 * 33 * 33 = 107811. Before each step the
    // product is at most 2^24 and `points` is below 2^32, so 64 bits hold it.
    std::uint64_t entries = outputs;
    for (std::uint32_t points : grid) {
        // Interpolation needs two neighbouring points. A 0 would also turn the product into 0 and
        // slip under the limit.
        if (points < 2) return refuse(Refusal::Malformed);
        entries *= points;
        if (entries > max_table_entries) return refuse(Refusal::TableTooLarge);
    }
    return entries;
}

// The corners a table's interpolation reads for one colour, per output.
std::uint64_t table_cost(unsigned inputs, unsigned outputs) {
    // Each input doubles the corners, so 3 inputs and 3 outputs cost 3 << 3 = 24. Callers keep
    // inputs to 15 and outputs to 16, which keeps the shift in range.
    return std::uint64_t{outputs} << inputs;
}

// One curve of an 'mAB '/'mBA' tag or a curve tag: its length with the padding after it.
std::expected<std::uint64_t, Refusal> curve_length(const Bytes& curve) {
    const auto type = curve.u32(0);
    if (!type) return refuse(Refusal::Malformed);
    std::uint64_t length = 0;
    if (*type == signature("curv")) {
        const auto count = curve.u32(8);
        if (!count) return refuse(Refusal::Malformed);
        // Twelve bytes of header, then two per entry: 5 entries take 22 bytes, returned as 24 once
        // aligned.
        length = 12 + std::uint64_t{*count} * 2;
        if (*count > 65530) return refuse(Refusal::TableTooLarge);
    } else if (*type == signature("para")) {
        // Parameters taken by each function type, four bytes apiece: type 3 has 5, so its curve is
        // 12 + 20 = 32 bytes long.
        constexpr std::array<unsigned, 5> parameters = {1, 3, 4, 5, 7};
        const auto function = curve.u16(8);
        if (!function || *function >= parameters.size()) return refuse(Refusal::Malformed);
        length = 12 + std::uint64_t{parameters[*function]} * 4;
    } else {
        return refuse(Refusal::Malformed);
    }
    // Only the unpadded length has to fit, so the last curve of a tag may end flush with it. If
    // another curve should follow, curve_run finds its start past the end and refuses.
    if (!curve.holds(0, length)) return refuse(Refusal::TableTooLarge);
    return aligned(length);
}

// `count` curves one after another from `at`, as 'mAB '/'mBA' tags store them.
Cost curve_run(const Bytes& tag, std::uint64_t at, unsigned count) {
    // A curve's start is known only once the one before it has been measured, so the run is walked
    // in order. The cost is one lookup per channel, whatever the lengths.
    for (unsigned i = 0; i < count; ++i) {
        const auto rest = tag.from(at);
        if (!rest) return refuse(Refusal::Malformed);
        const auto length = curve_length(*rest);
        if (!length) return refuse(length.error());
        at += *length;
    }
    return count;
}

// 'mft1' and 'mft2': curves, a matrix, a table and curves, all in the tag.
Cost lut_cost(const Bytes& tag, bool sixteen_bit) {
    const auto inputs = tag.u8(8), outputs = tag.u8(9), points = tag.u8(10);
    if (!inputs || !outputs || !points) return refuse(Refusal::Malformed);
    if (*inputs == 0 || *inputs > max_table_inputs || *outputs == 0 || *outputs > max_channels)
        return refuse(Refusal::Malformed);
    // 'mft1' curves have a fixed 256 entries; 'mft2' states its own counts at 48 and 50, which
    // moves its data on to 52.
    std::uint64_t input_entries = 256, output_entries = 256, header = 48;
    if (sixteen_bit) {
        const auto in = tag.u16(48), out = tag.u16(50);
        if (!in || !out) return refuse(Refusal::Malformed);
        input_entries = *in;
        output_entries = *out;
        header = 52;
    }
    // A single byte gives the grid points for every input, so the grid is that number repeated.
    const std::vector<std::uint32_t> grid(*inputs, *points);
    const auto entries = table_entries(grid, *outputs);
    if (!entries) return refuse(entries.error());
    const std::uint64_t sample = sixteen_bit ? 2 : 1;
    // For 'mft2' with 3 inputs, 3 outputs, 33 points and 256-entry curves: 52 + 2 * (768 + 107811
    // + 768) = 218746 bytes.
    const std::uint64_t needed =
        header + sample * (input_entries * *inputs + *entries + output_entries * *outputs);
    if (!tag.holds(0, needed)) return refuse(Refusal::TableTooLarge);
    // The matrix counts only with three inputs. Three in and three out cost 3 + 9 + 24 + 3 = 39;
    // four in and three out cost 4 + 0 + 48 + 3 = 55.
    return *inputs + (*inputs == 3 ? 9 : 0) + table_cost(*inputs, *outputs) + *outputs;
}

// An 'mAB '/'mBA' table: its grid, its precision, its entries.
Cost ab_table_cost(const Bytes& tag, std::uint64_t at, unsigned inputs, unsigned outputs) {
    const auto table = tag.from(at);
    if (!table || inputs > max_table_inputs) return refuse(Refusal::Malformed);
    std::vector<std::uint32_t> grid;
    // One byte per input from the table's start. At most 15 are read, so the loop stays short of
    // the precision byte at 16.
    for (unsigned i = 0; i < inputs; ++i) {
        const auto points = table->u8(i);
        if (!points) return refuse(Refusal::Malformed);
        grid.push_back(*points);
    }
    const auto precision = table->u8(16);
    if (!precision || (*precision != 1 && *precision != 2)) return refuse(Refusal::Malformed);
    const auto entries = table_entries(grid, outputs);
    if (!entries) return refuse(entries.error());
    if (!table->holds(20, *entries * *precision)) return refuse(Refusal::TableTooLarge);
    return table_cost(inputs, outputs);
}

// 'mAB ' (A curves, table, M curves, matrix, B curves) and 'mBA' (the same the other way).
Cost ab_cost(const Bytes& tag, bool a_to_b) {
    const auto inputs = tag.u8(8), outputs = tag.u8(9);
    if (!inputs || !outputs || *inputs == 0 || *inputs > max_channels || *outputs == 0 ||
        *outputs > max_channels)
        return refuse(Refusal::Malformed);
    std::array<std::uint32_t, 5> offsets{};  // B curves, matrix, M curves, table, A curves
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const auto offset = tag.u32(12 + i * 4);
        if (!offset) return refuse(Refusal::Malformed);
        offsets[i] = *offset;
    }
    // The A curves sit on the device side, which is the input of 'mAB ' and the output of 'mBA'.
    // The matrix and the M curves belong to the B side, so both curve sets there use `b_channels`.
    const unsigned a_channels = a_to_b ? *inputs : *outputs;
    const unsigned b_channels = a_to_b ? *outputs : *inputs;
    // An offset of 0 means the part is absent and costs nothing.
    const auto curves = [&](std::uint32_t at, unsigned channels) {
        return at == 0 ? Cost{0} : curve_run(tag, at, channels);
    };
    // All five parts are worked out before one is looked at; the loop below then returns the first
    // refusal in this order. The matrix is 12 numbers of 4 bytes, hence 48 bytes and a cost of 12.
    const std::array<Cost, 5> parts = {
        curves(offsets[0], b_channels),
        offsets[1] == 0             ? Cost{0}
        : tag.holds(offsets[1], 48) ? Cost{12}
                                    : Cost{refuse(Refusal::Malformed)},
        curves(offsets[2], b_channels),
        offsets[3] == 0 ? Cost{0} : ab_table_cost(tag, offsets[3], *inputs, *outputs),
        curves(offsets[4], a_channels),
    };
    std::uint64_t cost = 0;
    for (const Cost& part : parts) {
        if (!part) return part;
        cost += *part;
    }
    return cost;
}

// Byte ranges of a position table, refused when two share any byte: Little CMS would parse
// and keep a copy for every entry.
std::expected<std::vector<Bytes>, Refusal> positioned_parts(const Bytes& container,
                                                            std::uint64_t table,
                                                            std::uint32_t count) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto offset = container.u32(table + std::uint64_t{i} * 8);
        const auto size = container.u32(table + std::uint64_t{i} * 8 + 4);
        // The minimum of 12 bytes covers the signature and the counts that callers read from the
        // start of a part.
        if (!offset || !size || !container.holds(*offset, *size) || *size < 12)
            return refuse(Refusal::Malformed);
        ranges.emplace_back(*offset, *size);
    }
    // Cut before the sort below, so the parts come back in table order. Each dereference is sound
    // because the loop above checked the range.
    std::vector<Bytes> parts;
    for (const auto& [offset, size] : ranges)
        parts.push_back(*container.part(offset, size));
    // Once sorted by offset, comparing neighbours is enough to find an overlap. Ranges (16, 20)
    // and (36, 12) only touch and pass; (16, 20) and (30, 12) share bytes 30 to 35.
    std::ranges::sort(ranges);
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (std::uint64_t{ranges[i - 1].first} + ranges[i - 1].second > ranges[i].first)
            return refuse(Refusal::SharedData);
    return parts;
}

// A segmented curve ('curf'): each colour is found its segment by a walk through them.
Cost segmented_curve_cost(const Bytes& curve) {
    const auto type = curve.u32(0), count = curve.u16(8);
    if (!type || *type != signature("curf") || !count || *count == 0)
        return refuse(Refusal::Malformed);
    if (*count > max_curve_segments) return refuse(Refusal::TooManySegments);
    // n segments have n - 1 break points of 4 bytes, so 3 segments start at 12 + 8 = 20. The
    // refusal of a zero count above keeps the subtraction from wrapping.
    std::uint64_t at = 12 + (std::uint64_t{*count} - 1) * 4;  // past the break points
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto segment = curve.u32(at);
        if (!segment) return refuse(Refusal::Malformed);
        if (*segment == signature("parf")) {
            constexpr std::array<unsigned, 3> parameters = {4, 5, 5};
            const auto function = curve.u16(at + 8);
            if (!function || *function >= parameters.size()) return refuse(Refusal::Malformed);
            at += 12 + std::uint64_t{parameters[*function]} * 4;
        } else if (*segment == signature("samf")) {
            const auto samples = curve.u32(at + 8);
            if (!samples) return refuse(Refusal::Malformed);
            if (!curve.holds(at + 12, std::uint64_t{*samples} * 4))
                return refuse(Refusal::TableTooLarge);
            at += 12 + std::uint64_t{*samples} * 4;
        } else {
            return refuse(Refusal::Malformed);
        }
        // Catches a formula segment whose parameters run past the end; the sampled kind was
        // checked before its step.
        if (!curve.holds(0, at)) return refuse(Refusal::Malformed);
    }
    // One step for each segment the walk may pass and one for evaluating the curve: 3 segments
    // cost 4.
    return *count + 1;
}

// Prices one pipeline element by its signature. An unknown kind is refused here, whereas tag_cost
// lets an unknown tag type through at no cost.
Cost element_cost(const Bytes& element) {
    const auto type = element.u32(0), inputs = element.u16(8), outputs = element.u16(10);
    if (!type || !inputs || !outputs || *inputs == 0 || *inputs > max_channels || *outputs == 0 ||
        *outputs > max_channels)
        return refuse(Refusal::Malformed);
    if (*type == signature("cvst")) {
        // Each channel goes through a curve of its own, so a curve set cannot change the channel
        // count.
        if (*inputs != *outputs) return refuse(Refusal::Malformed);
        const auto curves = positioned_parts(element, 12, *inputs);
        if (!curves) return refuse(curves.error());
        std::uint64_t cost = 0;
        for (const Bytes& curve : *curves) {
            const auto one = segmented_curve_cost(curve);
            if (!one) return one;
            cost += *one;
        }
        return cost;
    }
    if (*type == signature("matf")) {
        // One coefficient for each input and output pair, plus an offset per output: 3 by 3 gives
        // 9 + 3 = 12 terms in 48 bytes.
        const std::uint64_t terms = std::uint64_t{*inputs} * *outputs + *outputs;
        if (!element.holds(12, terms * 4)) return refuse(Refusal::TableTooLarge);
        return terms;
    }
    if (*type == signature("clut")) {
        if (*inputs > max_table_inputs) return refuse(Refusal::Malformed);
        // The grid field is 16 bytes long whatever the input count. This check is what lets the
        // loop below dereference its reads, and the entries start after the field, at 28.
        if (!element.holds(12, 16)) return refuse(Refusal::Malformed);
        std::vector<std::uint32_t> grid;
        for (unsigned i = 0; i < *inputs; ++i)
            grid.push_back(*element.u8(12 + i));
        const auto entries = table_entries(grid, *outputs);
        if (!entries) return refuse(entries.error());
        if (!element.holds(28, *entries * 4)) return refuse(Refusal::TableTooLarge);
        return table_cost(*inputs, *outputs);
    }
    return refuse(Refusal::Malformed);
}

// 'mpet': a list of elements by position, each a curve set, a matrix or a table.
Cost pipeline_cost(const Bytes& tag) {
    const auto inputs = tag.u16(8), outputs = tag.u16(10), count = tag.u32(12);
    if (!inputs || !outputs || !count || *inputs == 0 || *inputs > max_channels || *outputs == 0 ||
        *outputs > max_channels)
        return refuse(Refusal::Malformed);
    // Tested before the position table is read, so the count bounds the work that positioned_parts
    // does.
    if (*count > max_pipeline_elements) return refuse(Refusal::TooManyElements);
    const auto elements = positioned_parts(tag, 16, *count);
    if (!elements) return refuse(elements.error());
    std::uint64_t cost = 0;
    for (const Bytes& element : *elements) {
        const auto one = element_cost(element);
        if (!one) return one;
        cost += *one;
    }
    // Stricter than the limit check_profile applies to the other types, so it has to be tested
    // here, where the tag is known to be a float pipeline.
    if (cost > max_float_pipeline_cost) return refuse(Refusal::TooCostly);
    return cost;
}

// The cost of one tag by its type; types Little CMS builds no curve or pipeline from cost
// nothing here.
Cost tag_cost(const Bytes& tag) {
    const auto type = tag.u32(0);
    if (!type) return 0;
    switch (*type) {
        case signature("curv"):
        case signature("para"): {
            // The length itself is not needed: the call is made for its refusals, and a lone curve
            // is one lookup.
            const auto length = curve_length(tag);
            if (!length) return refuse(length.error());
            return 1;
        }
        case signature("mft1"):
            return lut_cost(tag, false);
        case signature("mft2"):
            return lut_cost(tag, true);
        case signature("mAB "):
            return ab_cost(tag, true);
        case signature("mBA "):
            return ab_cost(tag, false);
        case signature("mpet"):
            return pipeline_cost(tag);
        default:
            return 0;
    }
}

}  // namespace

std::expected<ProfileCost, ProfileRefusal> check_profile(std::span<const std::byte> icc) {
    const Bytes whole(icc);
    const auto declared = whole.u32(0), magic = whole.u32(36), count = whole.u32(128);
    if (!declared || !magic || !count || *magic != signature("acsp"))
        return refuse(Refusal::Malformed);
    // Bounds the loop below and the linear search through `seen` that it makes for each tag.
    if (*count > max_tag_count) return refuse(Refusal::Malformed);
    // Little CMS reads no further than the header says, nor past the bytes it was given.
    const Bytes profile = *whole.part(0, std::min<std::uint64_t>(*declared, icc.size()));
    // The whole tag table must lie within the declared size, not just within the bytes given; 9
    // tags need 132 + 108 = 240. The unchecked dereferences in the loop rely on this.
    if (!profile.holds(132, std::uint64_t{*count} * 12)) return refuse(Refusal::Malformed);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    std::uint64_t most = 0;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Entries are 12 bytes, with the offset at 4 and the size at 8; the third entry starts at
        // 132 + 24 = 156.
        const std::uint64_t entry = 132 + std::uint64_t{i} * 12;
        const std::uint32_t offset = *profile.u32(entry + 4), size = *profile.u32(entry + 8);
        // Tags past the end are skipped by Little CMS, and tags of the same bytes read once.
        const auto tag = profile.part(offset, size);
        if (!tag || size < 8) continue;
        // Only an identical offset and size counts as the same tag; ranges that merely overlap are
        // priced separately.
        if (std::ranges::find(seen, std::pair{offset, size}) != seen.end()) continue;
        seen.emplace_back(offset, size);
        const auto cost = tag_cost(*tag);
        if (!cost) return refuse(cost.error());
        most = std::max(most, *cost);
    }
    // An 'mft2' tag with 8 inputs and 4 outputs costs 8 + 1024 + 4 = 1036 and is refused; with 7
    // inputs it costs 523 and passes. Past this test the value fits the narrower result type.
    if (most > max_colour_cost) return refuse(Refusal::TooCostly);
    return ProfileCost{static_cast<std::uint32_t>(most)};
}

}  // namespace vantrell
