#include "platform/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/files.hpp"

namespace vantrell::platform {

namespace {

struct Sink {
    std::uint64_t max_bytes = 0;
    std::uint64_t received = 0;
    bool too_large = false;
    std::string* text = nullptr;
    OutputFile* file = nullptr;
    bool write_failed = false;
};

std::size_t receive(char* data, std::size_t, std::size_t count, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    if (count > sink.max_bytes - sink.received) {
        sink.too_large = true;
        return 0;  // curl stops the transfer
    }
    sink.received += count;
    if (sink.text != nullptr) {
        sink.text->append(data, count);
    } else if (!sink.file->write_all(std::as_bytes(std::span(data, count)))) {
        sink.write_failed = true;
        return 0;
    }
    return count;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::expected<void, std::string> transfer(std::string_view url, std::string_view accept,
                                          const HttpLimits& limits, Sink& sink) {
    if (!allowed_url(url)) return std::unexpected("the address is not allowed");
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) return std::unexpected("the network library cannot start");
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected("the network library cannot start");

    const std::string address(url);
    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (!accept.empty())
        headers.reset(curl_slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // GitHub's API refuses requests without an agent.
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Vantrell");
    // Only these two schemes, also after a redirect; a plain-http hop is refused by the check
    // of every address below.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(limits.max_bytes, INT64_MAX)));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    const CURLcode result = curl_easy_perform(handle);
    if (sink.too_large || result == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected("the answer is larger than allowed");
    if (sink.write_failed) return std::unexpected("the download could not be written");
    if (result != CURLE_OK) return std::unexpected(curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::unexpected("the server answered " + std::to_string(status));
    return {};
}

}  // namespace

std::expected<std::string, std::string> http_get(std::string_view url, std::string_view accept,
                                                 const HttpLimits& limits) {
    std::string text;
    Sink sink{.max_bytes = limits.max_bytes, .text = &text};
    if (auto done = transfer(url, accept, limits, sink); !done)
        return std::unexpected(done.error());
    return text;
}

std::expected<void, std::string> http_download(std::string_view url,
                                               const std::filesystem::path& to,
                                               const HttpLimits& limits) {
    auto file = OutputFile::create_new(to);
    if (!file) return std::unexpected(file.error().text);
    Sink sink{.max_bytes = limits.max_bytes, .file = &*file};
    auto done = transfer(url, "", limits, sink);
    if (done && !file->close()) done = std::unexpected("the download could not be written");
    if (!done) {
        (void)file->close();
        remove_file(to);
    }
    return done;
}

}  // namespace vantrell::platform
