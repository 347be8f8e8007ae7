#pragma once

// Which catalog columns the track table shows, in which order, and how wide: widths fitted to
// the viewport from ratios (the title column takes the remainder and all free space; when
// space is short the rightmost columns give way down to their minimums; the table never
// scrolls sideways, so columns wider than the viewport are cut off at the right), and a
// divider drag that moves width between two neighbours only. The functions are pure;
// MVTrackColumnLayout applies them to a table view's horizontal header (its shown sections in
// visual order are the table's columns; a hidden column keeps its width). GUI thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tracklist/MVTrackColumnCatalog.h"
#include "tracklist/MVTrackColumnPreferences.h"
#include "tracklist/MVTrackSorting.h"
#include "ui/tracktable/MVTrackColumnHeaderView.h"

class QTableView;

struct MVTrackLayoutColumn {
    std::string identifier;
    double width = 0; // current
    double minimum = 0;
    double maximum = 0; // not positive: unbounded
    double titleWidth = 0; // what the header's title needs, its insets included; 0: not asked for
};

// "track-name" followed by the optional columns in the stored (else catalog) order.
std::vector<std::string> MVTrackColumnIdentifiersInDisplayOrder(const std::optional<std::vector<std::string>>& order);
// The stored visible set, else the catalog's default.
std::set<std::string> MVEffectiveVisibleOptionalTrackColumnIdentifiers(
    const std::optional<std::set<std::string>>& stored);
// The columns to show, in display order.
std::vector<std::string> MVVisibleTrackColumnIdentifiersInDisplayOrder(
    const std::optional<std::vector<std::string>>& order, const std::optional<std::set<std::string>>& visible);
// The catalog defaults overlaid with the stored ratios of known columns, cleaned.
MVTrackColumnWidthRatios MVEffectiveTrackColumnWidthRatios(const std::optional<MVTrackColumnWidthRatios>& stored);
// floor(max(0, width)).
double MVTrackColumnViewportWidth(double width);
// The fitted widths in column order; none when there are no columns, no "track-name" column or
// no positive viewport. A column whose share is narrower than its header title is widened to the
// title, the extra taken from "track-name" while that keeps half of its own share.
std::optional<std::vector<double>> MVFittedTrackColumnWidths(
    const std::vector<MVTrackLayoutColumn>& columns, const MVTrackColumnWidthRatios& ratios, double viewport);
// A width held inside the column's bounds; a non-finite one becomes the minimum.
double MVClampedTrackColumnWidth(const MVTrackLayoutColumn& column, double width);

struct MVTrackColumnDividerDragResult {
    std::vector<double> widths;
    double appliedDelta = 0; // how far the divider moved
};
// Moves divider `divider` (between columns i and i+1) by `totalDelta` from the base widths;
// none when the divider is out of range, the movement is below the double epsilon, the base
// widths do not match, or the bounds leave no room.
std::optional<MVTrackColumnDividerDragResult> MVTrackColumnWidthsForDividerDrag(
    const std::vector<MVTrackLayoutColumn>& columns, const std::vector<double>& baseWidths, int64_t divider,
    double totalDelta);
// The shown columns' shares of their total width; none when the total is at most 1e-6.
std::optional<MVTrackColumnWidthRatios> MVTrackColumnWidthRatiosForWidths(
    const std::vector<std::string>& identifiers, const std::vector<double>& widths);

// The header's descriptor of one shown column: the catalog title, the cell insets (the title
// column's left inset 21, the notes centred with insets 6), the sort direction when it is the
// sort column.
MVTrackColumnHeaderDescriptor MVTrackColumnHeaderDescriptorForColumn(const std::string& identifier, double x,
    double width, const std::optional<std::string>& sortColumn, MVTrackSortDirection sortDirection);

// The layout of one track table whose model has the fourteen catalog columns in catalog
// order (MVTrackTableModel). Observes the stored preferences while it lives.
class MVTrackColumnLayout : public QObject {
    Q_OBJECT

public:
    explicit MVTrackColumnLayout(QTableView* table, QObject* parent = nullptr);
    ~MVTrackColumnLayout() override;

    // The columns shown, in table order, with their current widths and bounds.
    std::vector<MVTrackLayoutColumn> currentColumns() const;
    std::vector<std::string> currentColumnIdentifiers() const;
    std::vector<double> currentWidths() const;
    // The width the columns are fitted to; the table's viewport width unless set (tests).
    double viewportWidth() const;
    void setViewportWidthOverride(std::optional<double> width) { m_viewportOverride = width; }

    void applyStoredTrackColumnVisibility();
    void updateTrackTableColumnWidths();
    // Answers whether anything changed.
    bool applyTrackColumnWidths(const std::vector<double>& widths);
    void persistTrackColumnWidthRatiosFromCurrentTableColumns();

    void beginResizeForDivider(int64_t divider);
    // The movement applied.
    double updateResizeForDivider(int64_t divider, double totalDelta);
    void endResizeDidResize(bool didResize);
    bool resizeInteractionActive() const { return m_dragActive; }
    // A refit asked for by a coalesced layout pass: runs now, or when a drag ends it is dropped.
    void requestCoalescedRefit();
    bool refitPending() const { return m_pendingRefit; }

    void trackColumnPreferencesDidChange(MVTrackColumnPreferenceChangeKind kind);
    // One descriptor per shown column, in table order.
    std::vector<MVTrackColumnHeaderDescriptor> headerDescriptors(
        const std::optional<std::string>& sortColumn, MVTrackSortDirection sortDirection) const;

signals:
    // The header must be rebuilt (columns, widths or sort changed).
    void headerLayoutNeedsUpdate();
    // Visibility or order changed: the owner re-synchronises its selections.
    void columnsDidChange();

private:
    void mv_reloadRatioState();

    QPointer<QTableView> m_table;
    MVTrackColumnWidthRatios m_ratios;
    bool m_hasStoredRatios = false;
    bool m_dragActive = false;
    int64_t m_dragDivider = -1;
    std::vector<double> m_dragBaseWidths;
    bool m_pendingRefit = false;
    std::optional<double> m_viewportOverride;
};
