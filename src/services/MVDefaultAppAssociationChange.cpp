// Changing the default opener of one content type: read the current handler, choose the flow,
// write the default and judge the outcome by reading the handler back.

#include <algorithm>

#include "foundation/MVLocalization.h"
#include "foundation/MVSupportedMediaTypes.h"
#include "platform/MVXDGMimeApps.h"
#include "services/MVDefaultAppAssociationMIMETypes.h"
#include "services/MVDefaultAppAssociationManager.h"

namespace {

// Stripped from ids the desktop reports and appended again when a default is written, so every
// comparison here is made on the bare identifier.
constexpr const char* kDesktopSuffix = ".desktop";
// The next two codes belong to MVDefaultAppAssociationErrorDomain, and they are the pair that
// sends the interactive flow back to the direct write.
constexpr int64_t kNoWritableContentTypeCode = 1001;
constexpr int64_t kInteractiveAPIUnavailableCode = 1002;
// Used with MVCocoaErrorDomain, as is the code below; an error with either one is reported to the
// user and does not lead to the direct write.
constexpr int64_t kFeatureUnsupportedCode = 3328;
constexpr int64_t kNoSuchFileCode = 4;

// Turns "com.morvane.Morvane.desktop" into "com.morvane.Morvane". An id without the suffix, or one
// that is nothing but the suffix, comes back unchanged. Only a missing id gives none, and
// MVAvailableRoleHandlersForContentType depends on that when it dereferences the result.
std::optional<std::string> mv_bundleIdentifierForDesktopId(const std::optional<std::string>& desktopId)
{
    if (!desktopId) {
        return std::nullopt;
    }
    const std::string& id = *desktopId;
    const size_t suffix = std::char_traits<char>::length(kDesktopSuffix);
    if (id.size() > suffix && id.compare(id.size() - suffix, suffix, kDesktopSuffix) == 0) {
        return id.substr(0, id.size() - suffix);
    }
    return id;
}

std::string mv_unclaimedTypeReason()
{
    return MVLocalizedPair("当前安装包还没有向系统声明可打开这一类音频，系统因此拒绝了默认打开方式修改。",
        "This installed app does not currently claim that it can open this audio type, so the system rejected the "
        "default-handler change.");
}

std::string mv_unconfirmedChangeReason()
{
    return MVLocalizedPair("系统没有确认新的默认打开方式。", "The system did not confirm the new default handler.");
}

MVDefaultAppAssociationItemResultPtr mv_success(const MVDefaultAppAssociationTargetPtr& target, bool changed,
    bool already, const std::optional<std::string>& handler)
{
    return std::make_shared<const MVDefaultAppAssociationItemResult>(
        target, true, changed, already, handler, std::nullopt);
}

// The handler is the one read back after the attempt, so the caller can show who still opens the
// type; it may be missing.
MVDefaultAppAssociationItemResultPtr mv_failure(const MVDefaultAppAssociationTargetPtr& target,
    const std::optional<std::string>& handler, const std::string& reason)
{
    return std::make_shared<const MVDefaultAppAssociationItemResult>(target, false, false, false, handler, reason);
}

} // namespace

// Goes from content type to MIME type to desktop id. None means either that the type has no MIME
// type in the table or that the desktop reports no default for it.
std::optional<std::string> MVDefaultRoleHandlerBundleIdentifierForContentType(std::string_view typeIdentifier)
{
    const std::optional<std::string> mimeType = MVRuntimeUTTypeObjectForIdentifier(typeIdentifier);
    if (!mimeType) {
        return std::nullopt;
    }
    return mv_bundleIdentifierForDesktopId(MVXDG::defaultApplicationForMIMEType(*mimeType));
}

// Returns bare identifiers in the order the desktop lists them; a type without a MIME type gives
// an empty list.
std::vector<std::string> MVAvailableRoleHandlersForContentType(std::string_view typeIdentifier)
{
    std::vector<std::string> handlers;
    const std::optional<std::string> mimeType = MVRuntimeUTTypeObjectForIdentifier(typeIdentifier);
    if (!mimeType) {
        return handlers;
    }
    for (const std::string& id : MVXDG::applicationsForMIMEType(*mimeType)) {
        handlers.push_back(*mv_bundleIdentifierForDesktopId(id));
    }
    return handlers;
}

