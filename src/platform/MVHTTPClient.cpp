/*
 * Runs blocking HTTPS GET requests through libcurl and turns their outcome into either a response
 * or an error with a code of its own. Both public calls end in mv_perform, which checks the URL,
 * configures a fresh easy handle and runs it. While it runs, curl calls back on the same thread
 * with headers, body pieces and progress, and these callbacks share one MVTransferState. A
 * callback that stops the transfer must record its reason there first, because mv_errorForCurlCode
 * reads that reason before it looks at curl's own code.
 */
#include "platform/MVHTTPClient.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <unistd.h>

#include <curl/curl.h>

const std::string MVHTTPClientErrorDomain = "com.morvane.http-client";

namespace {

using Clock = std::chrono::steady_clock;

// With these deleters each early return in mv_perform and isHTTPSURL releases what curl allocated.
struct MVCurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MVCurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MVCurlURLDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Why a callback stopped the transfer; curl itself only reports "aborted" or "write error".
enum class MVStopReason { None, IdleTimedOut, Cancelled, BodyTooLarge, FileError };

// Lives on the stack of mv_perform for one request. The callbacks run inside curl_easy_perform on
// the calling thread, so nothing here needs a lock; only the request's cancellation flag is shared
// with other threads.
struct MVTransferState {
    const MVHTTPRequest* request = nullptr;
    CURL* handle = nullptr;
    int fileDescriptor = -1; // -1: into `body`
    std::string body;
    // Counts body bytes for both destinations, since `body` stays empty when a file is written.
    uint64_t received = 0;
    Clock::time_point start;
    Clock::time_point lastActivity;
    // Decides two things: whether silence is being measured yet, and whether curl's single timeout
    // code is reported as a connect timeout or as an overall one.
    bool connected = false;
    MVStopReason stopReason = MVStopReason::None;
    int fileErrno = 0;
};

// Requests may start on several threads at once; call_once makes the late ones wait until the
// first has finished the global setup.
void mv_initializeCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

MVError mv_error(MVHTTPClientErrorCode code, std::string description)
{
    return MVError(MVHTTPClientErrorDomain, static_cast<int64_t>(code), std::move(description));
}

// A request without a flag cannot be cancelled.
bool mv_isCancelled(const MVTransferState& state)
{
    return state.request->cancellation && state.request->cancellation->load();
}

// Headers are not kept, but they count as activity and prove the connection stands. Returning a
// number other than the full length would make curl abort.
size_t mv_headerCallback(char* data, size_t size, size_t count, void* context)
{
    auto& state = *static_cast<MVTransferState*>(context);
    state.lastActivity = Clock::now();
    state.connected = true;
    return size * count;
}

// Returning less than `length` makes curl fail with a write error, so each stop sets `stopReason`
// before it returns 0.
size_t mv_writeCallback(char* data, size_t size, size_t count, void* context)
{
    auto& state = *static_cast<MVTransferState*>(context);
    const size_t length = size * count;
    state.lastActivity = Clock::now();
    state.connected = true;
    if (mv_isCancelled(state)) {
        state.stopReason = MVStopReason::Cancelled;
        return 0;
    }
    // Checked before the piece is stored, which also covers bodies that declare no length. With a
    // cap of 10 and 8 bytes received, a piece of 2 passes and a piece of 3 stops the transfer.
    // Pieces already written to a file stay there.
    if (state.received + length > state.request->maximumBodyBytes) {
        state.stopReason = MVStopReason::BodyTooLarge;
        return 0;
    }
    if (state.fileDescriptor < 0) {
        state.body.append(data, length);
    } else {
        // write() may take only part of the piece, so the loop goes on from where it stopped; a
        // signal before anything was written just repeats the call.
        size_t written = 0;
        while (written < length) {
            const ssize_t result = ::write(state.fileDescriptor, data + written, length - written);
            if (result < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Kept at once, because later calls may overwrite errno before the error is built.
                state.fileErrno = errno;
                state.stopReason = MVStopReason::FileError;
                return 0;
            }
            written += static_cast<size_t>(result);
        }
    }
    state.received += length;
    return length;
}

// Called about once a second while nothing moves, more often while data flows.
int mv_progressCallback(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& state = *static_cast<MVTransferState*>(context);
    // The write callback checks this too, but only here is a cancellation noticed while no body
    // arrives.
    if (mv_isCancelled(state)) {
        state.stopReason = MVStopReason::Cancelled;
        return 1;
    }
    const Clock::time_point now = Clock::now();
    if (!state.connected) {
        // Until the secure connection stands, the connect limit governs; silence counts from then.
        curl_off_t appConnectMicroseconds = 0;
        // curl reports 0 until the TLS handshake is complete.
        if (curl_easy_getinfo(state.handle, CURLINFO_APPCONNECT_TIME_T, &appConnectMicroseconds) != CURLE_OK
            || appConnectMicroseconds <= 0) {
            return 0;
        }
        state.connected = true;
        // Silence runs from the end of the handshake, not from this call. If the handshake ended
        // 1.2 s after the start and this runs at 2.0 s, 0.8 s of silence have already passed.
        state.lastActivity = state.start + std::chrono::microseconds(appConnectMicroseconds);
    }
    const double silentSeconds = std::chrono::duration<double>(now - state.lastActivity).count();
    // An idle limit of 0 or less switches this check off.
    if (state.request->idleTimeoutSeconds > 0 && silentSeconds >= state.request->idleTimeoutSeconds) {
        state.stopReason = MVStopReason::IdleTimedOut;
        return 1;
    }
    return 0;
}

// Rounds to the nearest millisecond, so 0.25 becomes 250. Zero and negative values give 0, which
// curl takes as no overall limit, but as its own default for the connect limit.
long mv_milliseconds(double seconds)
{
    return seconds <= 0 ? 0L : static_cast<long>(seconds * 1000.0 + 0.5);
}

// For messages only: 2.5 reads as "3", and anything that would round to 0 reads as "1".
std::string mv_secondsText(double seconds)
{
    const long whole = static_cast<long>(seconds + 0.5);
    return std::to_string(whole < 1 ? 1 : whole);
}

// The stop reason goes first, since curl's code would say only that a callback aborted or a write
// failed. `detail` is the error buffer; when curl left it empty, the general text for the code is
// used.
MVError mv_errorForCurlCode(CURLcode code, const MVTransferState& state, const char* detail)
{
    const MVHTTPRequest& request = *state.request;
    switch (state.stopReason) {
    case MVStopReason::IdleTimedOut:
        return mv_error(MVHTTPClientErrorCode::IdleTimedOut,
            "The request timed out: nothing arrived for " + mv_secondsText(request.idleTimeoutSeconds) + " seconds.");
    case MVStopReason::Cancelled:
        return mv_error(MVHTTPClientErrorCode::Cancelled, "The request was cancelled.");
    case MVStopReason::BodyTooLarge:
        return mv_error(MVHTTPClientErrorCode::BodyTooLarge,
            "The response is larger than " + std::to_string(request.maximumBodyBytes) + " bytes.");
    case MVStopReason::FileError: {
        MVError error = mv_error(MVHTTPClientErrorCode::FileError, "The response could not be written to disk.");
        error.underlying = std::make_shared<MVError>(MVError::posix(state.fileErrno, std::strerror(state.fileErrno)));
        return error;
    }
    case MVStopReason::None:
        break;
    }
    std::string text = detail != nullptr && detail[0] != '\0' ? detail : curl_easy_strerror(code);
    switch (code) {
    // Reached when curl itself refuses a protocol, as for a redirect that leaves https.
    case CURLE_UNSUPPORTED_PROTOCOL:
        return mv_error(MVHTTPClientErrorCode::InsecureScheme, "Only secure (https) addresses are allowed: " + text);
    case CURLE_URL_MALFORMAT:
        return mv_error(MVHTTPClientErrorCode::InvalidURL, "The address is not a valid URL.");
    // curl uses this one code for both of its limits; `connected` tells them apart.
    case CURLE_OPERATION_TIMEDOUT:
        if (!state.connected) {
            return mv_error(MVHTTPClientErrorCode::ConnectTimedOut,
                "Could not connect within " + mv_secondsText(request.connectTimeoutSeconds) + " seconds.");
        }
        return mv_error(MVHTTPClientErrorCode::TimedOut,
            "The request did not finish within " + mv_secondsText(request.totalTimeoutSeconds) + " seconds.");
    // curl raises this from the declared length, before the write callback sees a byte; the
    // message matches that of the callback's own cap.
    case CURLE_FILESIZE_EXCEEDED:
        return mv_error(MVHTTPClientErrorCode::BodyTooLarge,
            "The response is larger than " + std::to_string(request.maximumBodyBytes) + " bytes.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return mv_error(MVHTTPClientErrorCode::CannotConnect, "Could not connect to the server: " + text);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return mv_error(
            MVHTTPClientErrorCode::SecureConnectionFailed, "A secure connection to the server failed: " + text);
    default:
        return mv_error(MVHTTPClientErrorCode::TransferFailed, "The transfer failed: " + text);
    }
}

// A negative descriptor collects the body in memory. A status such as 404 still gives a response,
// because curl is not told to fail on it.
MVResult<MVHTTPResponse> mv_perform(const MVHTTPRequest& request, int fileDescriptor)
{
    // A URL that cannot be parsed fails here as well, so it is reported as InsecureScheme.
    if (!MVHTTPClient::isHTTPSURL(request.url)) {
        return mv_error(MVHTTPClientErrorCode::InsecureScheme, "Only secure (https) addresses are allowed.");
    }
    mv_initializeCurlOnce();
    std::unique_ptr<CURL, MVCurlEasyDeleter> handle(curl_easy_init());
    if (!handle) {
        return mv_error(MVHTTPClientErrorCode::TransferFailed, "The transfer could not be set up.");
    }
    CURL* curl = handle.get();

    // curl keeps only the pointer to this list, so it must live until the transfer is over.
    std::unique_ptr<curl_slist, MVCurlListDeleter> headers;
    for (const auto& [name, value] : request.headerFields) {
        // curl reads "Name:" with nothing after it as an order to leave out its own default field.
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (appended == nullptr) {
            return mv_error(MVHTTPClientErrorCode::TransferFailed, "The transfer could not be set up.");
        }
        // Appending to a list that is not empty returns the same head. Without the release, reset
        // would free the list it has just been given. After a failed append the old list is still
        // owned and gets freed.
        headers.release();
        headers.reset(appended);
    }

    MVTransferState state;
    state.request = &request;
    state.handle = curl;
    state.fileDescriptor = fileDescriptor;
    state.start = Clock::now();
    state.lastActivity = state.start;

    // Starts empty so that mv_errorForCurlCode can tell whether curl wrote a text.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool setupFailed = false;
    // curl_easy_setopt is variadic and converts nothing, so values must already have the type the
    // option expects, hence 1L and the cast to curl_off_t.
    auto set = [&](CURLoption option, auto value) {
        if (curl_easy_setopt(curl, option, value) != CURLE_OK) {
            setupFailed = true;
        }
    };
    set(CURLOPT_URL, request.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, request.maximumRedirects);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.certificateAuthorityFile.empty()) {
        set(CURLOPT_CAINFO, request.certificateAuthorityFile.c_str());
    }
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, mv_milliseconds(request.connectTimeoutSeconds));
    set(CURLOPT_TIMEOUT_MS, mv_milliseconds(request.totalTimeoutSeconds));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maximumBodyBytes));
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_HEADERFUNCTION, &mv_headerCallback);
    set(CURLOPT_HEADERDATA, &state);
    set(CURLOPT_WRITEFUNCTION, &mv_writeCallback);
    set(CURLOPT_WRITEDATA, &state);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &mv_progressCallback);
    set(CURLOPT_XFERINFODATA, &state);
    // One refused option ends the request before it connects, so a transfer cannot run without its
    // https restriction or its limits.
    if (setupFailed) {
        return mv_error(MVHTTPClientErrorCode::TransferFailed, "The transfer could not be set up.");
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        return mv_errorForCurlCode(code, state, errorBuffer);
    }
    MVHTTPResponse response;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.statusCode);
    // The string belongs to the handle and is copied before the handle is cleaned up.
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
        response.effectiveURL = effective;
    }
    response.body = std::move(state.body);
    response.bodyLength = state.received;
    return response;
}

} // namespace

// Flags of 0 mean that curl does not guess a scheme, so "example.com" is refused. The strings from
// curl_url_get are separate allocations and are freed with curl_free, which accepts null.
bool MVHTTPClient::isHTTPSURL(const std::string& url)
{
    // This can be called without a request, so it does the global setup itself.
    mv_initializeCurlOnce();
    std::unique_ptr<CURLU, MVCurlURLDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr) {
        return false;
    }
    const bool https = strcasecmp(scheme, "https") == 0;
    curl_free(scheme);
    char* host = nullptr;
    const bool hasHost
        = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr && host[0] != '\0';
    curl_free(host);
    return https && hasHost;
}

MVResult<MVHTTPResponse> MVHTTPClient::fetch(const MVHTTPRequest& request)
{
    return mv_perform(request, -1);
}

// A negative descriptor is refused here because mv_perform would take it to mean a body in memory.
MVResult<MVHTTPResponse> MVHTTPClient::download(const MVHTTPRequest& request, int fileDescriptor)
{
    if (fileDescriptor < 0) {
        return mv_error(MVHTTPClientErrorCode::FileError, "The response could not be written to disk.");
    }
    return mv_perform(request, fileDescriptor);
}
