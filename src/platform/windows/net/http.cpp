/*
 * Fetches an address with GET over WinHTTP and streams the body of a 200 answer into the caller's
 * sink. The outer function owns the session, the deadline and the redirect loop; each hop is one
 * call that opens its own connection and request and returns the status with any redirect target.
 * A failure at any level comes back as text in the unexpected value, and the sink may by then have
 * taken part of a body.
 */
#include "platform/net/http.hpp"

#include <windows.h>
// After windows.h, which it builds on.
#include <winhttp.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/net/http_transfer.hpp"
#include "platform/windows/utf16.hpp"

namespace vantrell::platform {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Reads the calling thread's last error, so it has to run straight after the failed call, before
// another system call can replace the code.
std::string system_text(const char* what) {
    return std::string(what) + " failed (WinHTTP error " + std::to_string(GetLastError()) + ")";
}

std::optional<std::wstring> header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    // Called without a buffer so that it fails and reports the size needed, in bytes and with the
    // terminating null counted.
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    // On success the size leaves out the terminator: a value of 3 characters asks for 8 bytes,
    // then reports 6, and the string shrinks from 4 to 3.
    value.resize(size / sizeof(wchar_t));
    return value;
}

// One request without following redirects: the status, and the new address for a redirect.
struct Answer {
    DWORD status = 0;
    // UTF-8; stays empty when a redirect names no target, which the caller then refuses.
    std::string location;
};

std::expected<Answer, std::string> request_once(HINTERNET session, const std::string& url,
                                                std::string_view accept, net::BodySink& sink,
                                                std::chrono::steady_clock::time_point deadline) {
    std::wstring wide_url = windows::utf8_to_utf16(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for a pointer into the given string instead of a
    // copy, so wide_url has to outlive the uses of parts.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts))
        return std::unexpected("the address is malformed");
    // The parts are not null-terminated, so the lengths must be passed along.
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query is split off from the path and has to be joined again: "/a" and "?b=1" are
    // requested as "/a?b=1".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    Handle connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
    if (!connection) return std::unexpected(system_text("connecting"));
    // Certificates are checked as WinHTTP always does; no flag here ever relaxes that.
    Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return std::unexpected(system_text("opening the request"));
    // Redirects are followed by the caller, which holds every hop to the rules.
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

    std::wstring headers;
    if (!accept.empty()) headers = L"Accept: " + windows::utf8_to_utf16(accept) + L"\r\n";
    // A header length of -1 lets WinHTTP measure the null-terminated string itself.
    if (!WinHttpSendRequest(
            request.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return std::unexpected(system_text("the request"));

    Answer answer;
    DWORD size = sizeof answer.status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &answer.status, &size,
                             WINHTTP_NO_HEADER_INDEX))
        return std::unexpected(system_text("reading the answer"));
    if (answer.status >= 300 && answer.status < 400) {
        if (const auto location = header(request.get(), WINHTTP_QUERY_LOCATION))
            answer.location = windows::utf16_to_utf8_lossy(*location);
        return answer;
    }
    // Other statuses return before any reading, so an error page's body never reaches the sink.
    if (answer.status != 200) return answer;

    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // Looked at between reads: the session's timeouts limit a single wait, while this ends a
        // body that keeps arriving in small pieces.
        if (std::chrono::steady_clock::now() > deadline)
            return std::unexpected("the transfer took too long");
        DWORD got = 0;
        if (!WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got))
            return std::unexpected(system_text("reading the answer"));
        // A successful read of zero bytes marks the end of the body.
        if (got == 0) return answer;
        if (!sink.take(std::span(buffer.data(), got)))
            return std::unexpected(std::string(sink.refusal()));
    }
}

}  // namespace

std::expected<void, std::string> net::transfer(std::string_view url, std::string_view accept,
                                               const HttpLimits& limits, BodySink& sink) {
    Handle session(WinHttpOpen(L"Vantrell", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return std::unexpected(system_text("starting WinHTTP"));
    const int milliseconds = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(limits.timeout).count());
    WinHttpSetTimeouts(session.get(), milliseconds, milliseconds, milliseconds, milliseconds);
    // Set once before the first hop, so redirects share the time instead of starting it afresh.
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;

    std::string address(url);
    // Hop 0 is the original address, so five redirects are followed and a sixth ends in the error
    // below.
    for (int hop = 0; hop <= 5; ++hop) {
        const auto answer = request_once(session.get(), address, accept, sink, deadline);
        if (!answer) return std::unexpected(answer.error());
        if (answer->status == 200) return {};
        if (answer->status < 300 || answer->status >= 400)
            return std::unexpected("the server answered " + std::to_string(answer->status));
        // Onwards only over HTTPS, and only to an address the first one could have been.
        if (!answer->location.starts_with("https://") || !allowed_url(answer->location))
            return std::unexpected("the server redirected to an address that is not allowed");
        address = answer->location;
    }
    return std::unexpected("too many redirects");
}

}  // namespace vantrell::platform
