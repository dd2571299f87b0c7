#pragma once

// The part of libheif the HEIF decoders call, bound when the first HEIF or AVIF picture comes.

#include <libheif/heif.h>

#include <cmath>

#include "convert/codecs/decoders.hpp"
#include "convert/colour_description.hpp"

namespace vantrell::system_codecs {

// libheif and the codecs under it (libde265, x265, dav1d, aom) are loaded with the first HEIF or
// AVIF picture, not at every start of a program that may never read one.
#define VANTRELL_LIBHEIF_FUNCTIONS(X)                       \
    X(heif_context_alloc)                                   \
    X(heif_context_get_image_handle)                        \
    X(heif_context_read_from_memory_without_copy)           \
    X(heif_context_free)                                    \
    X(heif_context_get_primary_image_handle)                \
    X(heif_context_read_from_reader)                        \
    X(heif_context_set_max_decoding_threads)                \
    X(heif_context_set_maximum_image_size_limit)            \
    X(heif_decode_image)                                    \
    X(heif_decoding_options_alloc)                          \
    X(heif_decoding_options_free)                           \
    X(heif_have_decoder_for_format)                         \
    X(heif_image_add_plane)                                 \
    X(heif_image_create)                                    \
    X(heif_image_get_bits_per_pixel_range)                  \
    X(heif_image_get_height)                                \
    X(heif_image_get_plane)                                 \
    X(heif_image_get_width)                                 \
    X(heif_image_has_channel)                               \
    X(heif_image_handle_get_height)                         \
    X(heif_image_handle_get_luma_bits_per_pixel)            \
    X(heif_image_handle_has_alpha_channel)                  \
    X(heif_image_handle_get_ispe_height)                    \
    X(heif_image_handle_get_ispe_width)                     \
    X(heif_image_handle_get_nclx_color_profile)             \
    X(heif_image_handle_get_raw_color_profile)              \
    X(heif_image_handle_get_raw_color_profile_size)         \
    X(heif_image_handle_get_width)                          \
    X(heif_image_handle_release)                            \
    X(heif_image_is_premultiplied_alpha)                    \
    X(heif_image_release)                                   \
    X(heif_image_set_nclx_color_profile)                    \
    X(heif_init)                                            \
    X(heif_nclx_color_profile_alloc)                        \
    X(heif_nclx_color_profile_set_color_primaries)          \
    X(heif_nclx_color_profile_set_matrix_coefficients)      \
    X(heif_nclx_color_profile_set_transfer_characteristics) \
    X(heif_register_decoder)                                \
    X(heif_nclx_color_profile_free)

struct Libheif {
#define VANTRELL_DECLARE(name) decltype(&::name) name = nullptr;
    VANTRELL_LIBHEIF_FUNCTIONS(VANTRELL_DECLARE)
#undef VANTRELL_DECLARE
};

// None when the library or one of its functions is missing. The built-in codec plugins are
// registered by heif_init, once, before any worker asks for a decoder.
const Libheif* loaded_libheif();

// A phone's 4032 x 3024 grid has 48 tiles; past this many threads a lone photo gains little.
inline constexpr unsigned max_tile_threads = 16;

// The side of a square RGBA picture within the decoders' budget: what libheif is held to for
// any picture whose own declared size is smaller.
inline int heif_budget_side() {
    static const int side =
        static_cast<int>(std::sqrt(static_cast<double>(decoder_memory_budget / 4)));
    return side;
}

// The colour box: an ICC profile when there is one (iPhones write Display P3 that way), else
// the code points of an nclx box.
ColourDescription colour_of(const heif_image_handle* handle);

// Only once loaded_libheif has given the library.
inline const Libheif& heif() {
    return *loaded_libheif();
}

struct ContextDeleter {
    void operator()(heif_context* context) const { heif().heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif().heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif().heif_image_release(image); }
};
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* nclx) const {
        heif().heif_nclx_color_profile_free(nclx);
    }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const {
        heif().heif_decoding_options_free(options);
    }
};

}  // namespace vantrell::system_codecs
