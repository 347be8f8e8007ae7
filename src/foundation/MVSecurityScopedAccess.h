#pragma once

// Read access to files in protected application-data locations (another application's
// container, a group container). This system has no sandbox: starting and stopping access go
// through a backend that does nothing and always grants, and there are no bookmarks; the
// registry of started accesses, keyed by path key, is kept all the same, so that callers
// behave as they would where access must be started. Any thread may call these functions; the
// registry lives on the serial queue "com.morvane.player.file-location.security-scope", which
// none of them is called from.

#include <memory>
#include <optional>
#include <string>

#include "platform/MVURL.h"
#include "platform/MVValue.h"

// The normalised URL to read from, with access started when it lies in a protected location.
std::optional<MVURL> MVPrepareFileURLForPersistentReadAccess(const std::optional<MVURL>& url);
// The normalised URL (none for a non-file URL or an empty path); starts and records access when needed.
std::optional<MVURL> MVFileLocationActivateSecurityScopedAccessForURL(const std::optional<MVURL>& url);
bool MVFileLocationSecurityScopeIsActiveForURL(const std::optional<MVURL>& url);
// Bookmark data for a file URL, or none (always none without a bookmark-capable backend).
std::optional<MVValue::Data> MVFileLocationBookmarkDataForFileURL(const std::optional<MVURL>& url);
// The normalised URL a bookmark resolves to, or none; `isStale` receives the staleness answer.
std::optional<MVURL> MVFileLocationResolvedURLFromBookmarkData(
    const std::optional<MVValue::Data>& data, bool* isStale = nullptr);
// Ends every recorded access and empties the registry (at shutdown).
void MVReleasePersistentReadAccess();

// Access grants and bookmarks. There is no sandbox here, so the default backend grants every
// start, stops nothing and makes no bookmarks. Called from any thread, outside the registry's queue.
class MVSecurityScopedAccessBackend {
public:
    virtual ~MVSecurityScopedAccessBackend() = default;
    virtual bool startAccessing(const MVURL& url) = 0;
    virtual void stopAccessing(const MVURL& url) = 0;
    virtual std::optional<MVValue::Data> bookmarkData(const MVURL& url, bool securityScoped) = 0;
    virtual std::optional<MVURL> resolveBookmarkData(const MVValue::Data& data, bool securityScoped, bool& isStale) = 0;
};

// Installs a backend (nullptr restores the default); for tests.
void MVSetSecurityScopedAccessBackend(std::shared_ptr<MVSecurityScopedAccessBackend> backend);
