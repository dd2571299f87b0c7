#pragma once

#include <libheif/heif.h>

namespace vantrell::system_codecs {

// libheif's own HEVC decoder decodes a picture on one thread. This one is libde265 too, with
// `threads` threads of its own for a picture coded in rows that decode side by side (wavefronts,
// tiles): the same pictures, sooner. Registered with a context, it decodes that context's HEVC
// pictures; false when libde265 cannot be opened, and the context keeps libheif's own.
bool use_threaded_hevc(heif_context* context, unsigned threads);

}  // namespace vantrell::system_codecs
