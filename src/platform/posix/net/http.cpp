#include "platform/net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "platform/net/http_transfer.hpp"
#include "platform/posix/loaded_library.hpp"

namespace vantrell::platform {

namespace {

// libcurl and the TLS, Kerberos and LDAP libraries under it are opened on the first transfer:
// only the background update reaches the network, and linked they would be loaded at every start
// of the window.
struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

std::optional<Curl> open_curl() {
    const auto library = LoadedLibrary::open(VANTRELL_LIBCURL_SONAME);
    if (!library) return std::nullopt;
    Curl curl{};
    const bool transfers = library->bind("curl_global_init", curl.global_init) &&
                           library->bind("curl_easy_init", curl.easy_init) &&
                           library->bind("curl_easy_cleanup", curl.easy_cleanup) &&
                           library->bind("curl_easy_setopt", curl.easy_setopt) &&
                           library->bind("curl_easy_perform", curl.easy_perform);
    const bool bound = transfers && library->bind("curl_easy_getinfo", curl.easy_getinfo) &&
                       library->bind("curl_easy_strerror", curl.easy_strerror) &&
                       library->bind("curl_slist_append", curl.slist_append) &&
                       library->bind("curl_slist_free_all", curl.slist_free_all);
    if (!bound || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
    return curl;
}

// Opened and started once for the process; none when it cannot be had.
const Curl* load_curl() {
    static const std::optional<Curl> curl = open_curl();
    return curl ? &*curl : nullptr;
}

std::size_t receive(char* data, std::size_t, std::size_t count, void* user) {
    // A count other than the one given makes curl stop the transfer.
    return static_cast<net::BodySink*>(user)->take(std::span(data, count)) ? count : 0;
}

}  // namespace

std::expected<void, std::string> net::transfer(std::string_view url, std::string_view accept,
                                               const HttpLimits& limits, BodySink& sink) {
    const Curl* const api = load_curl();
    if (api == nullptr) return std::unexpected("the network library cannot start");
    const auto cleanup = [api](CURL* handle) { api->easy_cleanup(handle); };
    std::unique_ptr<CURL, decltype(cleanup)> curl(api->easy_init(), cleanup);
    if (!curl) return std::unexpected("the network library cannot start");
    const auto free_list = [api](curl_slist* list) { api->slist_free_all(list); };

    const std::string address(url);
    std::unique_ptr<curl_slist, decltype(free_list)> headers(nullptr, free_list);
    if (!accept.empty())
        headers.reset(api->slist_append(nullptr, ("Accept: " + std::string(accept)).c_str()));
    CURL* handle = curl.get();
    api->easy_setopt(handle, CURLOPT_URL, address.c_str());
    api->easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // GitHub's API refuses requests without an agent.
    api->easy_setopt(handle, CURLOPT_USERAGENT, "Vantrell");
    // Only these two schemes, also after a redirect; a plain-http hop is refused by the check
    // of every address below.
    api->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    api->easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    api->easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits.timeout.count()));
    api->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    api->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(limits.max_bytes, INT64_MAX)));
    api->easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    api->easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

    const CURLcode result = api->easy_perform(handle);
    if (!sink.refusal().empty()) return std::unexpected(std::string(sink.refusal()));
    if (result == CURLE_FILESIZE_EXCEEDED) return std::unexpected(std::string(too_large_text));
    if (result != CURLE_OK) return std::unexpected(api->easy_strerror(result));
    long status = 0;
    api->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return std::unexpected("the server answered " + std::to_string(status));
    return {};
}

}  // namespace vantrell::platform
