#include "ui/tracktable/MVWorkingSetMetadataResolverHost.h"

#include "ui/tracktable/MVTrackTableModel.h"

MVWorkingSetMetadataResolverHost::MVWorkingSetMetadataResolverHost(
    MVPlaylistWorkingSet& workingSet, MVTrackTableModel* model, MVWorkingSetMetadataResolverHooks hooks)
    : m_workingSet(workingSet)
    , m_model(model)
    , m_hooks(std::move(hooks))
{
}

bool MVWorkingSetMetadataResolverHost::metadataResolverPreparingForTermination() const
{
    return m_hooks.preparingForTermination && m_hooks.preparingForTermination();
}

const std::vector<MVPlaylistPtr>& MVWorkingSetMetadataResolverHost::metadataResolverPlaylists() const
{
    return m_workingSet.playlists();
}

MVPlaylistPtr MVWorkingSetMetadataResolverHost::metadataResolverSelectedPlaylist() const
{
    return m_workingSet.selectedPlaylist();
}

MVPlaylistItemPtr MVWorkingSetMetadataResolverHost::metadataResolverCurrentSuccessor(
    const MVPlaylistItemPtr& item) const
{
    return m_workingSet.currentSuccessorOfTrackItem(item);
}

void MVWorkingSetMetadataResolverHost::metadataResolverRecordReplacement(
    const MVPlaylistItemPtr& item, const MVPlaylistItemPtr& replacement)
{
    m_workingSet.recordTrackItemReplacement(item, replacement);
}

void MVWorkingSetMetadataResolverHost::metadataResolverDidReplaceSelectedPlaylistItems(
    const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
    const std::vector<MVPlaylistItemPtr>& reload)
{
    if (m_model) {
        m_model->replaceVisibleItems(replacements, reload);
    } else {
        std::vector<MVPlaylistItemPtr> rows = m_workingSet.visibleTrackItems();
        for (MVPlaylistItemPtr& row : rows) {
            if (const auto found = replacements.find(row.get()); found != replacements.end()) {
                row = found->second;
            }
        }
        m_workingSet.setVisibleTrackItems(std::move(rows));
    }
    if (!reload.empty() && m_hooks.refreshInterface) {
        m_hooks.refreshInterface();
    }
}

bool MVWorkingSetMetadataResolverHost::metadataResolverSelectedPlaylistIsSorted() const
{
    return m_workingSet.selectedPlaylistHasActiveTrackSort();
}

void MVWorkingSetMetadataResolverHost::metadataResolverResortSelectedPlaylist()
{
    if (m_model) {
        m_model->rebuildVisibleRows();
    } else {
        m_workingSet.rebuildVisibleTrackItemsForSelectedPlaylist();
    }
}

void MVWorkingSetMetadataResolverHost::metadataResolverRequestSave()
{
    if (m_hooks.requestSave) {
        m_hooks.requestSave();
    }
}
