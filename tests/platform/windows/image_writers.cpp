/*
 * Builds complete PNG and GIF files in memory, byte by byte. Both writers append to a Bytes
 * buffer, which supplies the byte order each format wants: big-endian for PNG, little-endian for
 * GIF. PNG data passes through zlib_stored and then png_chunk, which adds length and checksum; GIF
 * pixels pass through a GifCodeWriter, which packs codes into bits and then sub-blocks. Input
 * sizes are not checked, so callers must pass matching dimensions and pixel counts.
 */
#include "platform/windows/image_writers.hpp"

#include <algorithm>
#include <string_view>

namespace vantrell::test {

namespace {

class Bytes {
  public:
    void u8(std::uint32_t value) { out_.push_back(static_cast<std::byte>(value & 0xFF)); }
    void be32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            u8(value >> shift);
    }
    // Keeps the low 16 bits only: 320 (0x0140) becomes 40 01.
    void le16(std::uint32_t value) {
        u8(value);
        u8(value >> 8);
    }
    void text(std::string_view text) {
        for (const char c : text)
            u8(static_cast<unsigned char>(c));
    }
    void append(const std::vector<std::byte>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    std::vector<std::byte>& bytes() { return out_; }

  private:
    std::vector<std::byte> out_;
};

// The bitwise, reflected CRC-32 that PNG requires, starting from all ones and inverted at the end.
std::uint32_t crc32(const std::byte* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= std::to_integer<std::uint32_t>(data[i]);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data. An empty IEND thus
// has length 0 but still a checksum over its four letters.
void png_chunk(Bytes& out, std::string_view type, const std::vector<std::byte>& data) {
    Bytes chunk;
    chunk.text(type);
    chunk.append(data);
    out.be32(static_cast<std::uint32_t>(data.size()));
    out.append(chunk.bytes());
    out.be32(crc32(chunk.bytes().data(), chunk.bytes().size()));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::byte> zlib_stored(const std::vector<std::byte>& data) {
    Bytes out;
    out.u8(0x78);
    out.u8(0x01);
    std::size_t offset = 0;
    // Runs at least once, so empty data still yields the final block a stream must have. A stored
    // block's length is 16 bits: 70000 bytes become blocks of 65535 and 4465.
    do {
        const std::size_t size = std::min<std::size_t>(data.size() - offset, 65535);
        const bool last = offset + size == data.size();
        out.u8(last ? 1 : 0);
        out.le16(static_cast<std::uint32_t>(size));
        // The length is repeated inverted as the format demands: 5 is followed by 0xFFFA.
        out.le16(static_cast<std::uint32_t>(~size & 0xFFFF));
        out.append(
            std::vector<std::byte>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                   data.begin() + static_cast<std::ptrdiff_t>(offset + size)));
        offset += size;
    } while (offset < data.size());
    // Adler-32 over the uncompressed data, high half b, low half a. A single byte 5 gives a = 6
    // and b = 6, so 0x00060006.
    std::uint32_t a = 1, b = 0;
    for (const std::byte byte : data) {
        a = (a + std::to_integer<std::uint32_t>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    out.be32((b << 16) | a);
    return out.bytes();
}

// LSB-first bit packing into GIF data sub-blocks.
class GifCodeWriter {
  public:
    // The value must fit in the width, since higher bits would spill into the next code. At most 7
    // bits wait between calls, so a 9-bit code fits easily. Code 256 emits 0x00 and leaves one set
    // bit; a following 5 then emits 0x0B and leaves two zero bits.
    void code(std::uint32_t value, int width) {
        bits_ |= value << filled_;
        filled_ += width;
        while (filled_ >= 8) {
            bytes_.push_back(static_cast<std::byte>(bits_ & 0xFF));
            bits_ >>= 8;
            filled_ -= 8;
        }
    }
    // Pads the last partial byte with zeros, then cuts the bytes into sub-blocks of at most 255,
    // as the length is one byte: 600 become 255, 255 and 90. The zero length ends the list.
    // Nothing is reset, so each image needs its own writer.
    void finish(Bytes& out) {
        if (filled_ > 0) bytes_.push_back(static_cast<std::byte>(bits_ & 0xFF));
        for (std::size_t offset = 0; offset < bytes_.size(); offset += 255) {
            const std::size_t size = std::min<std::size_t>(bytes_.size() - offset, 255);
            out.u8(static_cast<std::uint32_t>(size));
            out.append(std::vector<std::byte>(
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset + size)));
        }
        out.u8(0);
    }

  private:
    std::uint32_t bits_ = 0;
    int filled_ = 0;
    std::vector<std::byte> bytes_;
};

}  // namespace

std::vector<std::byte> palette_png(std::uint32_t width, std::uint32_t height,
                                   const std::vector<Rgb>& palette,
                                   const std::vector<std::uint8_t>& alpha,
                                   const std::vector<std::uint8_t>& indices) {
    Bytes out;
    out.u8(0x89);
    out.text("PNG\r\n\x1A\n");

    Bytes header;
    header.be32(width);
    header.be32(height);
    header.u8(8);  // bit depth
    header.u8(3);  // colour type: palette
    // Compression, filter and interlace methods; zero for the last means rows come in plain order.
    header.u8(0);
    header.u8(0);
    header.u8(0);
    png_chunk(out, "IHDR", header.bytes());

    Bytes colours;
    for (const Rgb& c : palette)
        for (const std::uint8_t v : c)
            colours.u8(v);
    // The order matters: PLTE must precede tRNS, and both must precede IDAT.
    png_chunk(out, "PLTE", colours.bytes());

    Bytes transparency;
    for (const std::uint8_t a : alpha)
        transparency.u8(a);
    png_chunk(out, "tRNS", transparency.bytes());

    std::vector<std::byte> rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Each row starts with its filter byte, so a 2x2 picture gives 6 bytes.
        rows.push_back(std::byte{0});  // filter: none
        for (std::uint32_t x = 0; x < width; ++x)
            rows.push_back(static_cast<std::byte>(indices[std::size_t{y} * width + x]));
    }
    png_chunk(out, "IDAT", zlib_stored(rows));
    png_chunk(out, "IEND", {});
    return out.bytes();
}

std::vector<std::byte> animated_gif(std::uint16_t width, std::uint16_t height,
                                    const std::vector<Rgb>& palette,
                                    const std::vector<std::vector<std::uint8_t>>& frames) {
    // The colour table holds 2^(n+1) entries; pad the palette to that.
    int size_field = 0;
    // Five colours step through 2, 4 and 8, giving a field of 2 and a table of 8. The field has
    // three bits, so a palette may hold at most 256 colours.
    while ((std::size_t{2} << size_field) < palette.size())
        ++size_field;
    const std::size_t table_size = std::size_t{2} << size_field;

    Bytes out;
    out.text("GIF89a");
    out.le16(width);
    out.le16(height);
    out.u8(0x80 | 0x70 | static_cast<std::uint32_t>(size_field));  // global table, 8-bit colour
    out.u8(0);                                                     // background index
    out.u8(0);                                                     // square pixels
    for (std::size_t i = 0; i < table_size; ++i) {
        const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        for (const std::uint8_t v : c)
            out.u8(v);
    }
    // Loop forever.
    out.u8(0x21);
    out.u8(0xFF);
    out.u8(11);
    out.text("NETSCAPE2.0");
    // A sub-block of three bytes: the id 1 and a 16-bit repeat count, where 0 means endless. The
    // zero after it closes the extension.
    out.u8(3);
    out.u8(1);
    out.le16(0);
    out.u8(0);

    // 8-bit LZW codes start 9 bits wide; a clear code before the table fills keeps them so,
    // which makes every pixel one literal code.
    constexpr int min_code_size = 8;
    constexpr std::uint32_t clear = 1u << min_code_size;
    constexpr std::uint32_t end = clear + 1;
    constexpr int code_width = min_code_size + 1;
    // After a clear, the decoder adds one table entry for each literal but the first, from 258 on.
    // 200 literals reach 456, below the 512 at which codes would grow to 10 bits.
    constexpr int literals_per_clear = 200;

    for (const auto& frame : frames) {
        // Graphic control: 1/10 s, keep the frame in place, no transparency.
        out.u8(0x21);
        out.u8(0xF9);
        out.u8(4);
        out.u8(1 << 2);
        out.le16(10);
        out.u8(0);
        out.u8(0);

        // The image covers the whole canvas from its top left corner; the last zero means no
        // colour table of its own and no interlacing.
        out.u8(0x2C);
        out.le16(0);
        out.le16(0);
        out.le16(width);
        out.le16(height);
        out.u8(0);

        out.u8(min_code_size);
        GifCodeWriter codes;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // True at index 0 too, so a frame with pixels opens with a clear code; 450 pixels get
            // clears before 0, 200 and 400.
            if (i % literals_per_clear == 0) codes.code(clear, code_width);
            codes.code(frame[i], code_width);
        }
        codes.code(end, code_width);
        codes.finish(out);
    }
    out.u8(0x3B);
    return out.bytes();
}

}  // namespace vantrell::test
