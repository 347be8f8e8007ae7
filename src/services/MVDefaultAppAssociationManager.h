#pragma once

// Making the player the desktop's default opener of the audio types it supports.
//
// The manager builds the targets (one per association content type, with its extensions and a
// display name), and a run changes every target in turn on its serial work queue
// "com.morvane.default-app-association", then hands one batch result to the main queue. On
// this platform the bundle identifier is the desktop id without ".desktop"
// ("com.morvane.Morvane"), the application URL is the program file, the defaults live in
// $XDG_CONFIG_HOME/mimeapps.list and a type's handlers are read in the mime-apps lookup order
// (MVXDGMimeApps.h). A run validates the installation, makes sure the desktop entry and the
// MIME package are present for the user and refreshes the user's MIME and desktop databases,
// then changes each type. Only a run writes mimeapps.list, and only the user starts a run
// (from the settings window).
//
// Threads: the targets and the run operations are called on the main thread; the synchronous
// per-target operations (`itemResultsByApplyingDefaultAssociationToTargets`, `apply…`,
// `attempt…`) run on the work queue and never on the main thread. Failures are reasons per
// target, never error values.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MVDispatch.h"
#include "platform/MVError.h"
#include "platform/MVURL.h"

extern const std::string MVDefaultAppAssociationErrorDomain; // "com.morvane.default-app-association"

// The registration status that reports missing registration tools; a run tolerates it.
inline constexpr int MVDefaultAppAssociationRegistrationToolMissingStatus = -10824;

class MVDefaultAppAssociationTarget {
public:
    MVDefaultAppAssociationTarget(
        std::string typeIdentifier, std::string displayName, std::optional<std::vector<std::string>> extensions)
        : typeIdentifier(std::move(typeIdentifier))
        , displayName(std::move(displayName))
        , extensions(extensions.value_or(std::vector<std::string>{}))
    {
    }
    const std::string typeIdentifier;
    const std::string displayName;
    const std::vector<std::string> extensions; // lower case, without ".", in the player's order
};
using MVDefaultAppAssociationTargetPtr = std::shared_ptr<const MVDefaultAppAssociationTarget>;

class MVDefaultAppAssociationItemResult {
public:
    MVDefaultAppAssociationItemResult(MVDefaultAppAssociationTargetPtr target, bool success, bool changedDefaultHandler,
        bool alreadyDefaultHandler, std::optional<std::string> resolvedHandlerBundleIdentifier,
        std::optional<std::string> failureReason)
        : target(std::move(target))
        , success(success)
        , changedDefaultHandler(changedDefaultHandler)
        , alreadyDefaultHandler(alreadyDefaultHandler)
        , resolvedHandlerBundleIdentifier(std::move(resolvedHandlerBundleIdentifier))
        , failureReason(std::move(failureReason))
    {
    }
    bool isSuccess() const { return success; }
    bool didChangeDefaultHandler() const { return changedDefaultHandler; }
    bool wasAlreadyDefaultHandler() const { return alreadyDefaultHandler; }

    const MVDefaultAppAssociationTargetPtr target;
    const bool success;
    const bool changedDefaultHandler;
    const bool alreadyDefaultHandler;
    const std::optional<std::string> resolvedHandlerBundleIdentifier;
    const std::optional<std::string> failureReason;
};
using MVDefaultAppAssociationItemResultPtr = std::shared_ptr<const MVDefaultAppAssociationItemResult>;

class MVDefaultAppAssociationBatchResult {
public:
    MVDefaultAppAssociationBatchResult(std::vector<MVDefaultAppAssociationItemResultPtr> itemResults,
        bool needsManualFollowUp, std::optional<MVURL> manualFollowUpURL,
        std::optional<std::string> manualFollowUpTitle);

    const std::vector<MVDefaultAppAssociationItemResultPtr> itemResults;
    const uint64_t attemptedCount;
    const uint64_t successCount;
    const uint64_t failureCount;
    const uint64_t changedCount;
    const uint64_t alreadyDefaultCount;
    const bool allSucceeded;
    const bool partiallySucceeded;
    const bool allFailed;
    const bool needsManualFollowUp;
    const std::optional<MVURL> manualFollowUpURL;
    const std::optional<std::string> manualFollowUpTitle;
};
using MVDefaultAppAssociationBatchResultPtr = std::shared_ptr<const MVDefaultAppAssociationBatchResult>;

using MVDefaultAppAssociationMutationMode = uint64_t;
inline constexpr MVDefaultAppAssociationMutationMode MVDefaultAppAssociationMutationModeAutomatic = 0;
inline constexpr MVDefaultAppAssociationMutationMode MVDefaultAppAssociationMutationModeConsentAware = 1;
inline constexpr MVDefaultAppAssociationMutationMode MVDefaultAppAssociationMutationModeLegacy = 2;

