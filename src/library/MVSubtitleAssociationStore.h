#pragma once

// Remembers, across launches, which subtitle or lyrics file belongs to which track, and for
// which tracks the user switched subtitles off. One process-wide store (`sharedStore`) keeps a
// map from track association keys to subtitle paths (or the "disabled" sentinel), loads it
// lazily from "subtitle-associations.plist" in the application-support folder and writes
// changes back in the background, coalesced.
//
// Thread contract: any thread may call any member. All state lives on the store's serial queue;
// public operations run synchronously on it (inline when already on it, so nesting is safe).
// No operation reports an error: a file that cannot be read or parsed is set aside under a
// dated name (never overwritten) and the store starts empty; a failed write keeps the changes
// in memory for the next change or flush.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVDispatch.h"
#include "platform/MVURL.h"

// The stored value that records that subtitles are switched off for a track.
extern const std::string MVSubtitleAssociationDisabledSentinel; // "__MORVANE_SUBTITLE_DISABLED__"
// The name of the store's file in the application-support folder.
extern const std::string MVSubtitleAssociationStoreFileName; // "subtitle-associations.plist"

class MVSubtitleAssociationStore {
public:
    // The single store of the process, created on first use (thread-safe) and never destroyed.
    static MVSubtitleAssociationStore& sharedStore();
    // A store of its own on the given file, for tests and tools; the shared store is the one
    // the program uses. Destroying it writes pending changes first.
    static std::unique_ptr<MVSubtitleAssociationStore> createWithStorageURL(MVURL storageURL);

    ~MVSubtitleAssociationStore();
    MVSubtitleAssociationStore(const MVSubtitleAssociationStore&) = delete;
    MVSubtitleAssociationStore& operator=(const MVSubtitleAssociationStore&) = delete;

    // `keys`: one track's association keys (path keys of its locations), most preferred first;
    // empty keys are skipped.

    // The first key that decides: a sentinel answers nothing; a path whose file exists answers
    // it. Keys whose file is known to be deleted are forgotten (and the map written soon);
    // a file whose folder is missing or empty may sit on an unmounted volume and is kept.
    std::optional<MVURL> subtitleFileURLForTrackAssociationKeys(const std::vector<std::string>& keys);
    // True when any key holds the sentinel.
    bool subtitleAssociationIsExplicitlyDisabledForTrackAssociationKeys(const std::vector<std::string>& keys);
    // Records the file for every key; no URL, a URL that is not a file URL or one without a
    // path is ignored.
    void setSubtitleFileURL(const std::optional<MVURL>& fileURL, const std::vector<std::string>& keys);
    void disableSubtitleAssociationForTrackAssociationKeys(const std::vector<std::string>& keys);
    void removeSubtitleAssociationForTrackAssociationKeys(const std::vector<std::string>& keys);
    // Writes pending changes now and returns when they are written (or the write failed).
    void flushPendingPersistence();

    const MVURL& storageURL() const { return m_storageURL; }

    // Snapshots of the queue-confined state, for tests and diagnostics.
    std::map<std::string, std::string> subtitlePathByTrackKey();
    bool loadedFromDisk();
    bool dirty();
    bool persistScheduled();

private:
    explicit MVSubtitleAssociationStore(MVURL storageURL);

    void performLockedSync(const std::function<void()>& block);
    void ensureLoadedLocked();
    void persistAssociationsLocked();
    void markDirtyAndSchedulePersistLocked();
    // Moves a file that cannot be used aside; when that fails, writes stay off for the process
    // so that the file is never overwritten.
    void setAsideDamagedStoreLocked();

    const MVURL m_storageURL;
    MVDispatchQueuePtr m_queue;
    bool m_loadedFromDisk = false;
    bool m_dirty = false;
    bool m_persistScheduled = false;
    bool m_writesBlocked = false;
    std::shared_ptr<const std::map<std::string, std::string>> m_subtitlePathByTrackKey;
};
