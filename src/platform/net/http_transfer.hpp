#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "platform/net/http.hpp"

namespace vantrell::platform::net {

// Where an answer's body goes, text or a file, never more than the limit. Each system's client
// hands it every piece it receives and stops at the first it refuses.
class BodySink {
  public:
    BodySink(std::uint64_t max_bytes, std::string& text) : max_bytes_(max_bytes), text_(&text) {}
    BodySink(std::uint64_t max_bytes, OutputFile& file) : max_bytes_(max_bytes), file_(&file) {}

    bool take(std::span<const char> piece);
    // Why the last piece was refused; empty while none was.
    std::string_view refusal() const { return refusal_; }

  private:
    std::uint64_t max_bytes_ = 0;
    std::uint64_t received_ = 0;
    std::string* text_ = nullptr;
    OutputFile* file_ = nullptr;
    std::string_view refusal_;
};

inline constexpr std::string_view too_large_text = "the answer is larger than allowed";

// One GET with the system's client: certificates verified, redirects followed only over HTTPS
// to addresses `allowed_url` accepts, the body of a 200 answer into `sink`.
std::expected<void, std::string> transfer(std::string_view url, std::string_view accept,
                                          const HttpLimits& limits, BodySink& sink);

}  // namespace vantrell::platform::net
