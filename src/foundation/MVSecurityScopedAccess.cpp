/*
 * Starts, records and ends read access to files in protected locations, while a replaceable
 * backend does the granting. Preparing a URL tries a plain start first, then a start on the URL
 * its bookmark resolves to, and still returns a URL if neither is granted. Started accesses sit in
 * a map reached through synchronous blocks on one serial queue; a mutex guards the installed
 * backend. Backend calls are made outside both, so a slow grant does not hold up lookups.
 */
#include "foundation/MVSecurityScopedAccess.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "foundation/MVFileLocation.h"
#include "platform/MVDispatch.h"

namespace {

class NoSandboxBackend final : public MVSecurityScopedAccessBackend {
public:
    bool startAccessing(const MVURL&) override { return true; }
    void stopAccessing(const MVURL&) override { }
    std::optional<MVValue::Data> bookmarkData(const MVURL&, bool) override { return std::nullopt; }
    std::optional<MVURL> resolveBookmarkData(const MVValue::Data&, bool, bool& isStale) override
    {
        isStale = false;
        return std::nullopt;
    }
};

std::mutex gBackendMutex;
std::shared_ptr<MVSecurityScopedAccessBackend> gBackend;

// Returns an owning copy, so the backend a caller is using stays alive if another thread installs
// a new one meanwhile.
std::shared_ptr<MVSecurityScopedAccessBackend> backend()
{
    static const std::shared_ptr<MVSecurityScopedAccessBackend> defaultBackend = std::make_shared<NoSandboxBackend>();
    std::lock_guard<std::mutex> lock(gBackendMutex);
    return gBackend ? gBackend : defaultBackend;
}

MVDispatchQueuePtr securityScopeQueue()
{
    static const MVDispatchQueuePtr queue
        = MVDispatchQueue::createSerial("com.morvane.player.file-location.security-scope");
    return queue;
}

// Touched only inside blocks on the security-scope queue.
std::map<std::string, MVURL>& activeURLsByPath()
{
    static std::map<std::string, MVURL> registry;
    return registry;
}

bool isFileURLWithPath(const std::optional<MVURL>& url)
{
    return url.has_value() && url->isFileURL() && !url->path().empty();
}

} // namespace

void MVSetSecurityScopedAccessBackend(std::shared_ptr<MVSecurityScopedAccessBackend> newBackend)
{
    std::lock_guard<std::mutex> lock(gBackendMutex);
    gBackend = std::move(newBackend);
}

bool MVFileLocationSecurityScopeIsActiveForURL(const std::optional<MVURL>& url)
{
    const std::string key = MVNormalizedPathKeyForURL(url);
    if (key.empty()) {
        return false;
    }
    bool active = false;
    securityScopeQueue()->sync([&] { active = activeURLsByPath().count(key) > 0; });
    return active;
}

std::optional<MVURL> MVFileLocationActivateSecurityScopedAccessForURL(const std::optional<MVURL>& url)
{
    std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    if (!isFileURLWithPath(normalized)) {
        return std::nullopt;
    }
    // This check and the start below are not one step: two threads may both get past it for the
    // same path, and the recording block then settles which start is kept.
    if (MVFileURLIsInProtectedAppDataLocation(normalized) && !MVFileLocationSecurityScopeIsActiveForURL(normalized)) {
        const std::shared_ptr<MVSecurityScopedAccessBackend> access = backend();
        if (access->startAccessing(*normalized)) {
            const std::string key = MVNormalizedPathKeyForURL(normalized);
            bool alreadyRecorded = false;
            // Lookup and insertion share one block on the serial queue, so of two racing threads
            // only one records the path. The call waits for the block, which makes the captured
            // flag ready to read afterwards.
            securityScopeQueue()->sync([&] {
                std::map<std::string, MVURL>& registry = activeURLsByPath();
                alreadyRecorded = registry.count(key) > 0;
                if (!alreadyRecorded) {
                    registry.emplace(key, *normalized);
                }
            });
            if (alreadyRecorded) {
                access->stopAccessing(*normalized); // one path never holds two started accesses
            }
        }
    }
    // A refused start still returns the URL, so a result does not prove access; ask
    // MVFileLocationSecurityScopeIsActiveForURL for that.
    return normalized;
}

std::optional<MVURL> MVPrepareFileURLForPersistentReadAccess(const std::optional<MVURL>& url)
{
    std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    if (!isFileURLWithPath(normalized) || !MVFileURLIsInProtectedAppDataLocation(normalized)) {
        return normalized;
    }
    std::optional<MVURL> activated = MVFileLocationActivateSecurityScopedAccessForURL(normalized);
    if (MVFileLocationSecurityScopeIsActiveForURL(activated)) {
        return activated;
    }
    // Reached when the plain start left nothing recorded. If no bookmark can be made, the empty
    // data resolves to no URL and the next step retries with the normalised one.
    std::optional<MVURL> resolved
        = MVFileLocationResolvedURLFromBookmarkData(MVFileLocationBookmarkDataForFileURL(normalized), nullptr);
    activated = MVFileLocationActivateSecurityScopedAccessForURL(resolved.has_value() ? resolved : normalized);
    return activated.has_value() ? activated : normalized;
}

std::optional<MVValue::Data> MVFileLocationBookmarkDataForFileURL(const std::optional<MVURL>& url)
{
    std::optional<MVURL> normalized = MVNormalizedFileURL(url);
    if (!isFileURLWithPath(normalized)) {
        return std::nullopt;
    }
    const std::shared_ptr<MVSecurityScopedAccessBackend> access = backend();
    std::optional<MVValue::Data> data = access->bookmarkData(*normalized, true);
    // Empty data counts as a failed attempt, which leads to a second one without security scope.
    if (data.has_value() && !data->empty()) {
        return data;
    }
    return access->bookmarkData(*normalized, false);
}

std::optional<MVURL> MVFileLocationResolvedURLFromBookmarkData(const std::optional<MVValue::Data>& data, bool* isStale)
{
    if (isStale != nullptr) {
        *isStale = false;
    }
    if (!data.has_value() || data->empty()) {
        return std::nullopt;
    }
    const std::shared_ptr<MVSecurityScopedAccessBackend> access = backend();
    bool stale = false;
    std::optional<MVURL> resolved = MVNormalizedFileURL(access->resolveBookmarkData(*data, true, stale));
    if (!resolved.has_value()) {
        // Clears whatever the failed first attempt reported, so the staleness answer belongs to
        // the second attempt alone.
        stale = false;
        resolved = MVNormalizedFileURL(access->resolveBookmarkData(*data, false, stale));
    }
    if (isStale != nullptr) {
        *isStale = stale;
    }
    return resolved;
}

void MVReleasePersistentReadAccess()
{
    std::map<std::string, MVURL> released;
    // Swapping takes the whole registry in one step: a repeated call finds it empty and stops
    // nothing twice, and an access recorded later goes into the emptied map.
    securityScopeQueue()->sync([&] { released.swap(activeURLsByPath()); });
    const std::shared_ptr<MVSecurityScopedAccessBackend> access = backend();
    for (const auto& entry : released) {
        access->stopAccessing(entry.second);
    }
}
