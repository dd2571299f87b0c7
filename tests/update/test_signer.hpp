#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"
#include "update/signature.hpp"

namespace vantrell::test {

// A minisign key pair made for one test, signing as minisign does (written from its format, so
// that the tests need no tool; posix_minisign_test checks the real tool against the verifier).
class TestSigner {
  public:
    TestSigner() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(public_.data(), secret_.data());
        randombytes_buf(id_.data(), id_.size());
    }

    std::string public_line() const {
        std::vector<std::uint8_t> bytes{'E', 'd'};
        bytes.insert(bytes.end(), id_.begin(), id_.end());
        bytes.insert(bytes.end(), public_.begin(), public_.end());
        return base64(bytes);
    }
    update::PublicKey key() const { return update::PublicKey::parse(public_line()).value(); }
    // The same key under another id.
    update::PublicKey key_with_other_id() const {
        auto key = this->key();
        key.id[0] ^= 1;
        return key;
    }

    // The text of a .minisig file for `file`: "ED" (hash of the file) or the legacy "Ed"
    // (the whole file); any other name signs the whole file too.
    std::string sign(const std::filesystem::path& file, std::string_view trusted_comment,
                     std::string_view algorithm = "ED") const {
        const bool prehashed = algorithm == "ED";
        const auto content = read_file(file);
        std::vector<std::uint8_t> message(content.size());
        std::memcpy(message.data(), content.data(), content.size());
        if (prehashed) {
            std::vector<std::uint8_t> hash(crypto_generichash_BYTES_MAX);
            crypto_generichash(hash.data(), hash.size(), message.data(), message.size(), nullptr,
                               0);
            message = hash;
        }
        std::array<std::uint8_t, crypto_sign_BYTES> signature;
        crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                             secret_.data());
        std::vector<std::uint8_t> line(algorithm.begin(), algorithm.end());
        line.insert(line.end(), id_.begin(), id_.end());
        line.insert(line.end(), signature.begin(), signature.end());

        std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
        global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
        std::array<std::uint8_t, crypto_sign_BYTES> global;
        crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                             secret_.data());
        return "untrusted comment: signature from a test key\n" + base64(line) +
               "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
               base64({global.begin(), global.end()}) + "\n";
    }

  private:
    static std::string base64(const std::vector<std::uint8_t>& bytes) {
        std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
                         '\0');
        sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        text.resize(text.size() - 1);  // the terminating NUL
        return text;
    }

    std::array<std::uint8_t, 8> id_{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_{};
};

}  // namespace vantrell::test
