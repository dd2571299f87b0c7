#include "convert/output_path.hpp"

namespace vantrell {

// Placeholders until naming lands.
std::filesystem::path OutputName::path() const {
    return folder / (stem + "." + extension);
}
OutputName OutputName::next() const {
    OutputName n = *this;
    ++n.number;
    return n;
}

std::expected<OutputName, std::string> choose_output_path(const std::filesystem::path&,
                                                          const ConvertOptions&) {
    return std::unexpected(std::string("not implemented"));
}

}  // namespace vantrell
