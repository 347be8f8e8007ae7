#pragma once

// The track table's model: the selected playlist's visible rows (MVPlaylistWorkingSet) in the
// fourteen columns of the catalog, in catalog order (the view hides and moves sections). Texts
// come from the display-text functions with the file each item is known to be at
// (MVTrackResolvedFileCache); when a file's place becomes known the rows of that very item are
// refreshed, found by identity. A playlist switch resets the model; a re-sort of the same items
// is a layout change that moves the persistent indexes with their items, so an open editor and
// the view's selection follow their rows. The model follows the working set's changes itself.
// GUI thread.

#include <QAbstractTableModel>
#include <QFont>
#include <memory>
#include <string>
#include <vector>

#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/tracktable/MVTrackResolvedFileCache.h"

class MVTrackTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        // The column identifier (header) or the item's address as a number (cells).
        ColumnIdentifierRole = Qt::UserRole + 1,
        ItemIdentityRole,
        // The insets of the cell text (QVariantList of top, left, bottom, right).
        ContentInsetsRole,
    };

    MVTrackTableModel(
        MVPlaylistWorkingSet& workingSet, std::shared_ptr<MVTrackResolvedFileCache> files, QObject* parent = nullptr);
    ~MVTrackTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // The catalog column of a section, and back (-1 for an unknown identifier).
    static const std::string& columnIdentifierForSection(int section);
    static int sectionForColumnIdentifier(const std::string& identifier);
    MVPlaylistItemPtr itemAtRow(int row) const;
    // The first row of that very item, -1 when not shown.
    int rowForItem(const MVPlaylistItem* item) const;

    // The selected playlist changed: rows rebuilt, model reset.
    void reloadForSelectedPlaylist();
    // What the selected playlist shows may have changed (items edited, added, removed, or the
    // sort): rows rebuilt; the same items in another order move as a layout change, anything
    // else resets.
    void rebuildVisibleRows();
    // The working set's rows were changed by someone else (the controller's moves, edits,
    // reloads): the same rows refresh their cells, the same items in another order move as a
    // layout change, anything else resets.
    void syncVisibleRows();
    // The header click on a section (catalog column): the working set's sort cycle, shown as a
    // layout change.
    void toggleSortForSection(int section);
    // These items' cells may show other texts now.
    void itemsDidChange(const std::vector<MVPlaylistItemPtr>& items);
    // Column titles in the current language (after a language change).
    void refreshColumnTitles();
    // Items replaced in place (old item's address → new item) take their rows where they stand;
    // the rows of `reload` are redrawn with one change notice spanning them.
    void replaceVisibleItems(const std::unordered_map<const MVPlaylistItem*, MVPlaylistItemPtr>& replacements,
        const std::vector<MVPlaylistItemPtr>& reload);

    // Counts the changes of which items the rows hold and in what order (resets and layout
    // changes); items replaced where they stand do not count.
    uint64_t rowLayoutGeneration() const { return m_rowLayoutGeneration; }
    // A re-sort worked out off the GUI thread from the rows shown at `rowLayoutGeneration`: row
    // i moves to `newRowForOldRow[i]` (a permutation) as one layout change, so the selection and
    // an open editor follow their items. Items replaced in place since then move with their
    // rows. False, with nothing changed, when the rows were changed otherwise meanwhile (or the
    // views were not told of a change yet).
    bool applyRowPermutation(uint64_t rowLayoutGeneration, const std::vector<int>& newRowForOldRow);

private:
    // Runs `change` (which rebuilds the working set's visible rows) as a layout change when the
    // rows hold the same items afterwards, else as a reset.
    void mv_applyRowChange(const std::function<void()>& change);
    void mv_announceRowChange(std::vector<MVPlaylistItemPtr> before, std::vector<MVPlaylistItemPtr> after);
    void mv_rebuildRowLookup() const;
    void mv_playlistsDidChange(const MVPlaylistChange& change);

    MVPlaylistWorkingSet& m_workingSet;
    std::shared_ptr<MVTrackResolvedFileCache> m_files;
    // Item identity to first visible row; built on demand after the rows change.
    mutable std::unordered_map<const MVPlaylistItem*, int> m_rowByItem;
    mutable bool m_rowLookupValid = false;
    // The rows the views were last told about.
    std::vector<MVPlaylistItemPtr> m_announcedRows;
    uint64_t m_rowLayoutGeneration = 0;
    std::vector<QFont> m_fonts;
    MVPlaylistChangeSubscription m_subscription;
};
