#pragma once

// HTTPS GET requests on libcurl, for the update check and the update download.
//
// - HTTPS only: a URL of any other scheme fails before a connection is made, and a redirect is
//   followed only to another https URL (a redirect elsewhere fails without connecting there).
// - Certificates and host names are always verified; a request may name an extra CA bundle
//   (tests trust their own self-signed certificate this way), never switch verification off.
// - Time limits: one for connecting (TCP and TLS), one for silence (no byte for that long),
//   and an optional overall one. A slow transfer that keeps moving is never cut off unless the
//   caller asks for an overall limit.
// - Body cap: a body larger than the cap fails the request (a declared length fails before the
//   body is read).
// - Ephemeral: no cookies, no cache, nothing kept between requests.
//
// Every call is synchronous and blocks its thread; calls on different threads are independent.
// A request may be cancelled from another thread through its cancellation flag.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MVError.h"

// Errors of the client itself (transfer failures, refused schemes, limits).
extern const std::string MVHTTPClientErrorDomain; // "com.morvane.http-client"

enum class MVHTTPClientErrorCode : int64_t {
    InsecureScheme = 1, // the URL (or a redirect) is not https
    InvalidURL = 2,
    ConnectTimedOut = 3,
    IdleTimedOut = 4, // nothing arrived for the idle limit
    TimedOut = 5, // the overall limit ran out
    BodyTooLarge = 6,
    CannotConnect = 7, // refused, unreachable, name not found
    SecureConnectionFailed = 8, // TLS handshake or certificate verification
    Cancelled = 9,
    FileError = 10, // writing the body to its file failed
    TransferFailed = 11, // anything else the transfer reported
};

struct MVHTTPRequest {
    std::string url;
    // Extra header fields, sent in this order ("Accept", "User-Agent", …). An empty value
    // removes a field that would otherwise be sent by default ("Accept: */*").
    std::vector<std::pair<std::string, std::string>> headerFields;
    double connectTimeoutSeconds = 30;
    double idleTimeoutSeconds = 30;
    // 0: none (the default). The transfer fails when it has not finished after this long.
    double totalTimeoutSeconds = 0;
    uint64_t maximumBodyBytes = 1 << 20;
    // A PEM bundle trusted in addition to the system's; empty for the system's only.
    std::string certificateAuthorityFile;
    long maximumRedirects = 8;
    // Set to true from any thread to stop the transfer (it fails with Cancelled).
    std::shared_ptr<std::atomic<bool>> cancellation;
};

struct MVHTTPResponse {
    long statusCode = 0;
    // The body of `fetch`; empty for `download`.
    std::string body;
    uint64_t bodyLength = 0;
    // The https URL that answered, after redirects.
    std::string effectiveURL;
};

class MVHTTPClient {
public:
    // GET into memory. An answer with any status is a response (the caller judges the status);
    // only transfer failures are errors.
    static MVResult<MVHTTPResponse> fetch(const MVHTTPRequest& request);

    // GET into an open file descriptor (written from its current position; not closed).
    // The body is never held in memory.
    static MVResult<MVHTTPResponse> download(const MVHTTPRequest& request, int fileDescriptor);

    // True for an absolute "https://host…" URL (scheme compared without case).
    static bool isHTTPSURL(const std::string& url);
};
