#pragma once

#include <libheif/heif.h>

namespace vantrell::system_codecs {

// libavcodec's HEVC decoder takes a picture in about two thirds of libde265's time on one core,
// and spreads a picture coded in wavefronts over `threads` threads better than libde265 does;
// HEVC decoding is exact, so the planes are the same and so is libheif's conversion of them.
// Registered with a context, it decodes that context's HEVC pictures; false when libavcodec
// cannot be opened, and the context keeps the decoder it had.
bool use_libavcodec_hevc(heif_context* context, unsigned threads);

// On from the start; off, contexts keep the decoder they had, which the tests compare it with.
void allow_libavcodec_hevc(bool allowed);

}  // namespace vantrell::system_codecs
