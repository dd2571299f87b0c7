/*
 * Looks up a format's extension, decides whether a size limit applies, and turns the variant of
 * conversion failures into text.
 */
#include "convert/records.hpp"

#include "convert/output_format_table.hpp"

namespace vantrell {

std::string_view extension(OutputFormat format) {
    return output_format_row(format).extension;
}

std::optional<std::uint32_t> ConvertOptions::shrink_limit() const {
    if (resize && max_edge != 0) return max_edge;
    return std::nullopt;
}

// Text has one overload for each alternative of the variant, so a new kind of failure does not
// compile until it gets its own here.
std::string failure_text(const ConvertFailure& failure) {
    struct Text {
        std::string operator()(const NeedsExtension& needs) const {
            return std::string(codec_family_row(needs.family).name);
        }
        std::string operator()(const Message& message) const { return message.text; }
        std::string operator()(const OutputFailure& output) const { return output.text; }
        std::string operator()(Panicked) const { return std::string(panicked_text); }
        std::string operator()(NotStarted) const { return std::string(not_started_text); }
    };
    return std::visit(Text{}, failure);
}

// The pointer leads into `failure` itself, so it is valid only while that object lives and keeps
// the same alternative.
const std::string* failure_detail(const ConvertFailure& failure) {
    if (const auto* message = std::get_if<Message>(&failure)) return &message->text;
    if (const auto* output = std::get_if<OutputFailure>(&failure)) return &output->text;
    return nullptr;
}

}  // namespace vantrell
