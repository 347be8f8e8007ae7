#pragma once

// Update check and verified update download.
//
// The check fetches "/updates/latest.json" over HTTPS from the primary and then the fallback
// update server (two base URLs kept in the user defaults; with neither set a check fails at
// once without any connection), reads it into an `MVUpdateReleaseInfo` and compares it with the
// running version and build. The download fetches the release's package over HTTPS into
// "Updates" in the caches folder, verifies its SHA-256 digest and names the verified file
// "Morvane-Update" plus the URL's own extension. The program never opens, runs or installs the
// package; the caller reveals it in the file manager.
//
// Threads: the public operations may be called from any thread; the work runs on
// `MVDispatchQueue::global()` and every completion runs on the main queue, exactly once. The
// synchronous helpers block their thread and must never run on the main thread. Results are
// immutable values shared as `std::shared_ptr<const T>`. Errors have the domain
// "com.morvane.update-manager", codes `MVUpdateErrorCode`.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/MVError.h"
#include "platform/MVURL.h"

extern const std::string MVUpdateManagerErrorDomain; // "com.morvane.update-manager"

// The user-defaults keys that hold the servers' base URLs ("https://host[:port][/prefix]").
extern const std::string MVUpdatePrimaryServerURLDefaultsKey; // "updatePrimaryServerURL"
extern const std::string MVUpdateFallbackServerURLDefaultsKey; // "updateFallbackServerURL"

enum MVUpdateErrorCode : int64_t {
    MVUpdateErrorFetchFailed = 1,
    MVUpdateErrorInvalidMetadata = 2,
    MVUpdateErrorSystemTooOld = 3, // kept for the value table; the package manager checks dependencies here
    MVUpdateErrorDownloadFailed = 4,
    MVUpdateErrorVerificationFailed = 5,
    MVUpdateErrorSaveFailed = 6,
};

using MVUpdateAvailability = uint64_t;
inline constexpr MVUpdateAvailability MVUpdateAvailabilityNone = 0; // up to date, or the fetch failed
inline constexpr MVUpdateAvailability MVUpdateAvailabilityAvailable = 1;
inline constexpr MVUpdateAvailability MVUpdateAvailabilityRunningNewer = 2;

class MVUpdateReleaseAssetReferences {
public:
    MVUpdateReleaseAssetReferences(std::optional<MVURL> iconURL, std::optional<MVURL> screenshotURL)
        : iconURL(std::move(iconURL))
        , screenshotURL(std::move(screenshotURL))
    {
    }
    const std::optional<MVURL> iconURL;
    const std::optional<MVURL> screenshotURL;
};

// One published release. Absent arguments take the defaults noted.
class MVUpdateReleaseInfo {
public:
    MVUpdateReleaseInfo(std::optional<std::string> appName, std::optional<std::string> version,
        std::optional<std::string> build, std::optional<std::string> releaseDate,
        std::optional<std::string> minimumSystemVersion, std::optional<MVURL> downloadURL,
        std::optional<MVURL> fallbackDownloadURL, std::optional<std::string> sha256,
        std::optional<std::string> fileSize, std::vector<std::string> releaseNotes,
        std::shared_ptr<const MVUpdateReleaseAssetReferences> assets);

    const std::string appName; // "Morvane"
    const std::string version; // "0.0.0"
    const std::optional<std::string> build;
    const std::optional<std::string> releaseDate;
    const std::string minimumSystemVersion; // "12.0"; read and kept, gates nothing here
    const std::optional<MVURL> downloadURL;
    const std::optional<MVURL> fallbackDownloadURL;
    const std::string sha256; // lower-cased; "" when absent
    const std::optional<std::string> fileSize;
    const std::vector<std::string> releaseNotes;
    const std::shared_ptr<const MVUpdateReleaseAssetReferences> assets;
};

class MVUpdateCheckResult {
public:
    MVUpdateCheckResult(MVUpdateAvailability availability, std::optional<std::string> currentVersion,
        std::optional<std::string> currentBuild, std::shared_ptr<const MVUpdateReleaseInfo> releaseInfo,
        std::optional<MVError> error)
        : availability(availability)
        , currentVersion(currentVersion.value_or("0.0.0"))
        , currentBuild(std::move(currentBuild))
        , releaseInfo(std::move(releaseInfo))
        , error(std::move(error))
    {
    }
    const MVUpdateAvailability availability;
    const std::string currentVersion;
    const std::optional<std::string> currentBuild;
    const std::shared_ptr<const MVUpdateReleaseInfo> releaseInfo; // none when the fetch failed
    const std::optional<MVError> error;
};

