#include "convert/codecs/decoders.hpp"

namespace vantrell {

// Placeholder until the codec glue lands.
LibraryDecodeResult decode_bmp(ByteSource&, std::size_t) {
    return std::unexpected(std::string("not implemented"));
}

}  // namespace vantrell
