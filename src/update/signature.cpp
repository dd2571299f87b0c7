/*
 * Checks minisign signatures with libsodium. The signature text is split into fixed-size fields
 * and the file is turned into the message that was signed; then the file's signature, the global
 * signature and the name in the trusted comment are checked in that order. The two public entry
 * points start libsodium before they call the helpers, which rely on that.
 */
#include "update/signature.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/files.hpp"

namespace vantrell::update {

namespace {

// A legacy signature covers the whole file, which must then be held in memory.
constexpr std::uint64_t legacy_size_limit = 256 * 1024 * 1024;

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // Room for three bytes per four characters, and three more for a remainder: 56 characters get
    // 45 bytes, of which a public key line fills 42.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are ignored, so decoding stops at a stray one. Because an end pointer is
    // passed, libsodium does not count leftover text as an error; the comparison with the end of
    // the text does.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::string_view trim_line_end(std::string_view line) {
    while (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The decoded fields of a signature text. The trusted comment is kept without its prefix, because
// the global signature covers only the text after it.
struct SignatureFile {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

std::expected<SignatureFile, std::string> parse_signature(std::string_view text) {
    std::vector<std::string_view> lines;
    // Stopping at five lines is enough to tell that there are more than four. A final line end
    // adds no line, since nothing is left after it.
    while (!text.empty() && lines.size() < 5) {
        const auto end = text.find('\n');
        lines.push_back(trim_line_end(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    constexpr std::string_view trusted_prefix = "trusted comment: ";
    if (lines.size() != 4 || !lines[0].starts_with("untrusted comment: ") ||
        !lines[2].starts_with(trusted_prefix))
        return std::unexpected("the signature is not in minisign's format");

    const auto signature = from_base64(lines[1]);
    const auto global = from_base64(lines[3]);
    // The first blob is a two-byte algorithm, an eight-byte key id and the 64-byte signature, 74
    // bytes in all. These exact sizes keep the fixed-length copies below within their buffers.
    if (!signature || signature->size() != 2 + 8 + crypto_sign_BYTES || !global ||
        global->size() != crypto_sign_BYTES)
        return std::unexpected("the signature is not in minisign's format");

    SignatureFile parsed;
    const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
    if (algorithm == "ED")
        parsed.prehashed = true;
    else if (algorithm != "Ed")
        return std::unexpected("the signature's algorithm is unknown");
    std::copy_n(signature->begin() + 2, 8, parsed.key_id.begin());
    std::copy_n(signature->begin() + 10, crypto_sign_BYTES, parsed.signature.begin());
    parsed.trusted_comment = lines[2].substr(trusted_prefix.size());
    std::copy_n(global->begin(), crypto_sign_BYTES, parsed.global_signature.begin());
    return parsed;
}

// Walks the fields of the comment: "timestamp:5 file:a.deb" names "a.deb". Doubled separators only
// give empty fields, which are passed over; a comment with no file field names nothing.
bool names_file(std::string_view comment, std::string_view name) {
    bool found = false;
    while (!comment.empty()) {
        const auto end = comment.find_first_of(" \t");
        const std::string_view field = comment.substr(0, end);
        if (field.starts_with("file:")) {
            // Two names would leave open which one was meant.
            if (found || field.substr(5) != name) return false;
            found = true;
        }
        comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
    }
    return found;
}

// The whole file, or its BLAKE2b-512 hash, read in pieces.
std::expected<std::vector<std::uint8_t>, std::string> signed_message(
    const std::filesystem::path& path, bool prehashed) {
    auto file = platform::InputFile::open(path);
    if (!file) return std::unexpected(file.error().text);
    std::vector<std::uint8_t> message;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::byte> buffer(64 * 1024);
    for (;;) {
        const auto got = file->read(buffer);
        if (!got) return std::unexpected(got.error().text);
        // A read of zero bytes is the end of the file; an empty file leaves an empty message, or
        // the hash of no bytes.
        if (*got == 0) break;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
        if (prehashed) {
            crypto_generichash_update(&state, bytes, *got);
        } else {
            // Tested before the piece is added, so the message never grows past the limit; a file
            // of exactly that size still passes. The hashed form needs no limit, as it holds one
            // buffer at a time.
            if (message.size() + *got > legacy_size_limit)
                return std::unexpected("the file is too large for its kind of signature");
            message.insert(message.end(), bytes, bytes + *got);
        }
    }
    if (prehashed) {
        // The same 64-byte length as at the start of the hash: BLAKE2b mixes the output length
        // into its state, so a different one would not match.
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&state, message.data(), message.size());
    }
    return message;
}

}  // namespace

std::expected<PublicKey, std::string> PublicKey::parse(std::string_view line) {
    // Only a negative result is a failure; libsodium returns 1 when it is already started, so
    // repeated calls do no harm.
    if (sodium_init() < 0) return std::unexpected("the signature library cannot start");
    const auto bytes = from_base64(trim_line_end(line));
    // The key carries "Ed" whichever of the two signature kinds it is used for; "ED" appears only
    // in signatures.
    if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected("not a minisign public key");
    PublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<void, std::string> verify_file(const std::filesystem::path& path,
                                             std::string_view signature, const PublicKey& key,
                                             std::string_view expected_name) {
    if (sodium_init() < 0) return std::unexpected("the signature library cannot start");
    const auto parsed = parse_signature(signature);
    if (!parsed) return std::unexpected(parsed.error());
    // The id is plain data and proves nothing. Comparing it first gives a clearer reason and
    // spares reading the file.
    if (parsed->key_id != key.id) return std::unexpected("the signature is by another key");

    const auto message = signed_message(path, parsed->prehashed);
    if (!message) return std::unexpected(message.error());
    if (crypto_sign_verify_detached(parsed->signature.data(), message->data(), message->size(),
                                    key.key.data()) != 0)
        return std::unexpected("the file does not match its signature");

    // The global signature covers the 64 raw signature bytes followed directly by the comment, so
    // the order must stay and nothing may come between them.
    std::vector<std::uint8_t> global(parsed->signature.begin(), parsed->signature.end());
    global.insert(global.end(), parsed->trusted_comment.begin(), parsed->trusted_comment.end());
    if (crypto_sign_verify_detached(parsed->global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return std::unexpected("the signature's trusted comment does not match it");
    // Comes last because the comment counts only once the global signature has shown that the
    // key's holder wrote it.
    if (!names_file(parsed->trusted_comment, expected_name))
        return std::unexpected("the signature is for another file");
    return {};
}

}  // namespace vantrell::update
