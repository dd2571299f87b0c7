// HEIF, AVIF and JPEG XL are the Windows Imaging Component's on Windows: the program carries
// no library of its own for them there, and the table's entries for them, which only a system
// without that component calls, say so.
#include "convert/codecs/system_codecs.hpp"

namespace vantrell::system_codecs {

SystemDecodeResult decode_heif(ByteSource&) {
    return failure(DecodeFailureKind::CodecMissing);
}

SystemDecodeResult decode_jxl(ByteSource&) {
    return failure(DecodeFailureKind::CodecMissing);
}

}  // namespace vantrell::system_codecs
