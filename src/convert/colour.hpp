#pragma once

// Colour management: outputs carry no profile, so they are read as sRGB; a picture whose file
// describes its colours otherwise (an ICC profile, HEIF's code points) is brought to sRGB
// between decoding and the shrink, through Little CMS with the perceptual intent and black
// point compensation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "convert/colour_description.hpp"
#include "convert/decoded_image.hpp"

namespace vantrell {

// Brings the picture's pixels to sRGB in place, band by band, at the depth they were decoded
// in, and clears its description. A picture that says nothing or says sRGB is left untouched
// without building a transform; so is one whose description cannot be used (a profile Little
// CMS refuses, one for other channels than the picture has, HDR transfer functions): a broken
// profile does not make a broken photo.
void convert_to_srgb(DecodedImage& image);

// The conversion convert_to_srgb makes, built once for a picture that arrives in strips and
// applied to each strip (rows of the picture, in its layout) in turn. One thread at a time.
class SrgbConversion {
  public:
    // None when the pixels are left as they are. `picture_bytes`: the whole picture's size,
    // which the conversion's own memory is weighed against.
    static std::optional<SrgbConversion> for_picture(const ColourDescription& colour,
                                                     PixelLayout layout, std::size_t picture_bytes);

    void apply(DecodedImage& rows) const;

  private:
    struct Workings;
    struct WorkingsDelete {
        void operator()(Workings* workings) const;
    };
    explicit SrgbConversion(std::unique_ptr<Workings, WorkingsDelete> workings)
        : workings_(std::move(workings)) {}
    std::unique_ptr<Workings, WorkingsDelete> workings_;
};

// Whether an ICC profile describes sRGB: an RGB matrix/curves profile with sRGB's colorants
// whose curves give every 8-bit level back within a level, or a gray profile with sRGB's curve.
// Read from the tags, without building a transform.
bool is_srgb_profile(std::span<const std::byte> icc);

// CMYK rows to sRGB through the file's CMYK profile, for a decoder that holds CMYK only a few
// rows at a time (a picture carries no CMYK layout). A transform of its own: one per decode,
// never shared between threads.
class CmykToSrgb {
  public:
    // None when the profile is not a CMYK profile Little CMS can use. `inverted`: 0 means full
    // ink, as Adobe's JPEGs store it.
    static std::optional<CmykToSrgb> from_profile(std::span<const std::byte> icc, bool inverted);

    // `pixels` CMYK pixels of 4 bytes into RGB pixels of 3. `rgb` may be `cmyk` itself: each
    // pixel is read before its result is written.
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const;

  private:
    struct Transform;
    struct Release {
        void operator()(Transform* transform) const;
    };
    explicit CmykToSrgb(Transform* transform) : transform_(transform) {}
    std::unique_ptr<Transform, Release> transform_;
};

}  // namespace vantrell
