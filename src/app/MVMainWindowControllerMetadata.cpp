// Metadata resolution for the window's playlists: the resolver (MVMetadataResolver) probes on
// the metadata queue and merges into the playlists here; merged tracks take their rows in the
// track table in place, a sorted table is re-sorted at most every 250 ms, and each merge pass
// asks for one save.

#include <QTableWidget>

#include "app/MVMainWindowController.h"

class MVMainWindowControllerMetadataHost : public MVMetadataResolverHost {
public:
    explicit MVMainWindowControllerMetadataHost(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    bool metadataResolverPreparingForTermination() const override { return m_controller.m_preparingForTermination; }
    // Merged items are successors of the ones they replace: a load in flight, a pinned note or
    // an analysis finds its track again.
    MVPlaylistItemPtr metadataResolverCurrentSuccessor(const MVPlaylistItemPtr& item) const override
    {
        return m_controller.m_workingSet.currentSuccessorOfTrackItem(item);
    }
    void metadataResolverRecordReplacement(const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement) override
    {
        m_controller.m_workingSet.recordTrackItemReplacement(item, replacement);
    }
    const std::vector<MVPlaylistPtr>& metadataResolverPlaylists() const override { return m_controller.m_playlists; }
    MVPlaylistPtr metadataResolverSelectedPlaylist() const override { return m_controller.selectedPlaylist(); }
    void metadataResolverDidReplaceSelectedPlaylistItems(
        const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
        const std::vector<MVPlaylistItemPtr>& reload) override
    {
        std::vector<MVPlaylistItemPtr>& rows = m_controller.m_visibleTrackItems;
        std::unordered_map<const MVPlaylistItem*, int64_t> rowByItem;
        for (size_t row = 0; row < rows.size(); ++row) {
            if (const auto found = replacements.find(rows[row].get()); found != replacements.end()) {
                rows[row] = found->second;
                rowByItem.emplace(rows[row].get(), int64_t(row));
            }
        }
        if (reload.empty()) {
            return;
        }
        for (const MVPlaylistItemPtr& item : reload) {
            if (const auto found = rowByItem.find(item.get()); found != rowByItem.end()) {
                m_controller.mv_reloadTrackTableRow(found->second);
            }
        }
        m_controller.refreshInterface();
    }
    bool metadataResolverSelectedPlaylistIsSorted() const override
    {
        return m_controller.selectedPlaylistHasActiveTrackSort();
    }
    void metadataResolverResortSelectedPlaylist() override
    {
        m_controller.rebuildVisibleTrackItemsForSelectedPlaylist();
        m_controller.reloadTrackTable();
    }
    void metadataResolverRequestSave() override { m_controller.requestPersistPlaylistsSave(); }

private:
    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureMetadataResolution()
{
    m_metadataHost = std::make_unique<MVMainWindowControllerMetadataHost>(*this);
    m_metadataResolver = MVMetadataResolver::create(*m_metadataHost, m_queues.metadataQueue, {});
}

void MVMainWindowController::refreshStoredMetadataForAllPlaylists()
{
    ++m_metadataRefreshCount;
    if (m_metadataResolver) {
        m_metadataResolver->refreshStoredMetadataForAllPlaylists();
    }
}
