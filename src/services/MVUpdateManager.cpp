/*
 * Finds out whether an update server offers a newer release, and fetches and verifies the package
 * it names. A check runs on the global queue: it tries the configured metadata addresses in order,
 * turns the first usable JSON answer into a release record and compares that with the running
 * build. A download also runs there: it fills a temporary file, renames it into the updates folder
 * and then compares its SHA-256 with the one from the metadata. Results return on the main queue.
 * The transfer settings are process-wide behind a mutex, and a transfer works from its own copy,
 * so changes affect later transfers only.
 */
#include "services/MVUpdateManager.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "foundation/MVAppDirectories.h"
#include "foundation/MVAppUserDefaults.h"
#include "foundation/MVLocalization.h"
#include "platform/MVDigest.h"
#include "platform/MVDispatch.h"
#include "platform/MVFileDescriptor.h"
#include "platform/MVHTTPClient.h"
#include "platform/MVText.h"

#ifndef MORVANE_VERSION
// Used when the build defines no version. It compares as older than a release such as 0.0.1, so an
// unversioned build is offered one unless build numbers decide the matter.
#define MORVANE_VERSION "0.0.0"
#endif
#ifndef MORVANE_BUILD_NUMBER
// An empty number makes currentApplicationBuild() return none, and availability then rests on the
// version texts alone.
#define MORVANE_BUILD_NUMBER ""
#endif

const std::string MVUpdateManagerErrorDomain = "com.morvane.update-manager";
// The two defaults hold base addresses only; metadataURLs() appends the metadata path.
const std::string MVUpdatePrimaryServerURLDefaultsKey = "updatePrimaryServerURL";
const std::string MVUpdateFallbackServerURLDefaultsKey = "updateFallbackServerURL";

