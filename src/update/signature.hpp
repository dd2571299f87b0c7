#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantrell::update {

// A minisign signature is four short lines; a larger file is none.
inline constexpr std::size_t signature_size_limit = 4096;

// A minisign public key: the Ed25519 key and the id that signatures name it by.
struct PublicKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};

    // The key line of a minisign public key file (base64, the line after the comment).
    static std::expected<PublicKey, std::string> parse(std::string_view line);
};

// The key the program's packages are signed with, from the build.
const PublicKey& release_key();

// Checks a minisign signature (the text of a .minisig file) of the file at `path` with `key`:
// the key id, the signature over the file (its BLAKE2b-512 hash for minisign's default "ED"
// signatures, the whole file for the older "Ed"), the global signature over the signature and
// its trusted comment, and that the trusted comment holds the field "file:<expected_name>"
// (fields separated by tabs or spaces). The last binds the signature to the package's name, so a
// correctly signed old package cannot be offered under a newer version's name.
std::expected<void, std::string> verify_file(const std::filesystem::path& path,
                                             std::string_view signature, const PublicKey& key,
                                             std::string_view expected_name);

}  // namespace vantrell::update