// The "type object" is simply the MIME type text, for example "audio/flac" for "org.xiph.flac".
std::optional<std::string> MVRuntimeUTTypeObjectForIdentifier(std::string_view typeIdentifier)
{
    if (typeIdentifier.empty()) {
        return std::nullopt;
    }
    return MVMIMETypeForAudioAssociationContentType(typeIdentifier);
}

// Takes two lookups, extension to preferred content type and then content type to MIME type; a
// miss in either gives none.
std::optional<std::string> MVRuntimeUTTypeObjectForFilenameExtension(std::string_view extension)
{
    if (extension.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> contentType
        = MVPreferredAudioAssociationContentTypeIdentifierForFilenameExtension(extension);
    return contentType ? MVMIMETypeForAudioAssociationContentType(*contentType) : std::nullopt;
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test:
// "audio/mpeg" passes, while "video/mp4" and a missing type do not.
bool MVRuntimeUTTypeConformsToAudio(const std::optional<std::string>& typeObject)
{
    return typeObject && typeObject->rfind("audio/", 0) == 0;
}

std::string MVDefaultAppAssociationNoWritableAudioContentTypeFailureReason()
{
    return MVLocalizedPair(
        "系统没有提供可写回的音频内容类型对象。", "The system did not provide a writable audio content type object.");
}

std::string MVDefaultAppAssociationInteractiveAPIUnavailableFailureReason()
{
    return MVLocalizedPair("当前系统没有提供可交互的默认关联接口。",
        "This system does not provide the interactive default-association API.");
}

std::string MVDefaultAppAssociationInteractiveAPICurrentlyUnavailableFailureReason()
{
    return MVLocalizedPair("默认关联接口当前不可用。", "The default-association API is currently unavailable.");
}

MVDefaultAppAssociationItemResultPtr MVDefaultAppAssociationManager::applyDefaultAssociationToTarget(
    const MVDefaultAppAssociationTargetPtr& target)
{
    const std::optional<std::string> current
        = MVDefaultRoleHandlerBundleIdentifierForContentType(target->typeIdentifier);
    // Already the default: return before any write, with changed false and already true, so the
    // batch does not count it as a change.
    if (current && *current == m_bundleIdentifier) {
        return mv_success(target, false, true, current);
    }
    const std::vector<std::string> handlers = MVAvailableRoleHandlersForContentType(target->typeIdentifier);
    // Whether the desktop lists this program as an opener does not decide if the change is tried.
    // It only selects the explanation when the change fails without a more specific error.
    const bool claims = !m_bundleIdentifier.empty()
        && std::find(handlers.begin(), handlers.end(), m_bundleIdentifier) != handlers.end();
    if (shouldUseInteractiveConsentAwareMutationFlow()) {
        return applyInteractiveDefaultAssociationToTarget(target, claims);
    }
    return applyLegacyDefaultAssociationToTarget(target, claims);
}

// Only the explicit consent-aware mode selects the interactive flow; automatic behaves like
// legacy.
bool MVDefaultAppAssociationManager::shouldUseInteractiveConsentAwareMutationFlow() const
{
    if (m_mutationMode == MVDefaultAppAssociationMutationModeConsentAware) {
        return true;
    }
    if (m_mutationMode == MVDefaultAppAssociationMutationModeLegacy) {
        return false;
    }
    // Automatic: the desktop offers no consent-aware change.
    return false;
}

// Writes the default directly, then decides by reading the handler back. A matching handler is a
// success even if the write returned an error status, and a zero status without a matching handler
// is still a failure.
MVDefaultAppAssociationItemResultPtr MVDefaultAppAssociationManager::applyLegacyDefaultAssociationToTarget(
    const MVDefaultAppAssociationTargetPtr& target, bool currentAppClaimsType)
{
    const std::optional<std::string> mimeType = MVRuntimeUTTypeObjectForIdentifier(target->typeIdentifier);
    // A type with no MIME type cannot be written, so it takes the invalid-argument status and
    // fails below with that error's text.
    const int status
        = mimeType ? MVXDG::setDefaultApplicationForMIMEType(*mimeType, m_bundleIdentifier + kDesktopSuffix) : -EINVAL;
    const std::optional<std::string> handler
        = MVDefaultRoleHandlerBundleIdentifierForContentType(target->typeIdentifier);
    if (handler && *handler == m_bundleIdentifier) {
        return mv_success(target, true, false, handler);
    }
    // A concrete error explains more than the general texts, so it goes first. The claim matters
    // only when the write reported success but the handler did not change.
    if (status != 0) {
        return mv_failure(target, handler, MVDefaultAppAssociationFailureReasonForOSStatus(status));
    }
    return mv_failure(target, handler, currentAppClaimsType ? mv_unconfirmedChangeReason() : mv_unclaimedTypeReason());
}

// Tries the consent request first. Two of this module's own codes mean the request cannot be made
// for this type or on this system, and then the direct write takes over. Any other outcome is
// judged by the handler read back, as in the legacy flow.
MVDefaultAppAssociationItemResultPtr MVDefaultAppAssociationManager::applyInteractiveDefaultAssociationToTarget(
    const MVDefaultAppAssociationTargetPtr& target, bool currentAppClaimsType)
{
    const std::optional<MVError> error = attemptWorkspaceConsentAwareAssociationForTarget(*target);
    if (error && error->domain == MVDefaultAppAssociationErrorDomain
        && (error->code == kNoWritableContentTypeCode || error->code == kInteractiveAPIUnavailableCode)) {
        return applyLegacyDefaultAssociationToTarget(target, currentAppClaimsType);
    }
    const std::optional<std::string> handler
        = MVDefaultRoleHandlerBundleIdentifierForContentType(target->typeIdentifier);
    if (handler && *handler == m_bundleIdentifier) {
        return mv_success(target, true, false, handler);
    }
    std::string reason;
    // The order matters: a cancellation gets its own wording even if the error brings a
    // description, then the error's description is used, and the general texts come last.
    if (error && error->isUserCancelled()) {
        reason = MVLocalizedPair("你取消了系统确认，此类型的默认打开方式没有改动。",
            "You cancelled the system confirmation, so this file type was not changed.");
    } else if (error && !error->localizedDescription.empty()) {
        reason = error->localizedDescription;
    } else {
        reason = currentAppClaimsType ? mv_unconfirmedChangeReason() : mv_unclaimedTypeReason();
    }
    return mv_failure(target, handler, reason);
}

// The checks run in order and the first that fails picks the error. "public.mp3" in an installed
// program maps to audio/mpeg, passes them all and ends with code 1002, so the caller goes on to
// the direct write. An empty identifier stops at code 3328 and is reported as a failure.
std::optional<MVError> MVDefaultAppAssociationManager::attemptWorkspaceConsentAwareAssociationForTarget(
    const MVDefaultAppAssociationTarget& target) const
{
    if (target.typeIdentifier.empty()) {
        return MVError(MVCocoaErrorDomain, kFeatureUnsupportedCode,
            MVLocalizedPair("缺少内容类型标识符，无法请求系统确认。",
                "Missing content type identifier, so the app cannot request system confirmation."));
    }
    if (!m_applicationURL || !m_applicationURL->isFileURL()) {
        return MVError(MVCocoaErrorDomain, kNoSuchFileCode,
            MVLocalizedPair("当前应用路径无效，无法请求系统确认。",
                "The current app path is invalid, so the app cannot request system confirmation."));
    }
    std::optional<std::string> typeObject = MVRuntimeUTTypeObjectForIdentifier(target.typeIdentifier);
    // An identifier missing from the table gets a second chance through the target's first
    // extension; the remaining extensions are not tried.
    if (!typeObject && !target.extensions.empty()) {
        typeObject = MVRuntimeUTTypeObjectForFilenameExtension(target.extensions.front());
    }
    if (!MVRuntimeUTTypeConformsToAudio(typeObject)) {
        return MVError(MVDefaultAppAssociationErrorDomain, kNoWritableContentTypeCode,
            MVDefaultAppAssociationNoWritableAudioContentTypeFailureReason());
    }
    // The desktop has no request that asks the user to confirm a new default opener.
    return MVError(MVDefaultAppAssociationErrorDomain, kInteractiveAPIUnavailableCode,
        MVDefaultAppAssociationInteractiveAPIUnavailableFailureReason());
}