class MVDefaultAppAssociationManager : public std::enable_shared_from_this<MVDefaultAppAssociationManager> {
public:
    using Completion = std::function<void(MVDefaultAppAssociationBatchResultPtr)>;

    MVDefaultAppAssociationManager(std::optional<MVURL> applicationURL, std::string bundleIdentifier,
        MVDefaultAppAssociationMutationMode mutationMode = MVDefaultAppAssociationMutationModeAutomatic);

    // The running program and its desktop id, consent-aware mode first.
    static std::shared_ptr<MVDefaultAppAssociationManager> managerForCurrentApplication();

    const std::optional<MVURL>& applicationURL() const { return m_applicationURL; }
    const std::string& bundleIdentifier() const { return m_bundleIdentifier; }
    MVDefaultAppAssociationMutationMode mutationMode() const { return m_mutationMode; }
    const MVDispatchQueuePtr& workQueue() const { return m_workQueue; }

    // Built once, on first use (main thread).
    const std::vector<MVDefaultAppAssociationTargetPtr>& allSupportedAudioAssociationTargets();

    void setApplicationAsDefaultHandlerForAllSupportedAudioTypes(Completion completion);
    void setApplicationAsDefaultHandlerForTargets(
        std::vector<MVDefaultAppAssociationTargetPtr> targets, Completion completion);
    std::vector<MVDefaultAppAssociationItemResultPtr> itemResultsByApplyingDefaultAssociationToTargets(
        const std::vector<MVDefaultAppAssociationTargetPtr>& targets);

    std::optional<std::string> installationValidationFailureReason() const;
    MVURL manualFollowUpURLForCurrentInstallation() const;
    std::string manualFollowUpTitleForCurrentInstallation() const;

    // Registration: the desktop entry and the MIME package present for the user, then the
    // user's MIME and desktop databases refreshed. 0, a tool's exit status, or a negative errno
    // (MVDefaultAppAssociationRegistrationToolMissingStatus when a tool is not installed).
    int registerApplication() const;

    // One content type (the change flows).
    MVDefaultAppAssociationItemResultPtr applyDefaultAssociationToTarget(
        const MVDefaultAppAssociationTargetPtr& target);
    bool shouldUseInteractiveConsentAwareMutationFlow() const;
    MVDefaultAppAssociationItemResultPtr applyInteractiveDefaultAssociationToTarget(
        const MVDefaultAppAssociationTargetPtr& target, bool currentAppClaimsType);
    MVDefaultAppAssociationItemResultPtr applyLegacyDefaultAssociationToTarget(
        const MVDefaultAppAssociationTargetPtr& target, bool currentAppClaimsType);
    // An error, or none when the desktop confirmed the change. This desktop offers no
    // consent-aware change, so a type it knows gives 1002 and the legacy flow runs.
    std::optional<MVError> attemptWorkspaceConsentAwareAssociationForTarget(
        const MVDefaultAppAssociationTarget& target) const;

private:
    std::optional<MVURL> m_applicationURL;
    std::string m_bundleIdentifier;
    MVDefaultAppAssociationMutationMode m_mutationMode;
    MVDispatchQueuePtr m_workQueue;
    std::optional<std::vector<MVDefaultAppAssociationTargetPtr>> m_cachedTargets;
};

// Handlers of a content type, by bundle identifier (desktop id without ".desktop").
std::optional<std::string> MVDefaultRoleHandlerBundleIdentifierForContentType(std::string_view typeIdentifier);
std::vector<std::string> MVAvailableRoleHandlersForContentType(std::string_view typeIdentifier);

// Content type objects are MIME types here.
std::optional<std::string> MVRuntimeUTTypeObjectForIdentifier(std::string_view typeIdentifier);
std::optional<std::string> MVRuntimeUTTypeObjectForFilenameExtension(std::string_view extension);
bool MVRuntimeUTTypeConformsToAudio(const std::optional<std::string>& typeObject);

std::string MVDefaultAppAssociationFallbackDisplayName(
    const std::vector<std::string>& extensions, std::string_view typeIdentifier);
std::string MVDefaultAppAssociationUppercaseLabel(std::string_view text);
// A negative errno gives the system's description of it; any other status "The system returned
// error %d.".
std::string MVDefaultAppAssociationFailureReasonForOSStatus(int status);

std::string MVDefaultAppAssociationNoWritableAudioContentTypeFailureReason();
std::string MVDefaultAppAssociationInteractiveAPIUnavailableFailureReason();
std::string MVDefaultAppAssociationInteractiveAPICurrentlyUnavailableFailureReason();
