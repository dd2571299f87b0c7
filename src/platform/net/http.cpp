/*
 * Fetches an address into a string or a new file by one shared path: the address is checked, then
 * net::transfer feeds the body to a BodySink. The sink counts bytes against the limit and passes
 * accepted pieces to its target. Failures come back as text.
 */
#include "platform/net/http.hpp"

#include "platform/files.hpp"
#include "platform/net/http_transfer.hpp"

namespace vantrell::platform {

bool net::BodySink::take(std::span<const char> piece) {
    // Compared by subtraction so that no sum can overflow; received_ never exceeds max_bytes_.
    // With a limit of 10 and 8 received, a piece of 3 is refused whole.
    if (piece.size() > max_bytes_ - received_) {
        refusal_ = too_large_text;
        return false;
    }
    received_ += piece.size();
    if (text_ != nullptr) {
        text_->append(piece.data(), piece.size());
    } else if (!file_->write_all(std::as_bytes(piece))) {
        refusal_ = "the download could not be written";
        return false;
    }
    return true;
}

std::expected<std::string, std::string> http_get(std::string_view url, std::string_view accept,
                                                 const HttpLimits& limits) {
    if (!allowed_url(url)) return std::unexpected("the address is not allowed");
    std::string text;
    net::BodySink sink(limits.max_bytes, text);
    if (auto done = net::transfer(url, accept, limits, sink); !done)
        return std::unexpected(done.error());
    return text;
}

std::expected<void, std::string> http_download(std::string_view url,
                                               const std::filesystem::path& to,
                                               const HttpLimits& limits) {
    if (!allowed_url(url)) return std::unexpected("the address is not allowed");
    // A failure here returns before the cleanup below, so a file already at `to` stays.
    auto file = OutputFile::create_new(to);
    if (!file) return std::unexpected(file.error().text);
    net::BodySink sink(limits.max_bytes, *file);
    auto done = net::transfer(url, "", limits, sink);
    // Closing can still report a failed write, so success waits for it.
    if (done && !file->close()) done = std::unexpected("the download could not be written");
    if (!done) {
        (void)file->close();
        remove_file(to);
    }
    return done;
}

}  // namespace vantrell::platform
