/*
 * Takes one picture from its path to a written output. Each attempt tries the route by strips
 * first and decodes the picture whole only when that route yields nothing. Retries wrap both
 * routes under a single core claim, and a failing step ends the whole-picture route with its own
 * error.
 */
#include "convert/convert_file.hpp"

#include "convert/colour.hpp"
#include "convert/decode_input.hpp"
#include "convert/output_path.hpp"
#include "convert/picture_memory.hpp"
#include "convert/shrink.hpp"
#include "convert/spare_cores.hpp"
#include "convert/streamed_picture.hpp"
#include "convert/write_output.hpp"

namespace vantrell {

ConvertOutcome convert_whole_picture(const ConvertJob& job, const ConvertOptions& options,
                                     SystemDecoder system) {
    auto decoded = decode_input(job.path, system);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    DecodedImage image = std::move(*decoded);
    convert_to_srgb(image);

    // Without a size the picture keeps its decoded dimensions. With one, `image` is given up to
    // the shrink and must not be read until the result is assigned back.
    if (const auto size = shrink_size(image.width, image.height, options.shrink_limit())) {
        auto shrunk = shrink(std::move(image), size->width, size->height);
        if (!shrunk) return std::unexpected(std::move(shrunk.error()));
        image = std::move(*shrunk);
    }

    // A picture that fails to decode or shrink has returned before a name is chosen.
    auto name = choose_output_path(job.path, options);
    if (!name) return std::unexpected(std::move(name.error()));

    auto written = write_output(image, std::move(*name), options.format, options.quality, job.path);
    if (!written) return std::unexpected(std::move(written.error()));
    return std::move(*written);
}

namespace {

ConvertOutcome convert_once(const ConvertJob& job, const ConvertOptions& options,
                            SystemDecoder system) {
    // A result here is final even when it holds an error; only an empty one leads on.
    if (auto streamed = convert_in_strips(job, options)) return std::move(*streamed);
    return convert_whole_picture(job, options, system);
}

// A file that gave way, so that others waiting for memory could go on, is tried again, each
// time once there is room for what it needed; the last attempt's outcome stands.
constexpr unsigned attempts_after_giving_way = 8;

}  // namespace

ConvertOutcome convert_file(const ConvertJob& job, const ConvertOptions& options,
                            SystemDecoder system) {
    // Named so that it lasts until the return, across every attempt.
    const CoreClaim core = claim_core();
    return retry_after_giving_way(process_picture_memory(), attempts_after_giving_way,
                                  [&] { return convert_once(job, options, system); });
}

}  // namespace vantrell