class MVUpdateDownloadResult {
public:
    MVUpdateDownloadResult(std::shared_ptr<const MVUpdateReleaseInfo> releaseInfo, MVURL downloadedFileURL,
        std::optional<std::string> downloadedSHA256)
        : releaseInfo(std::move(releaseInfo))
        , downloadedFileURL(std::move(downloadedFileURL))
        , downloadedSHA256(downloadedSHA256.value_or(""))
    {
    }
    const std::shared_ptr<const MVUpdateReleaseInfo> releaseInfo;
    const MVURL downloadedFileURL; // the verified package, mode 0644
    const std::string downloadedSHA256; // 64 lower-case hexadecimal digits
};

// Transfer settings that tests change: an extra trusted CA file for their self-signed server,
// and shorter limits. The program keeps the defaults.
struct MVUpdateTransferSettings {
    std::string certificateAuthorityFile;
    double metadataTimeoutSeconds = 8; // connect, silence and whole request for the metadata
    double metadataWaitSeconds = 10; // the bound after which a check stops waiting
    double downloadConnectTimeoutSeconds = 30;
    double downloadIdleTimeoutSeconds = 30; // a download fails after this long without a byte
};

class MVUpdateManager {
public:
    using CheckCompletion = std::function<void(std::shared_ptr<const MVUpdateCheckResult>)>;
    using DownloadCompletion
        = std::function<void(std::shared_ptr<const MVUpdateDownloadResult>, std::optional<MVError>)>;

    // Without a completion nothing happens.
    static void checkForUpdates(CheckCompletion completion);
    // Without a release info or a completion nothing happens. Exactly one of result and error.
    static void downloadAndVerifyUpdate(
        std::shared_ptr<const MVUpdateReleaseInfo> releaseInfo, DownloadCompletion completion);

    // The running version and build, fixed when the program is built.
    static std::string currentApplicationVersion();
    static std::optional<std::string> currentApplicationBuild();
    static std::string requestUserAgent(); // "Morvane/<version>"

    // Synchronous steps (never on the main thread).
    static MVResult<std::shared_ptr<const MVUpdateReleaseInfo>> fetchLatestReleaseInfo();
    // The metadata candidates, primary first, from the user defaults; empty bases are skipped.
    static std::vector<std::string> metadataURLs();
    // One metadata request: the transfer's limits, and a separate bound on the wait for it.
    static MVResult<std::string> synchronousDataForURL(const std::string& url);
    static MVResult<std::shared_ptr<const MVUpdateReleaseInfo>> releaseInfoFromDictionary(const nlohmann::json& object);
    static MVResult<MVURL> updateDownloadDirectoryURL();
    // The file name a package from this URL gets: "Morvane-Update" plus the URL's extension
    // when it is made of ASCII letters, digits and dots only.
    static std::string downloadFileNameForURL(const MVURL& url);
    static MVResult<MVURL> downloadReleaseInfo(const MVUpdateReleaseInfo& releaseInfo, const MVURL& folder);
    // Downloads one URL into a temporary file in `folder`, then moves it to `destination`.
    static std::optional<MVError> downloadURL(const MVURL& source, const MVURL& folder, const MVURL& destination);
    static MVResult<std::string> sha256ForFileAtURL(const MVURL& url);

    // Pure rules.
    static std::vector<std::string> releaseNotesFromValue(const nlohmann::json& value);
    static MVUpdateAvailability availabilityForCurrentVersion(const std::string& currentVersion,
        const std::optional<std::string>& currentBuild, const MVUpdateReleaseInfo& releaseInfo);
    static int compareVersionString(const std::string& first, const std::string& second);
    static std::optional<std::string> trimmedString(const nlohmann::json& value);
    static std::optional<std::string> normalizedSHA256String(const nlohmann::json& value);
    static std::optional<MVURL> URLWithValue(const nlohmann::json& value);
    static bool stringContainsOnlyDecimalDigits(const std::string& text);
    static MVError errorWithCode(
        int64_t code, const std::string& description, std::optional<MVError> underlyingError = std::nullopt);

    static MVUpdateTransferSettings transferSettings();
    // Replaces the transfer settings for the whole process (tests only).
    static void setTransferSettings(const MVUpdateTransferSettings& settings);
};
