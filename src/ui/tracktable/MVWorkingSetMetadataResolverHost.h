#pragma once

// The metadata resolver's host over the playlist working set and, when the window shows one,
// the track table model: merged items take their rows in place (one reload of the changed
// rows), and a sorted playlist's re-sort is the model's layout change, so the selection follows
// its items. A large playlist is sorted on a background queue from a copy of its items; the GUI
// thread only checks that nothing changed meanwhile and moves the rows. GUI thread; the working
// set and the model must outlive it.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "tracklist/MVMetadataResolver.h"
#include "tracklist/MVPlaylistWorkingSet.h"

class MVTrackTableModel;

struct MVWorkingSetMetadataResolverHooks {
    std::function<bool()> preparingForTermination;
};

class MVWorkingSetMetadataResolverHost : public QObject, public MVMetadataResolverHost {
    Q_OBJECT

public:
    MVWorkingSetMetadataResolverHost(
        MVPlaylistWorkingSet& workingSet, MVTrackTableModel* model, MVWorkingSetMetadataResolverHooks hooks);

    bool metadataResolverPreparingForTermination() const override;
    const std::vector<MVPlaylistPtr>& metadataResolverPlaylists() const override;
    MVPlaylistPtr metadataResolverSelectedPlaylist() const override;
    MVPlaylistItemPtr metadataResolverCurrentSuccessor(const MVPlaylistItemPtr& item) const override;
    void metadataResolverRecordReplacement(
        const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement) override;
    void metadataResolverDidReplaceSelectedPlaylistItems(
        const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
        const std::vector<MVPlaylistItemPtr>& reload) override;
    bool metadataResolverSelectedPlaylistIsSorted() const override;
    void metadataResolverResortSelectedPlaylist() override;
    void metadataResolverDidMergeItems(const std::vector<std::pair<const MVPlaylist*, MVIndexSet>>& merges) override;

    // Playlists of at least this many items are sorted on the background queue.
    static constexpr size_t kBackgroundResortThreshold = 5000;
    // How often a background sort overtaken by changes to the rows is begun again.
    static constexpr int kBackgroundResortAttempts = 5;
    // Background re-sorts whose rows were moved, for tests and diagnostics.
    uint64_t backgroundResortCount() const { return m_backgroundResortCount; }

signals:
    // Merged items took rows of the shown playlist in place (the window's one refresh).
    void shownRowsReplaced();

private:
    struct BackgroundResort;
    void mv_resort(int attempts);
    void mv_startBackgroundResort(uint64_t generation, int attempts);
    void mv_resortNow();
    void mv_applyBackgroundResort(const std::shared_ptr<BackgroundResort>& resort);

    MVPlaylistWorkingSet& m_workingSet;
    MVTrackTableModel* m_model;
    MVWorkingSetMetadataResolverHooks m_hooks;
    MVDispatchQueuePtr m_sortQueue;
    // Gone with the host: a background sort on its way back then does nothing.
    std::shared_ptr<MVWorkingSetMetadataResolverHost*> m_alive;
    uint64_t m_resortGeneration = 0;
    uint64_t m_backgroundResortCount = 0;
};
