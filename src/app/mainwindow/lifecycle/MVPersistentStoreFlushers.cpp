/*
 * Builds the list of named callbacks that write the shared stores. A callback asks its store to
 * flush and then looks at whether changes are still pending, since the flush call's own result is
 * not used; leftover changes become the error.
 */
#include "app/mainwindow/lifecycle/MVPersistentStoreFlushers.h"

#include "app/mainwindow/analysis/MVMainWindowAnalysisKinds.h"
#include "foundation/MVBidiIsolation.h"
#include "foundation/MVLocalization.h"
#include "library/MVSubtitleAssociationStore.h"

namespace {

// Holds the store's accessor, not the store, so building the list does not touch it; the store is
// fetched when the callback runs.
template <typename Store> MVNamedPersistentStoreFlusher resultStoreFlusher(std::string name, Store& (*shared)())
{
    return {name, [name, shared]() -> std::optional<MVError> {
                Store& store = shared();
                store.flushPendingPersistence();
                if (!store.hasUnsavedChanges()) {
                    return std::nullopt;
                }
                // The path is isolated as left-to-right text so that it keeps its order inside a
                // right-to-left message.
                return MVError("com.morvane.app.termination", 1,
                    MVLocalizedFormat(
                        "无法写入 %@。", "Could not write %@.", MVLeftToRightIsolated(store.cacheFileURL().path())));
            }};
}

} // namespace

std::vector<MVNamedPersistentStoreFlusher> MVSharedPersistentStoreFlushers()
{
    std::vector<MVNamedPersistentStoreFlusher> flushers;
    // The lambda is instantiated once per kind, which supplies the store type, its name and its
    // accessor.
    MVMainWindowAnalysisKinds::forEach([&]<typename Kind>() {
        flushers.push_back(resultStoreFlusher<typename Kind::Store>(Kind::storeName(), &Kind::sharedStore));
    });
    flushers.push_back(
        {"subtitle-associations", []() -> std::optional<MVError> {
             MVSubtitleAssociationStore& store = MVSubtitleAssociationStore::sharedStore();
             store.flushPendingPersistence();
             if (!store.dirty()) {
                 return std::nullopt;
             }
             return MVError("com.morvane.app.termination", 1,
                 MVLocalizedFormat("无法写入 %@。", "Could not write %@.", std::string("subtitle-associations.plist")));
         }});
    return flushers;
}