namespace {

constexpr const char* kMetadataPath = "/updates/latest.json";
// Shared by the finished package, its temporary file and the clean-up of earlier packages. After a
// change here, the clean-up no longer recognises packages saved under the old name.
constexpr const char* kDownloadBaseName = "Morvane-Update";
// 1 MiB. The metadata body is held in memory and parsed whole, so its cap is far below that of a
// package.
constexpr uint64_t kMetadataBodyCap = uint64_t{1} << 20;
// 2 GiB. The 64-bit operand matters: 2 << 30 does not fit in a 32-bit int.
constexpr uint64_t kDownloadBodyCap = uint64_t{2} << 30;
constexpr size_t kDigestChunkBytes = 65536;
constexpr size_t kMaximumExtensionLength = 16;

// A function-local static is built on first use, and the language makes that thread-safe, so the
// settings can be reached from another file's static initialiser.
std::mutex& mv_settingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared object, so a caller must hold mv_settingsMutex() for as long
// as it uses it.
MVUpdateTransferSettings& mv_settings()
{
    static MVUpdateTransferSettings settings;
    return settings;
}

// Transfers the check stopped waiting for. They are cancelled and end within about a second;
// finished ones are joined on the next abandonment, the rest when the process exits.
class MVAbandonedTransfers {
public:
    // Destroying a std::thread that is still joinable terminates the process, so whatever is left
    // must be joined here. Process exit therefore waits for transfers that have not ended yet.
    ~MVAbandonedTransfers()
    {
        std::lock_guard lock(m_mutex);
        for (auto& [thread, done] : m_threads) {
            thread.join();
        }
    }
    void add(std::thread thread, std::shared_ptr<std::atomic<bool>> done)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            // The worker sets its flag as its last step, so joining a flagged thread hardly
            // blocks. Threads without the flag are left alone, because joining them would bring
            // back the wait that the check gave up.
            if (it->second->load()) {
                it->first.join();
                // erase() returns the next element, so the iterator is advanced by hand only in
                // the other branch.
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        m_threads.emplace_back(std::move(thread), std::move(done));
    }

private:
    std::mutex m_mutex;
    // Each thread is paired with the flag that its own worker sets. The flag is shared because the
    // worker holds it too.
    std::vector<std::pair<std::thread, std::shared_ptr<std::atomic<bool>>>> m_threads;
};

void mv_abandonTransfer(std::thread thread, std::shared_ptr<std::atomic<bool>> done)
{
    // Created by the first abandonment; its destructor joins the remaining threads at exit.
    static MVAbandonedTransfers transfers;
    transfers.add(std::move(thread), std::move(done));
}

std::string mv_unableToFetchDescription()
{
    return MVLocalizedPair("无法获取更新信息。", "Unable to fetch update information.");
}

std::string mv_downloadFailedDescription()
{
    return MVLocalizedPair("下载更新包失败。", "Failed to download the update package.");
}

// The user-facing text of a transfer failure, in the interface language.
std::string mv_transferErrorDescription(const MVError& error)
{
    // The code is meaningful as an MVHTTPClientErrorCode only within the client's own domain. An
    // error from elsewhere keeps the text it came with.
    if (error.domain != MVHTTPClientErrorDomain) {
        return error.localizedDescription;
    }
    switch (static_cast<MVHTTPClientErrorCode>(error.code)) {
    case MVHTTPClientErrorCode::InsecureScheme:
        return MVLocalizedPair("只允许通过安全的 HTTPS 地址传输。", "Only secure HTTPS addresses are allowed.");
    case MVHTTPClientErrorCode::InvalidURL:
        return MVLocalizedPair("地址无效。", "The URL is invalid.");
    case MVHTTPClientErrorCode::ConnectTimedOut:
    case MVHTTPClientErrorCode::IdleTimedOut:
    case MVHTTPClientErrorCode::TimedOut:
        return MVLocalizedPair("请求超时。", "The request timed out.");
    case MVHTTPClientErrorCode::BodyTooLarge:
        return MVLocalizedPair("服务器返回的数据过大。", "The server returned more data than allowed.");
    case MVHTTPClientErrorCode::CannotConnect:
        return MVLocalizedPair("无法连接服务器。", "Could not connect to the server.");
    case MVHTTPClientErrorCode::SecureConnectionFailed:
        return MVLocalizedPair("无法与服务器建立安全连接。", "A secure connection to the server could not be made.");
    case MVHTTPClientErrorCode::Cancelled:
        return MVLocalizedPair("请求已取消。", "The request was cancelled.");
    case MVHTTPClientErrorCode::FileError:
        return MVLocalizedPair("无法写入下载的数据。", "The downloaded data could not be written.");
    // Leaves the switch to share the general text below, which also serves any code that has no
    // case here.
    case MVHTTPClientErrorCode::TransferFailed:
        break;
    }
    return MVLocalizedPair("网络传输失败。", "The network transfer failed.");
}

// A transfer failure as the update manager reports it: the code, the transfer's own text (or
// the fallback), the transfer error underneath.
MVError mv_transferFailure(int64_t code, const MVError& transferError, const std::string& fallback)
{
    std::string description = mv_transferErrorDescription(transferError);
    // Possible only for an error from another domain that carries no text, since the texts for
    // client errors are fixed.
    if (description.empty()) {
        description = fallback;
    }
    return MVUpdateManager::errorWithCode(code, description, transferError);
}

// Takes the code as a parameter so that a caller can save errno before clean-up calls overwrite
// it.
MVError mv_posixError(int code)
{
    return MVError::posix(code, std::strerror(code));
}

// Accepts lower case only; normalizedSHA256String() lowers the text before it asks.
bool mv_isASCIIHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The leading decimal integer of a version component: blanks skipped, an optional sign, digits.
// Saturates instead of overflowing.
int64_t mv_leadingInteger(const std::string& component)
{
    // Reading stops at the first character that does not fit: "12beta" gives 12, "-3" gives -3,
    // and "beta" or an empty component gives 0.
    size_t i = 0;
    while (i < component.size()
        && (component[i] == ' ' || component[i] == '\t' || component[i] == '\n' || component[i] == '\r'
            || component[i] == '\v' || component[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < component.size() && (component[i] == '+' || component[i] == '-')) {
        negative = component[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < component.size() && component[i] >= '0' && component[i] <= '9'; ++i) {
        const int digit = component[i] - '0';
        // Tests before multiplying, because signed overflow is undefined. With value
        // 922337203685477580, the digit 7 still fits and gives exactly INT64_MAX, while for the
        // digit 8 the limit drops to 922337203685477579 and the result saturates.
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            for (; i < component.size() && component[i] >= '0' && component[i] <= '9'; ++i) { }
            break;
        }
        value = value * 10 + digit;
    }
    // The negation cannot overflow: the value is at most INT64_MAX, and -INT64_MAX is
    // representable.
    return negative ? -value : value;
}

// Keeps empty components, so "1..2" gives "1", "" and "2", and an empty text gives one empty
// component. Positions therefore stay aligned when two versions are compared.
std::vector<std::string> mv_splitAtDots(const std::string& text)
{
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        components.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return components;
}

// Two texts of decimal digits compared as numbers of any size.
int mv_compareDigitStrings(const std::string& first, const std::string& second)
{
    // Without leading zeros the longer text is the larger number: "007" becomes "7" and is smaller
    // than "12". A text of zeros becomes empty, so "0" and "000" are equal.
    auto significant = [](const std::string& text) {
        const size_t start = text.find_first_not_of('0');
        return start == std::string::npos ? std::string() : text.substr(start);
    };
    const std::string a = significant(first);
    const std::string b = significant(second);
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // At equal length, character order is numeric order. This holds only for pure digits, which
    // the caller has to check first.
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The metadata path starts with a slash, so trailing slashes are dropped to avoid a double one. A
// text made only of blanks and slashes ends up empty, which metadataURLs() treats as not
// configured.
std::string mv_trimmedBaseURL(const std::string& base)
{
    std::string trimmed = MVTextTrimmingWhitespaceAndNewlines(base);
    while (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed;
}

// Meant for clean-up, where a missing file is fine and another error is often already being
// reported. It can change errno, so save that first if it is still needed.
void mv_removeFileIgnoringErrors(const std::string& path)
{
    ::unlink(path.c_str());
}

// Earlier packages with another extension go once a new one is in place: one package at a time.
void mv_removeOtherPackages(const MVURL& folder, const std::string& keptName)
{
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty range instead
    // of an exception, and nothing is removed.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path(), error)) {
        const std::string name = entry.path().filename().string();
        // Matches the bare name or the name followed by a dot, at the very start only.
        // "Morvane-Update.deb" matches; "Morvane-Update2.deb" does not, nor does a temporary file,
        // whose name starts with a dot.
        const bool isPackage = name == kDownloadBaseName || name.rfind(std::string(kDownloadBaseName) + ".", 0) == 0;
        std::error_code typeError;
        if (isPackage && name != keptName && entry.is_regular_file(typeError)) {
            mv_removeFileIgnoringErrors(entry.path().string());
        }
    }
}

} // namespace

// Fills in defaults for the fields that must have a value and lowers the digest, so later
// comparisons do not depend on letter case. The parameters share the members' names; inside the
// initialisers the names mean the parameters, and those moved from are not read again.
MVUpdateReleaseInfo::MVUpdateReleaseInfo(std::optional<std::string> appName, std::optional<std::string> version,
    std::optional<std::string> build, std::optional<std::string> releaseDate,
    std::optional<std::string> minimumSystemVersion, std::optional<MVURL> downloadURL,
    std::optional<MVURL> fallbackDownloadURL, std::optional<std::string> sha256, std::optional<std::string> fileSize,
    std::vector<std::string> releaseNotes, std::shared_ptr<const MVUpdateReleaseAssetReferences> assets)
    : appName(appName.value_or("Morvane"))
    , version(version.value_or("0.0.0"))
    , build(std::move(build))
    , releaseDate(std::move(releaseDate))
    , minimumSystemVersion(minimumSystemVersion.value_or("12.0"))
    , downloadURL(std::move(downloadURL))
    , fallbackDownloadURL(std::move(fallbackDownloadURL))
    , sha256(MVTextLowercase(sha256.value_or("")))
    , fileSize(std::move(fileSize))
    , releaseNotes(std::move(releaseNotes))
    , assets(std::move(assets))
{
}

// Settings and identity

MVUpdateTransferSettings MVUpdateManager::transferSettings()
{
    // The copy is made under the lock, so a caller never sees half-changed settings and holds no
    // lock during a transfer.
    std::lock_guard lock(mv_settingsMutex());
    return mv_settings();
}

void MVUpdateManager::setTransferSettings(const MVUpdateTransferSettings& settings)
{
    std::lock_guard lock(mv_settingsMutex());
    mv_settings() = settings;
}

std::string MVUpdateManager::currentApplicationVersion()
{
    // Trimmed because the macro comes from the build; a blank value counts as missing.
    const std::string version = MVTextTrimmingWhitespaceAndNewlines(MORVANE_VERSION);
    return version.empty() ? "0.0.0" : version;
}

std::optional<std::string> MVUpdateManager::currentApplicationBuild()
{
    const std::string build = MVTextTrimmingWhitespaceAndNewlines(MORVANE_BUILD_NUMBER);
    if (build.empty()) {
        return std::nullopt;
    }
    return build;
}

std::string MVUpdateManager::requestUserAgent()
{
    return "Morvane/" + currentApplicationVersion();
}

MVError MVUpdateManager::errorWithCode(
    int64_t code, const std::string& description, std::optional<MVError> underlyingError)
{
    MVError error(MVUpdateManagerErrorDomain, code, description);
    if (underlyingError) {
        // The cause is held as a shared pointer to const, so copies of the error refer to one
        // unchanging cause.
        error.underlying = std::make_shared<const MVError>(std::move(*underlyingError));
    }
    return error;
}

// The check

void MVUpdateManager::checkForUpdates(CheckCompletion completion)
{
    // Without a completion there is nobody to tell, so no request is made.
    if (!completion) {
        return;
    }
    const std::string version = currentApplicationVersion();
    const std::optional<std::string> build = currentApplicationBuild();
    MVDispatchQueue::global()->async([completion = std::move(completion), version, build] {
        std::shared_ptr<const MVUpdateCheckResult> result;
        auto fetched = fetchLatestReleaseInfo();
        if (!fetched.ok()) {
            // A failed check also reports "none" as its availability, so a caller must look at the
            // error before telling the user that the program is up to date.
            result = std::make_shared<const MVUpdateCheckResult>(
                MVUpdateAvailabilityNone, version, build, nullptr, fetched.error());
        } else {
            // The release's minimum system version gates nothing here: the package manager
            // checks a package's dependencies when it is installed.
            const MVUpdateAvailability availability = availabilityForCurrentVersion(version, build, **fetched);
            result = std::make_shared<const MVUpdateCheckResult>(availability, version, build, *fetched, std::nullopt);
        }
        // Captured by value, because this block may run after the background block has ended.
        MVDispatchQueue::main()->async([completion, result] { completion(result); });
    });
}

std::vector<std::string> MVUpdateManager::metadataURLs()
{
    std::vector<std::string> urls;
    // The order is the order of trial: the primary server first, then the fallback.
    for (const std::string* key : {&MVUpdatePrimaryServerURLDefaultsKey, &MVUpdateFallbackServerURLDefaultsKey}) {
        // An unset key and a blank one are both skipped, so the list can be empty;
        // fetchLatestReleaseInfo() reports that case separately.
        const std::string base = mv_trimmedBaseURL(MVAppUserDefaults().stringForKey(*key).value_or(""));
        if (!base.empty()) {
            urls.push_back(base + kMetadataPath);
        }
    }
    return urls;
}

MVResult<std::shared_ptr<const MVUpdateReleaseInfo>> MVUpdateManager::fetchLatestReleaseInfo()
{
    const std::vector<std::string> urls = metadataURLs();
    if (urls.empty()) {
        // Nothing was tried: "try again later" would never help.
        return errorWithCode(MVUpdateErrorFetchFailed,
            MVLocalizedPair("这个版本没有配置更新服务器，无法在这里检查更新。请通过安装它的软件包管理器更新。",
                "No update server is configured for this build, so updates cannot be checked here. Update it "
                "through the package manager that installed it."));
    }
    // Holds only the most recent failure. When both servers fail, the fallback server's error is
    // the one reported.
    std::optional<MVError> lastError;
    for (const std::string& url : urls) {
        auto body = synchronousDataForURL(url);
        if (!body.ok()) {
            lastError = body.error();
            continue;
        }
        // Starts as null and stays null if parsing throws, so the object test below catches broken
        // JSON as well as valid JSON of another type, such as an array.
        nlohmann::json object;
        try {
            object = nlohmann::json::parse(*body);
        } catch (const nlohmann::json::exception& exception) {
            // Kept so that the format error built next carries the parser's message as its cause.
            lastError = MVError(MVCocoaErrorDomain, 3840, exception.what());
        }
        if (!object.is_object()) {
            lastError = errorWithCode(MVUpdateErrorInvalidMetadata,
                MVLocalizedPair("更新信息格式无效。", "The update metadata format is invalid."), lastError);
            continue;
        }
        auto info = releaseInfoFromDictionary(object);
        // A well-formed answer without the required fields counts as a failure too, so the next
        // server still gets its chance.
        if (!info.ok()) {
            lastError = info.error();
            continue;
        }
        return *info;
    }
    if (lastError) {
        return *lastError;
    }
    return errorWithCode(MVUpdateErrorFetchFailed, mv_unableToFetchDescription());
}

MVResult<std::string> MVUpdateManager::synchronousDataForURL(const std::string& url)
{
    const MVUpdateTransferSettings settings = transferSettings();
    MVHTTPRequest request;
    request.url = url;
    request.headerFields = {{"Accept", "application/json"}, {"User-Agent", requestUserAgent()}};
    // The same limit covers connecting, idling and the whole transfer; metadataWaitSeconds
    // separately bounds how long this thread waits for the worker.
    request.connectTimeoutSeconds = settings.metadataTimeoutSeconds;
    request.idleTimeoutSeconds = settings.metadataTimeoutSeconds;
    request.totalTimeoutSeconds = settings.metadataTimeoutSeconds;
    request.maximumBodyBytes = kMetadataBodyCap;
    request.certificateAuthorityFile = settings.certificateAuthorityFile;
    // The worker gets a copy of the request, but both copies point to this one flag, so setting it
    // here reaches the running transfer.
    request.cancellation = std::make_shared<std::atomic<bool>>(false);

    // The transfer runs on a thread of its own so that the check can stop waiting after a fixed
    // bound even if the transfer ignored its own limits; a late answer is dropped.
    struct Exchange {
        MVDispatchSemaphore finished;
        std::optional<MVResult<MVHTTPResponse>> response;
    };
    // Shared with the worker, which can outlive this call after a timeout and must still have
    // somewhere to put its answer.
    auto exchange = std::make_shared<Exchange>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([exchange, request, done] {
        // The order matters: the response is stored before the signal lets the waiting thread read
        // it, and the done flag comes last so that whoever joins on it finds a thread about to
        // end.
        exchange->response.emplace(MVHTTPClient::fetch(request));
        exchange->finished.signal();
        done->store(true);
    });
    if (!exchange->finished.wait(settings.metadataWaitSeconds)) {
        // Cancel first, then hand the thread over: a joinable thread must not be destroyed here,
        // and joining it would exceed the bound. The exchange is not read on this path, since the
        // worker may still be writing to it.
        request.cancellation->store(true);
        mv_abandonTransfer(std::move(worker), std::move(done));
        return errorWithCode(MVUpdateErrorFetchFailed,
            MVLocalizedPair("获取更新信息超时。", "Timed out while fetching update information."));
    }
    // After the signal the worker has only its flag left to set, so this join is short. From here
    // on this thread alone uses the response and may move the body out.
    worker.join();
    MVResult<MVHTTPResponse>& response = *exchange->response;
    if (!response.ok()) {
        return mv_transferFailure(MVUpdateErrorFetchFailed, response.error(), mv_unableToFetchDescription());
    }
    // An empty body fails even with a success status, so an empty 200 answer is reported as an
    // invalid response (200).
    if (response->statusCode >= 200 && response->statusCode <= 299 && !response->body.empty()) {
        return std::move(response->body);
    }
    return errorWithCode(MVUpdateErrorFetchFailed,
        MVLocalizedFormat("更新服务器返回了无效响应（%ld）。", "The update server returned an invalid response (%ld).",
            static_cast<int64_t>(response->statusCode)));
}

MVResult<std::shared_ptr<const MVUpdateReleaseInfo>> MVUpdateManager::releaseInfoFromDictionary(
    const nlohmann::json& object)
{
    // Gives a null value for a missing key, so the helpers treat missing and wrongly typed fields
    // alike. find() on JSON that is not an object returns end(), which lets the lookups below run
    // before the type test.
    auto field = [&](const char* key) -> const nlohmann::json& {
        static const nlohmann::json absent;
        const auto found = object.find(key);
        return found == object.end() ? absent : *found;
    };
    const std::optional<std::string> appName = trimmedString(field("app"));
    const std::optional<std::string> version = trimmedString(field("version"));
    const std::optional<std::string> minimumSystemVersion = trimmedString(field("minMacOS"));
    const std::optional<std::string> sha256 = normalizedSHA256String(field("sha256"));
    const std::optional<MVURL> downloadURL = URLWithValue(field("downloadUrl"));
    // The digest is required because the downloaded package is verified against it. Build, date,
    // fallback address, file size, notes and assets may be missing without the record being
    // refused.
    if (!object.is_object() || !appName || !version || !minimumSystemVersion || !sha256 || !downloadURL) {
        return errorWithCode(MVUpdateErrorInvalidMetadata,
            MVLocalizedPair("更新信息缺少必要字段。", "The update metadata is missing required fields."));
    }
    // Stays null unless the metadata holds an object here. Within such an object, the icon and the
    // screenshot may each be missing.
    std::shared_ptr<const MVUpdateReleaseAssetReferences> assets;
    if (const nlohmann::json& value = field("assets"); value.is_object()) {
        const auto icon = value.find("icon");
        const auto screenshot = value.find("screenshot");
        assets = std::make_shared<const MVUpdateReleaseAssetReferences>(
            icon == value.end() ? std::nullopt : URLWithValue(*icon),
            screenshot == value.end() ? std::nullopt : URLWithValue(*screenshot));
    }
    return std::make_shared<const MVUpdateReleaseInfo>(appName, version, trimmedString(field("build")),
        trimmedString(field("date")), minimumSystemVersion, downloadURL, URLWithValue(field("fallbackDownloadUrl")),
        sha256, trimmedString(field("fileSize")), releaseNotesFromValue(field("releaseNotes")), assets);
}

std::vector<std::string> MVUpdateManager::releaseNotesFromValue(const nlohmann::json& value)
{
    std::vector<std::string> notes;
    // Only an array is read: a single string gives no notes. Elements that are blank or not
    // strings are skipped, so there can be fewer notes than elements.
    if (!value.is_array()) {
        return notes;
    }
    for (const nlohmann::json& element : value) {
        if (std::optional<std::string> note = trimmedString(element)) {
            notes.push_back(std::move(*note));
        }
    }
    return notes;
}

MVUpdateAvailability MVUpdateManager::availabilityForCurrentVersion(const std::string& currentVersion,
    const std::optional<std::string>& currentBuild, const MVUpdateReleaseInfo& releaseInfo)
{
    // The order is that of the running program relative to the release: negative means the release
    // is newer.
    auto availabilityForOrder = [](int order) {
        return order < 0 ? MVUpdateAvailabilityAvailable
                         : (order > 0 ? MVUpdateAvailabilityRunningNewer : MVUpdateAvailabilityNone);
    };
    // Two numeric builds decide alone and the versions are ignored: version 2.0 build 100 against
    // version 1.9 build 101 is an available update. If either build is missing or holds anything
    // but digits, the versions decide.
    if (currentBuild && releaseInfo.build && stringContainsOnlyDecimalDigits(*currentBuild)
        && stringContainsOnlyDecimalDigits(*releaseInfo.build)) {
        return availabilityForOrder(mv_compareDigitStrings(*currentBuild, *releaseInfo.build));
    }
    return availabilityForOrder(compareVersionString(currentVersion, releaseInfo.version));
}

int MVUpdateManager::compareVersionString(const std::string& first, const std::string& second)
{
    const std::vector<std::string> a = mv_splitAtDots(first);
    const std::vector<std::string> b = mv_splitAtDots(second);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // A missing component counts as 0, so "1.2" equals "1.2.0". Components compare as numbers,
        // so "1.10" is newer than "1.9", and text after the digits is ignored: "1.2-beta" equals
        // "1.2".
        const int64_t x = i < a.size() ? mv_leadingInteger(a[i]) : 0;
        const int64_t y = i < b.size() ? mv_leadingInteger(b[i]) : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

std::optional<std::string> MVUpdateManager::trimmedString(const nlohmann::json& value)
{
    // Numbers are not converted: a build written as 42 instead of "42" counts as missing.
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string trimmed = MVTextTrimmingWhitespaceAndNewlines(value.get_ref<const std::string&>());
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::string> MVUpdateManager::normalizedSHA256String(const nlohmann::json& value)
{
    std::optional<std::string> text = trimmedString(value);
    if (!text) {
        return std::nullopt;
    }
    std::string lowered = MVTextLowercase(*text);
    // SHA-256 has 256 bits at four bits per hex digit, hence exactly 64 characters.
    if (lowered.size() != 64) {
        return std::nullopt;
    }
    for (char c : lowered) {
        if (!mv_isASCIIHexDigit(c)) {
            return std::nullopt;
        }
    }
    return lowered;
}

std::optional<MVURL> MVUpdateManager::URLWithValue(const nlohmann::json& value)
{
    std::optional<std::string> text = trimmedString(value);
    if (!text) {
        return std::nullopt;
    }
    // The scheme is not examined here; downloadURL() refuses an address that is not HTTPS.
    return MVURL::URLWithString(*text);
}

bool MVUpdateManager::stringContainsOnlyDecimalDigits(const std::string& text)
{
    // An empty text is refused, since mv_compareDigitStrings() would otherwise take it for zero.
    // Signs and blanks are refused too.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The download

void MVUpdateManager::downloadAndVerifyUpdate(
    std::shared_ptr<const MVUpdateReleaseInfo> releaseInfo, DownloadCompletion completion)
{
    // With either argument missing it returns without calling the completion, so a caller must not
    // wait for one.
    if (!releaseInfo || !completion) {
        return;
    }
    MVDispatchQueue::global()->async([releaseInfo = std::move(releaseInfo), completion = std::move(completion)] {
        // Each path below calls this once and then ends. The inner block copies what it needs,
        // because it may run after this block and its locals are gone.
        auto complete = [&](std::shared_ptr<const MVUpdateDownloadResult> result, std::optional<MVError> error) {
            MVDispatchQueue::main()->async([completion, result, error] { completion(result, error); });
        };
        auto folder = updateDownloadDirectoryURL();
        if (!folder.ok()) {
            complete(nullptr,
                errorWithCode(MVUpdateErrorSaveFailed,
                    MVLocalizedPair("无法准备更新下载目录。", "Unable to prepare the update download directory."),
                    folder.error()));
            return;
        }
        // On success the package already has its final name although its digest is still
        // unchecked. Any failure after this point must therefore remove the file before reporting.
        auto destination = downloadReleaseInfo(*releaseInfo, *folder);
        if (!destination.ok()) {
            complete(nullptr, destination.error());
            return;
        }
        auto digest = sha256ForFileAtURL(*destination);
        if (!digest.ok()) {
            mv_removeFileIgnoringErrors(destination->path());
            complete(nullptr,
                errorWithCode(MVUpdateErrorVerificationFailed,
                    MVLocalizedPair("无法校验更新包完整性。", "Unable to verify the update package integrity."),
                    digest.error()));
            return;
        }
        // This compares content, not transfer success. A mismatch ends the attempt; the fallback
        // address is used only when a transfer or a save fails.
        if (MVTextLowercase(*digest) != MVTextLowercase(releaseInfo->sha256)) {
            mv_removeFileIgnoringErrors(destination->path());
            complete(nullptr,
                errorWithCode(MVUpdateErrorVerificationFailed,
                    MVLocalizedPair("更新包校验失败，文件已删除。",
                        "The update package checksum failed verification and the file was removed.")));
            return;
        }
        complete(std::make_shared<const MVUpdateDownloadResult>(releaseInfo, *destination, *digest), std::nullopt);
    });
}

MVResult<MVURL> MVUpdateManager::updateDownloadDirectoryURL()
{
    const MVURL folder = MVAppCachesDirectoryURL().URLByAppendingPathComponent("Updates", true);
    MVError error;
    // The directory error is returned as it is; the caller wraps it in its own save error.
    if (!MVEnsureDirectoryExistsAtURL(folder, true, &error)) {
        return error;
    }
    return folder;
}

std::string MVUpdateManager::downloadFileNameForURL(const MVURL& url)
{
    const std::string extension = url.pathExtension();
    // The extension comes from the server's address, so only a short one of ASCII letters, digits
    // and dots enters the file name. "deb" gives "Morvane-Update.deb"; an empty, longer or unusual
    // one gives the bare "Morvane-Update".
    bool usable = !extension.empty() && extension.size() <= kMaximumExtensionLength;
    for (char c : extension) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        usable = usable && allowed;
    }
    return usable ? std::string(kDownloadBaseName) + "." + extension : std::string(kDownloadBaseName);
}

MVResult<MVURL> MVUpdateManager::downloadReleaseInfo(const MVUpdateReleaseInfo& releaseInfo, const MVURL& folder)
{
    std::vector<MVURL> candidates;
    if (releaseInfo.downloadURL) {
        candidates.push_back(*releaseInfo.downloadURL);
    }
    if (releaseInfo.fallbackDownloadURL) {
        candidates.push_back(*releaseInfo.fallbackDownloadURL);
    }
    std::optional<MVError> lastError;
    for (const MVURL& candidate : candidates) {
        const std::string name = downloadFileNameForURL(candidate);
        const MVURL destination = folder.URLByAppendingPathComponent(name, false);
        // An engaged optional means failure here, and the loop moves on to the next address; none
        // means the file is in place.
        if (std::optional<MVError> error = downloadURL(candidate, folder, destination)) {
            lastError = std::move(error);
            continue;
        }
        // Runs only after the new file has its name, so a failed transfer leaves packages with
        // other extensions where they are.
        mv_removeOtherPackages(folder, name);
        return destination;
    }
    if (lastError) {
        return *lastError;
    }
    return errorWithCode(MVUpdateErrorDownloadFailed, mv_downloadFailedDescription());
}

std::optional<MVError> MVUpdateManager::downloadURL(const MVURL& source, const MVURL& folder, const MVURL& destination)
{
    const MVUpdateTransferSettings settings = transferSettings();
    MVHTTPRequest request;
    request.url = source.absoluteString();
    request.headerFields = {{"User-Agent", requestUserAgent()}, {"Accept", ""}};
    request.connectTimeoutSeconds = settings.downloadConnectTimeoutSeconds;
    request.idleTimeoutSeconds = settings.downloadIdleTimeoutSeconds;
    request.totalTimeoutSeconds = 0; // a large package on a slow line may take as long as it keeps moving
    request.maximumBodyBytes = kDownloadBodyCap;
    request.certificateAuthorityFile = settings.certificateAuthorityFile;
    if (!MVHTTPClient::isHTTPSURL(request.url)) {
        // Refused before any file or connection is made.
        auto refused = MVHTTPClient::fetch(request);
        return mv_transferFailure(MVUpdateErrorDownloadFailed, refused.error(), mv_downloadFailedDescription());
    }

    // Prepared once for the save failures below, which reuse its code and text and add the system
    // error as the cause.
    const MVError saveFailed = errorWithCode(MVUpdateErrorSaveFailed,
        MVLocalizedPair("无法保存更新包到本地。", "Unable to save the downloaded update package."));
    // mkostemp() replaces the X characters in this string, so afterwards it holds the real path.
    // Using the destination's folder keeps both names on one file system, which rename() requires.
    std::string temporaryPath = folder.path() + "/." + kDownloadBaseName + "-XXXXXX";
    MVFileDescriptor file(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (!file.valid()) {
        return errorWithCode(saveFailed.code, saveFailed.localizedDescription, mv_posixError(errno));
    }
    auto response = MVHTTPClient::download(request, file.get());
    if (!response.ok()) {
        mv_removeFileIgnoringErrors(temporaryPath);
        return mv_transferFailure(MVUpdateErrorDownloadFailed, response.error(), mv_downloadFailedDescription());
    }
    // A completed transfer can still be an HTTP error, and the file may then hold an error page
    // instead of a package.
    if (response->statusCode < 200 || response->statusCode > 299) {
        mv_removeFileIgnoringErrors(temporaryPath);
        return errorWithCode(MVUpdateErrorDownloadFailed, mv_downloadFailedDescription());
    }
    // mkostemp() creates the file for its owner only; 0644 lets other accounts read it too. The
    // data is flushed before the rename, so that the final name is not given to content that has
    // yet to reach the disk.
    if (::fchmod(file.get(), 0644) != 0 || ::fsync(file.get()) != 0) {
        // Saved at once, because removing the file can overwrite errno.
        const int code = errno;
        mv_removeFileIgnoringErrors(temporaryPath);
        return errorWithCode(saveFailed.code, saveFailed.localizedDescription, mv_posixError(code));
    }
    file.reset();
    mv_removeFileIgnoringErrors(destination.path());
    if (::rename(temporaryPath.c_str(), destination.path().c_str()) != 0) {
        const int code = errno;
        mv_removeFileIgnoringErrors(temporaryPath);
        return errorWithCode(saveFailed.code, saveFailed.localizedDescription, mv_posixError(code));
    }
    return std::nullopt;
}

MVResult<std::string> MVUpdateManager::sha256ForFileAtURL(const MVURL& url)
{
    MVFileDescriptor file(::open(url.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!url.isFileURL() || !file.valid()) {
        return errorWithCode(MVUpdateErrorVerificationFailed,
            MVLocalizedPair("无法读取更新包用于校验。", "Unable to read the update package for verification."));
    }
    MVSHA256 digest;
    // Reading in fixed chunks keeps memory use the same for a package of any size up to the 2 GiB
    // cap.
    std::vector<uint8_t> buffer(kDigestChunkBytes);
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count == 0) {
            break;
        }
        if (count < 0) {
            // A signal interrupted the read before any data arrived; nothing is lost, so the read
            // is repeated.
            if (errno == EINTR) {
                continue;
            }
            return errorWithCode(MVUpdateErrorVerificationFailed,
                MVLocalizedPair("更新包校验失败。", "Failed to verify the update package."), mv_posixError(errno));
        }
        // A read may return fewer bytes than asked for; only the bytes received go into the
        // digest, as the rest of the buffer can hold data from an earlier round.
        digest.update(buffer.data(), static_cast<size_t>(count));
    }
    return MVHexString(digest.finish());
}
