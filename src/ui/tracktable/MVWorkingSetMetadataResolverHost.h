#pragma once

// The metadata resolver's host over the playlist working set and, when the window shows one,
// the track table model: merged items take their rows in place (one reload of the changed
// rows), and a sorted playlist's re-sort is the model's layout change, so the selection follows
// its items. GUI thread; the working set and the model must outlive it.

#include <functional>

#include "ui/tracktable/MVMetadataResolver.h"
#include "ui/tracktable/MVPlaylistWorkingSet.h"

class MVTrackTableModel;

struct MVWorkingSetMetadataResolverHooks {
    std::function<bool()> preparingForTermination;
    std::function<void()> requestSave;
    // After the shown rows changed (the window's one refresh).
    std::function<void()> refreshInterface;
};

class MVWorkingSetMetadataResolverHost : public MVMetadataResolverHost {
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
    void metadataResolverRequestSave() override;

private:
    MVPlaylistWorkingSet& m_workingSet;
    MVTrackTableModel* m_model;
    MVWorkingSetMetadataResolverHooks m_hooks;
};
