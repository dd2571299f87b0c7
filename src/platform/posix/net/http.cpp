#include "platform/net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <span>

#include "platform/net/http_transfer.hpp"

namespace vantrell::platform {

namespace {

std::size_t receive(char* data, std::size_t, std::size_t count, void* user) {
    // A count other than the one given makes curl stop the transfer.
    return static_cast<net::BodySink*>(user)->take(std::span(data, count)) ? count : 0;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::expected<void, std::string> net::transfer(std::string_view url, std::string_view accept,
                                               const HttpLimits& limits, BodySink& sink) {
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
    if (!sink.refusal().empty()) return std::unexpected(std::string(sink.refusal()));
    if (result == CURLE_FILESIZE_EXCEEDED) return std::unexpected(std::string(too_large_text));
    if (result != CURLE_OK) return std::unexpected(curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::unexpected("the server answered " + std::to_string(status));
    return {};
}

}  // namespace vantrell::platform
