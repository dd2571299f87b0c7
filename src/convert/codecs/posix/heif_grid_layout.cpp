/*
 * Parses the box structure of a HEIC file by hand, to find the primary item's grid and the place
 * of its tiles. Both entry points split the file into top-level boxes, take the children of the
 * meta box and look up the primary item among the listed items. primary_is_grid stops there and
 * accepts a truncated span, while read_grid_layout needs the whole file and goes on to the
 * properties, the grid's own data and its tile references. Box payloads and type names are views
 * into the caller's bytes, so those bytes must outlive them. Anything inconsistent ends in an
 * empty optional rather than a partial layout.
 */
#include "convert/codecs/posix/heif_grid_layout.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vantrell::system_codecs {

namespace {

// Past this many tiles a grid is not what any camera writes; libheif reads it whole instead.
constexpr std::size_t max_tiles = 4096;
// Items and properties a plain file names: a grid of max_tiles with a few besides.
constexpr std::size_t max_items = 2 * max_tiles;

// Reads big-endian numbers from a span, every read bounded; once a read falls off the end the
// reader stays failed and gives zeros.
class Reader {
  public:
    // Holds a view only; the bytes must stay alive while the reader is used.
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // Takes widths of 0 to 8 bytes. A width of 0 reads nothing and gives 0, which item_data relies
    // on for absent fields; a wider one fails the reader.
    std::uint64_t number(std::size_t size) {
        // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + size could for a
        // large size.
        if (size > 8 || bytes_.size() - at_ < size || failed_) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value = value << 8 | std::to_integer<std::uint64_t>(bytes_[at_ + i]);
        at_ += size;
        return value;
    }
    std::uint32_t u8() { return static_cast<std::uint32_t>(number(1)); }
    std::uint32_t u16() { return static_cast<std::uint32_t>(number(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    // One check after a run of reads is enough, because a failure sticks. Zeros given after a
    // failure look like real values, so check before using them.
    bool ok() const { return !failed_; }
    std::size_t at() const { return at_; }

  private:
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

// A view of one box, without its header. The start offset is relative to the enclosing span, so a
// position in the file is the sum of the starts on the way down.
struct Box {
    std::string_view type;
    std::size_t start = 0;  // of its payload, in the span it was read from
    std::span<const std::byte> payload;
};

// The boxes of `bytes` one after another; none at the first that does not fit, or with
// `cut_short`, the boxes before it.
std::optional<std::vector<Box>> boxes_of(std::span<const std::byte> bytes, bool cut_short = false) {
    std::vector<Box> boxes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Bounds the memory that a file full of tiny boxes can claim; this gives none even with
        // cut_short.
        if (boxes.size() > max_items) return std::nullopt;
        Reader header(bytes.subspan(at));
        std::uint64_t size = header.u32();
        const auto* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
        header.u32();
        // A size of 1 means that the real size follows the type as 64 bits, making the header 16
        // bytes instead of 8.
        if (size == 1) size = header.number(8);
        // A size of 0 means that the box runs to the end of the enclosing span.
        if (size == 0) size = bytes.size() - at;
        // The size counts the header too. Refusing one smaller than the header keeps the payload
        // length below from wrapping and makes every round advance; a box with size 8 is valid and
        // has an empty payload.
        if (!header.ok() || size < header.at() || size > bytes.size() - at) {
            if (cut_short) return boxes;
            return std::nullopt;
        }
        boxes.push_back({std::string_view(type, 4), at + header.at(),
                         bytes.subspan(at + header.at(), size - header.at())});
        at += size;
    }
    return boxes;
}

// Gives the first box of that type, or null. The pointer goes into the vector, which must outlive
// it and stay unchanged.
const Box* find(const std::vector<Box>& boxes, std::string_view type) {
    const auto it = std::ranges::find(boxes, type, &Box::type);
    return it == boxes.end() ? nullptr : &*it;
}

struct Item {
    std::uint32_t id = 0;
    std::string_view type;
    std::size_t hidden_flag = 0;  // offset in the file
};

// Lists the items by walking the child boxes. iinf_in_file is where the payload of iinf starts in
// the file, needed to turn offsets within it into file offsets.
std::optional<std::vector<Item>> read_items(const Box& iinf, std::size_t iinf_in_file) {
    Reader header(iinf.payload);
    const std::uint32_t version = header.u8();
    header.number(3);
    // The entry count is stepped over, not used: 2 bytes in version 0, otherwise 4. The children
    // then start at payload offset 6 or 8.
    header.number(version == 0 ? 2 : 4);
    if (!header.ok()) return std::nullopt;
    const auto children = boxes_of(iinf.payload.subspan(header.at()));
    if (!children) return std::nullopt;
    std::vector<Item> items;
    for (const Box& infe : *children) {
        if (infe.type != "infe") continue;
        Reader entry(infe.payload);
        const std::uint32_t infe_version = entry.u8();
        entry.number(3);
        // Older entries name no item type, so no picture.
        if (infe_version < 2) continue;
        // Version 2 entries hold a 16-bit ID, later ones 32 bits.
        const std::uint32_t id = infe_version == 2 ? entry.u16() : entry.u32();
        entry.u16();  // protection
        const std::size_t type_at = entry.at();
        entry.u32();
        if (!entry.ok()) return std::nullopt;
        // The flag sits in the last of the three flag bytes after the version byte, hence + 3. For
        // a first entry with an 8-byte header in a version 0 iinf, that is 6 + 8 + 3 = 17 bytes
        // into the iinf payload. GridRows::open writes to this offset, so it must be exact.
        items.push_back(
            {id, std::string_view(reinterpret_cast<const char*>(infe.payload.data()) + type_at, 4),
             iinf_in_file + header.at() + infe.start + 3});
    }
    return items;
}

// The items `from` refers to by `kind`, in order.
std::optional<std::vector<std::uint32_t>> references(const Box& iref, std::string_view kind,
                                                     std::uint32_t from) {
    Reader header(iref.payload);
    const std::uint32_t version = header.u8();
    header.number(3);
    if (!header.ok() || version > 1) return std::nullopt;
    const auto children = boxes_of(iref.payload.subspan(header.at()));
    if (!children) return std::nullopt;
    // The version sets the width of both the referring ID and the IDs referred to.
    const std::size_t id_size = version == 0 ? 2 : 4;
    for (const Box& reference : *children) {
        Reader entry(reference.payload);
        if (entry.number(id_size) != from || reference.type != kind) continue;
        const std::uint32_t count = entry.u16();
        std::vector<std::uint32_t> to;
        for (std::uint32_t i = 0; i < count && entry.ok(); ++i)
            to.push_back(static_cast<std::uint32_t>(entry.number(id_size)));
        if (!entry.ok()) return std::nullopt;
        return to;
    }
    // No such reference is an empty list, not a failure; read_grid_layout still refuses it, as a
    // grid has at least one tile.
    return std::vector<std::uint32_t>{};
}

// The bytes of one item, from the file or from the idat box, in a single extent.
std::optional<std::span<const std::byte>> item_data(std::span<const std::byte> file,
                                                    const Box& iloc, const Box* idat,
                                                    std::uint32_t id) {
    Reader in(iloc.payload);
    const std::uint32_t version = in.u8();
    in.number(3);
    const std::uint32_t sizes = in.u8();
    const std::uint32_t more = in.u8();
    // Each half byte is a field width in bytes: 0x44 gives 4-byte offsets and 4-byte lengths. A
    // width above 8 fails the reader when the field is read.
    const std::size_t offset_size = sizes >> 4, length_size = sizes & 15, base_size = more >> 4;
    const std::size_t index_size = version >= 1 ? more & 15 : 0;
    if (version > 2) return std::nullopt;
    const std::uint32_t count = version < 2 ? in.u16() : in.u32();
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint32_t item = version < 2 ? in.u16() : in.u32();
        const std::uint32_t method = version >= 1 ? in.u16() & 15 : 0;
        in.u16();  // data reference
        const std::uint64_t base = in.number(base_size);
        const std::uint32_t extents = in.u16();
        std::uint64_t offset = 0, length = 0;
        // Entries vary in length and carry no size, so the extents of unwanted items must be read
        // too in order to reach the next entry.
        for (std::uint32_t e = 0; e < extents && in.ok(); ++e) {
            in.number(index_size);
            offset = in.number(offset_size);
            length = in.number(length_size);
        }
        if (item != id) continue;
        if (!in.ok() || extents != 1 || length == 0) return std::nullopt;
        // Method 0 counts from the start of the file, method 1 from the idat payload. Any other
        // method, or a missing idat, leaves an empty span, which the bounds check refuses because
        // length is not zero.
        const std::span<const std::byte> from = method == 0 ? file
                                                : method == 1 && idat
                                                    ? idat->payload
                                                    : std::span<const std::byte>{};
        // Compared by subtraction, in this order, since base + offset + length could overflow 64
        // bits.
        if (base > from.size() || offset > from.size() - base ||
            length > from.size() - base - offset)
            return std::nullopt;
        return from.subspan(static_cast<std::size_t>(base + offset),
                            static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

// The kinds of the properties tied to each item.
class Properties {
  public:
    static std::optional<Properties> read(const Box& iprp) {
        const auto children = boxes_of(iprp.payload);
        if (!children) return std::nullopt;
        const Box* ipco = find(*children, "ipco");
        if (ipco == nullptr) return std::nullopt;
        auto kinds = boxes_of(ipco->payload);
        if (!kinds) return std::nullopt;
        Properties properties;
        // Order matters: associations name a property by its position in ipco.
        for (const Box& kind : *kinds)
            properties.kinds_.push_back(kind.type);
        for (const Box& ipma : *children) {
            if (ipma.type != "ipma") continue;
            Reader in(ipma.payload);
            const std::uint32_t version = in.u8();
            const std::uint32_t flags = static_cast<std::uint32_t>(in.number(3));
            const std::uint32_t count = in.u32();
            for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
                if (properties.of_.size() > max_items) return std::nullopt;
                const std::uint32_t item = version < 1 ? in.u16() : in.u32();
                const std::uint32_t associations = in.u8();
                auto& tied = properties.of_.emplace_back(item, std::vector<std::string_view>{});
                for (std::uint32_t a = 0; a < associations && in.ok(); ++a) {
                    // The top bit is a separate flag and is masked off; the rest is a 1-based
                    // index, with 0 for no property. A byte of 0x83 gives 3, which is kinds_[2].
                    const std::uint32_t index =
                        (flags & 1) != 0 ? in.u16() & 0x7FFF : in.u8() & 0x7F;
                    if (index == 0) continue;
                    if (index > properties.kinds_.size()) return std::nullopt;
                    tied.second.push_back(properties.kinds_[index - 1]);
                }
            }
            if (!in.ok()) return std::nullopt;
        }
        return properties;
    }

    // Whether every property tied to `item` is one of `allowed`.
    bool only(std::uint32_t item, std::span<const std::string_view> allowed) const {
        // Does not stop at the first match, since an item may have several entries. An item with
        // none passes.
        for (const auto& [id, kinds] : of_) {
            if (id != item) continue;
            for (std::string_view kind : kinds)
                if (std::ranges::find(allowed, kind) == allowed.end()) return false;
        }
        return true;
    }

  private:
    std::vector<std::string_view> kinds_;
    std::vector<std::pair<std::uint32_t, std::vector<std::string_view>>> of_;
};

std::optional<std::uint32_t> primary_item(const std::vector<Box>& meta) {
    const Box* pitm = find(meta, "pitm");
    if (pitm == nullptr) return std::nullopt;
    Reader in(pitm->payload);
    const std::uint32_t version = in.u8();
    in.number(3);
    const std::uint32_t primary = version == 0 ? in.u16() : in.u32();
    if (!in.ok()) return std::nullopt;
    return primary;
}

// The meta box's children, and where its payload starts in `bytes`.
struct Meta {
    std::vector<Box> boxes;
    std::size_t start = 0;
};

std::optional<Meta> meta_of(const std::vector<Box>& top) {
    const Box* meta_box = find(top, "meta");
    if (meta_box == nullptr || meta_box->payload.size() < 4) return std::nullopt;
    // The first 4 bytes are version and flags; the children follow. The same 4 is added to the
    // start below, so that child offsets stay true to the file.
    auto boxes = boxes_of(meta_box->payload.subspan(4));
    if (!boxes) return std::nullopt;
    return Meta{std::move(*boxes), meta_box->start + 4};
}

}  // namespace

std::optional<bool> primary_is_grid(std::span<const std::byte> leading) {
    // A box cut off by the end of the leading bytes is expected here, so the whole ones before it
    // are kept.
    const auto top = boxes_of(leading, true);
    if (!top) return std::nullopt;
    const auto meta = meta_of(*top);
    // None leaves the question open: GridRows::open turns away only on a definite false, and
    // otherwise reads the whole file.
    if (!meta) return std::nullopt;
    const auto primary = primary_item(meta->boxes);
    const Box* iinf = find(meta->boxes, "iinf");
    if (!primary || iinf == nullptr) return false;
    const auto items = read_items(*iinf, meta->start + iinf->start);
    if (!items) return false;
    const auto it = std::ranges::find(*items, *primary, &Item::id);
    return it != items->end() && it->type == "grid";
}

std::optional<GridLayout> read_grid_layout(std::span<const std::byte> file) {
    const auto top = boxes_of(file);
    if (!top) return std::nullopt;
    const auto meta_boxes = meta_of(*top);
    if (!meta_boxes) return std::nullopt;
    const std::vector<Box>& meta = meta_boxes->boxes;
    const std::size_t meta_start = meta_boxes->start;
    const Box* iinf = find(meta, "iinf");
    const Box* iref = find(meta, "iref");
    const Box* iloc = find(meta, "iloc");
    const Box* iprp = find(meta, "iprp");
    const auto primary_id = primary_item(meta);
    if (!primary_id || !iinf || !iref || !iloc || !iprp) return std::nullopt;
    const std::uint32_t primary = *primary_id;

    const auto items = read_items(*iinf, meta_start + iinf->start);
    if (!items) return std::nullopt;
    const auto item = [&](std::uint32_t id) -> const Item* {
        const auto it = std::ranges::find(*items, id, &Item::id);
        return it == items->end() ? nullptr : &*it;
    };
    const Item* grid = item(primary);
    if (grid == nullptr || grid->type != "grid") return std::nullopt;

    const auto properties = Properties::read(*iprp);
    if (!properties) return std::nullopt;
    // Anything that turns, mirrors or crops the picture, and an alpha or depth plane (tied by
    // reference, seen by libheif), keeps the whole picture's path.
    constexpr std::string_view grid_kinds[] = {"ispe", "colr", "pixi", "pasp"};
    constexpr std::string_view tile_kinds[] = {"hvcC", "ispe", "colr", "pixi", "pasp"};
    // An allow list, so an unknown property also refuses the grid.
    if (!properties->only(primary, grid_kinds)) return std::nullopt;

    const auto data = item_data(file, *iloc, find(meta, "idat"), primary);
    if (!data) return std::nullopt;
    Reader grid_in(*data);
    grid_in.u8();  // version
    const std::uint32_t flags = grid_in.u8();
    GridLayout layout;
    // Rows and columns are stored less one: a byte of 3 means 4 rows. Neither can be 0, but
    // together they can reach 65536 tiles, hence the max_tiles check below.
    layout.rows = grid_in.u8() + 1;
    layout.columns = grid_in.u8() + 1;
    // The lowest flag bit selects 32-bit picture sides instead of 16-bit ones.
    const std::size_t side_size = (flags & 1) != 0 ? 4 : 2;
    layout.width = static_cast<std::uint32_t>(grid_in.number(side_size));
    layout.height = static_cast<std::uint32_t>(grid_in.number(side_size));
    if (!grid_in.ok() || layout.width == 0 || layout.height == 0) return std::nullopt;

    auto tiles = references(*iref, "dimg", primary);
    // The references must fill the grid exactly, because a tile's place follows from its index
    // alone: with 4 columns, tile 6 is in row 1, column 2.
    if (!tiles || tiles->size() != std::size_t{layout.rows} * layout.columns ||
        tiles->size() > max_tiles)
        return std::nullopt;
    for (const std::uint32_t id : *tiles) {
        const Item* tile = item(id);
        if (tile == nullptr || tile->type != "hvc1" || !properties->only(id, tile_kinds))
            return std::nullopt;
        // Kept in step with tiles: the same index means the same tile in both lists.
        layout.hidden_flags.push_back(tile->hidden_flag);
    }
    layout.tiles = std::move(*tiles);
    return layout;
}

}  // namespace vantrell::system_codecs
