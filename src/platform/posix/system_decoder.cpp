#include "platform/system_decoder.hpp"

namespace vantrell {

// Placeholder until the system decoder lands.
SystemDecodeResult decode_with_wic(const std::filesystem::path&) {
    return std::unexpected(WicFailure{"not implemented", true});
}

}  // namespace vantrell
