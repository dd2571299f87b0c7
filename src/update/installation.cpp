/*
 * Turns the JSON record that belongs to an executable into an Installation value. The record is
 * read with a size limit and parsed without exceptions, then each field is judged by itself, so an
 * unusable taskbar identity leaves the version intact and the reverse.
 */
#include "update/installation.hpp"

#include <cstddef>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "platform/installation.hpp"
#include "platform/process.hpp"

namespace vantrell::update {

namespace {

// An installation record is one short JSON object.
constexpr std::size_t record_size_limit = 4096;

// The text field `name` of an installation record; none when the record is not JSON or the field
// is missing or not text.
std::optional<std::string> record_text(const nlohmann::json& record, const char* name) {
    // The order matters: operator[] on a const object may only be asked for a key that exists. A
    // record that failed to parse is a discarded value, not an object, and ends here as well.
    if (!record.is_object() || !record.contains(name) || !record[name].is_string())
        return std::nullopt;
    return record[name].get<std::string>();
}

std::expected<Version, std::string> version_of(const nlohmann::json& record) {
    const auto version = record_text(record, "version");
    if (!version) return std::unexpected("the installation's record names no version");
    // Read without the tag form, so "1.2.3" passes and "v1.2.3" is refused.
    const auto installed = Version::parse(*version);
    if (!installed) return std::unexpected("the installation's record is not a version");
    return *installed;
}

std::optional<std::string> taskbar_identity_of(const nlohmann::json& record) {
    auto identity = record_text(record, "app_user_model_id");
    if (!identity || identity->empty() || identity->size() > 128 ||
        identity->find_first_of(" \t") != std::string::npos)
        return std::nullopt;
    return identity;
}

}  // namespace

Installation Installation::read(const std::filesystem::path& executable) {
    const auto text =
        platform::read_small_file(platform::installation_record(executable), record_size_limit);
    // The default members already hold the reason for the missing version.
    if (!text) return {};
    const auto record = nlohmann::json::parse(*text, nullptr, false);
    return {.version = version_of(record), .taskbar_identity = taskbar_identity_of(record)};
}

Installation Installation::of_this_program() {
    const auto executable = platform::executable_path();
    if (!executable)
        return {.version = std::unexpected(std::string("the program's own path is unknown")),
                .taskbar_identity = std::nullopt};
    return read(*executable);
}

}  // namespace vantrell::update
