/*
 * Resolves the reference tone's URL through a replaceable lookup and compares other URLs with it.
 * The override lives in a function-local static guarded by one mutex, and the matching test
 * resolves the tone again on each call.
 */
#include "ui/controls/MVTuningFork.h"

#include <mutex>

#include "foundation/MVAppResources.h"
#include "foundation/MVFileLocation.h"

namespace {

std::mutex& resolverMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<std::optional<MVURL>()>& resolverOverride()
{
    static std::function<std::optional<MVURL>()> resolver;
    return resolver;
}

} // namespace

std::optional<MVURL> MVTuningForkAudioURL()
{
    // The resolver is copied under the lock but called after its release, so one that takes the
    // same mutex, say by setting the override, cannot deadlock.
    std::function<std::optional<MVURL>()> resolver;
    {
        std::lock_guard lock(resolverMutex());
        resolver = resolverOverride();
    }
    const std::optional<MVURL> url = resolver ? resolver() : MVAppResourceFileURL("TuningFork.ogg", "Audio");
    return MVNormalizedFileURL(url);
}

bool MVTuningForkURLMatchesURL(const std::optional<MVURL>& url)
{
    if (!url) {
        return false;
    }
    const std::string key = MVNormalizedPathKeyForURL(url);
    const std::string toneKey = MVNormalizedPathKeyForURL(MVTuningForkAudioURL());
    // Without the emptiness checks, two unresolvable URLs would compare equal.
    return !key.empty() && !toneKey.empty() && key == toneKey;
}

bool MVTuningForkPlayerStateCanStop(int64_t state)
{
    return state == 2 || state == 3;
}

void MVSetTuningForkAudioURLResolverForTesting(std::function<std::optional<MVURL>()> resolver)
{
    std::lock_guard lock(resolverMutex());
    resolverOverride() = std::move(resolver);
}
