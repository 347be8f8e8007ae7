/*
 * Decides which track columns the table shows, in what order and how wide, and keeps the table
 * view's horizontal header in step with the stored preferences. Free functions work out orders,
 * widths and ratios; the layout object reads the current columns back from the header, passes them
 * to these functions and writes the result with applyTrackColumnWidths. A divider drag runs begin,
 * update, end: it holds off refits through m_dragActive, measures from widths saved at its start
 * and stores new ratios at its end. A section's logical index doubles as its index in the catalog,
 * while widths and dividers are indexed by shown column.
 */
#include "ui/tracktable/MVTrackColumnLayout.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <cmath>
#include <limits>

#include "tracklist/MVTrackDisplayTexts.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/tracktable/MVTrackCellStyle.h"

namespace {

constexpr double kLayoutEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kLayoutUnbounded = std::numeric_limits<double>::max();

// Bounds are compared through this function, because a raw maximum of 0 means unbounded and would
// otherwise squeeze the column to nothing.
double maximumOf(const MVTrackLayoutColumn& column)
{
    return column.maximum > 0 ? column.maximum : kLayoutUnbounded;
}

MVTrackLayoutColumn catalogColumn(const std::string& identifier, double width)
{
    MVTrackLayoutColumn column{
        identifier, width, MVMinimumTrackTableColumnWidth(identifier), MVMaximumTrackTableColumnWidth(identifier)};
    // Built only for its title and insets, so x is 0 and no sort is given. Going through the
    // descriptor makes the title width include the same per-column inset changes that the header
    // is handed.
    const MVTrackColumnHeaderDescriptor header
        = MVTrackColumnHeaderDescriptorForColumn(identifier, 0, width, std::nullopt, MVTrackSortDirectionNone);
    column.titleWidth
        = QFontMetricsF(MVTrackColumnHeaderView::titleFont()).horizontalAdvance(QString::fromStdString(header.title))
        + header.insets.left + header.insets.right;
    return column;
}

} // namespace

// The title column is put in front here and is not looked up in the stored order. A missing order
// is passed on as an empty MVValue, which is distinct from an array with no entries.
std::vector<std::string> MVTrackColumnIdentifiersInDisplayOrder(const std::optional<std::vector<std::string>>& order)
{
    std::vector<std::string> identifiers{MVTrackNameColumnIdentifier};
    const std::vector<std::string> optional = MVResolvedTrackColumnSettingsOrder(order ? MVValue([&] {
        MVValue::Array array;
        for (const std::string& identifier : *order) {
            array.emplace_back(identifier);
        }
        return array;
    }())
                                                                                       : MVValue());
    identifiers.insert(identifiers.end(), optional.begin(), optional.end());
    return identifiers;
}

// No stored set and an empty stored set differ: the first gives the catalog's default, the second
// shows no optional column at all. Stored identifiers that the catalog does not call optional are
// dropped.
std::set<std::string> MVEffectiveVisibleOptionalTrackColumnIdentifiers(
    const std::optional<std::set<std::string>>& stored)
{
    if (!stored) {
        return MVDefaultVisibleOptionalTrackColumnIdentifiers();
    }
    std::set<std::string> visible;
    for (const std::string& identifier : *stored) {
        if (MVTrackColumnIdentifierIsOptional(identifier)) {
            visible.insert(identifier);
        }
    }
    return visible;
}

// Walks the display order and uses the visible set only as a filter, so the set's own sorting has
// no influence. The title column needs its own test because the visible set holds optional columns
// only.
std::vector<std::string> MVVisibleTrackColumnIdentifiersInDisplayOrder(
    const std::optional<std::vector<std::string>>& order, const std::optional<std::set<std::string>>& visible)
{
    const std::set<std::string> shown = MVEffectiveVisibleOptionalTrackColumnIdentifiers(visible);
    std::vector<std::string> result;
    for (const std::string& identifier : MVTrackColumnIdentifiersInDisplayOrder(order)) {
        if (identifier == MVTrackNameColumnIdentifier || shown.count(identifier)) {
            result.push_back(identifier);
        }
    }
    return result;
}

MVTrackColumnWidthRatios MVEffectiveTrackColumnWidthRatios(const std::optional<MVTrackColumnWidthRatios>& stored)
{
    const MVTrackColumnWidthRatios& defaults = MVDefaultTrackColumnWidthRatios();
    if (!stored || stored->empty()) {
        return defaults;
    }
    // Starting from the defaults gives a ratio to columns the stored dictionary lacks, such as
    // those hidden when it was written. Stored identifiers without a default are ignored. The
    // merged ratios need not add up to 1 for the shown columns; the fit divides by their sum.
    MVTrackColumnWidthRatios merged = defaults;
    for (const auto& [identifier, ratio] : *stored) {
        if (merged.count(identifier)) {
            merged[identifier] = ratio;
        }
    }
    const std::optional<MVTrackColumnWidthRatios> cleaned = MVNormalizedTrackColumnWidthRatioDictionary(merged);
    return cleaned && !cleaned->empty() ? *cleaned : defaults;
}

// Whole pixels, so 800.7 gives 800. A non-finite width gives 0, which the fit refuses, leaving the
// columns as they are.
double MVTrackColumnViewportWidth(double width)
{
    return std::isfinite(width) ? std::floor(std::max(0.0, width)) : 0;
}

double MVClampedTrackColumnWidth(const MVTrackLayoutColumn& column, double width)
{
    // The argument order matters: with NaN as the second argument std::max returns the first, so
    // NaN ends at the minimum. The maximum is applied last and wins if the two bounds conflict.
    const double clamped = std::min(std::max(column.minimum, width), maximumOf(column));
    return std::isfinite(clamped) ? clamped : column.minimum;
}

// Gives the optional columns their shares, widens those whose titles would be cut, then leaves the
// rest to the title column. With a viewport of 1000 and ratios 0.5 (title column), 0.25 and 0.25,
// the optional columns get 250 each. If one header title needs 270.4, that column grows by 21 to
// 271, and the title column ends at 1000 - 521 = 479.
std::optional<std::vector<double>> MVFittedTrackColumnWidths(
    const std::vector<MVTrackLayoutColumn>& columns, const MVTrackColumnWidthRatios& ratios, double viewport)
{
    if (columns.empty() || !(viewport > 0)) {
        return std::nullopt;
    }
    const auto name = std::find_if(columns.begin(), columns.end(),
        [](const MVTrackLayoutColumn& column) { return column.identifier == MVTrackNameColumnIdentifier; });
    if (name == columns.end()) {
        return std::nullopt;
    }
    const auto ratioOf = [&](const std::string& identifier) {
        const auto found = ratios.find(identifier);
        return found == ratios.end() ? 0.0 : found->second;
    };
    // Only the shown columns are summed, so the shares of hidden ones are spread over the rest.
    // With 0.375 and 0.125 shown the sum is 0.5, and in a viewport of 800 the second column gets a
    // quarter, 200, instead of 100.
    double ratioSum = 0;
    for (const MVTrackLayoutColumn& column : columns) {
        const double ratio = ratioOf(column.identifier);
        if (std::isfinite(ratio) && ratio > 0) {
            ratioSum += ratio;
        }
    }
    // Without a usable sum, dividing by 1 avoids a division by zero. Columns with no ratio then
    // have a share of 0 and start at their minimums.
    if (!std::isfinite(ratioSum) || ratioSum <= 1e-6) {
        ratioSum = 1;
    }
    std::vector<double> widths;
    for (const MVTrackLayoutColumn& column : columns) {
        widths.push_back(std::max(0.0, column.width));
    }
    std::vector<size_t> flexible;
    double fixedTotal = 0;
    for (size_t index = 0; index < columns.size(); ++index) {
        if (columns[index].identifier == MVTrackNameColumnIdentifier) {
            continue;
        }
        const double share = ratioOf(columns[index].identifier) / ratioSum;
        // Rounding down keeps the shares from adding up to more than the viewport; the lost
        // fractions end up in the title column.
        const double width
            = std::min(std::max(columns[index].minimum, std::floor(viewport * share)), maximumOf(columns[index]));
        widths[index] = width;
        flexible.push_back(index);
        fixedTotal += width;
    }
    // Titles that would be cut get their width from the title column's free space, left to right,
    // while that column keeps half of its share; a title that cannot be given room is cut (and
    // shown whole as its tooltip by the header).
    const double nameFloor = std::max(name->minimum, std::floor(viewport * ratioOf(name->identifier) / ratioSum * 0.5));
    for (const size_t index : flexible) {
        const double wanted = std::min(std::ceil(columns[index].titleWidth), maximumOf(columns[index]));
        // The first term is what the title still lacks, the second what the title column can give
        // above its floor. Either may be negative, and then nothing changes: a titleWidth of 0
        // asks for nothing. Each grant raises fixedTotal, so columns further right find less left.
        // As nameFloor is at least the minimum, these grants do not themselves cause the shortage
        // handled below.
        const double extra = std::min(wanted - widths[index], std::floor(viewport - fixedTotal) - nameFloor);
        if (extra > 0) {
            widths[index] += extra;
            fixedTotal += extra;
        }
    }
    const size_t nameIndex = size_t(name - columns.begin());
    double nameWidth = std::floor(viewport - fixedTotal);
    if (nameWidth < name->minimum) {
        double deficit = name->minimum - nameWidth;
        // Takes the missing width from the right, each column giving no more than it has above its
        // minimum. With a viewport of 300, a title column minimum of 120 and two columns of 100
        // with minimums 60 and 70, the title column has 100 and lacks 20. The last column has 30
        // to spare and drops to 80, and the title column gets its 120. A remainder of up to half a
        // pixel is not pursued.
        for (auto index = flexible.rbegin(); index != flexible.rend() && deficit > 0.5; ++index) {
            const double slack = std::max(0.0, widths[*index] - columns[*index].minimum);
            if (slack <= 0) {
                continue;
            }
            const double taken = std::min(deficit, slack);
            widths[*index] -= taken;
            fixedTotal -= taken;
            deficit -= taken;
        }
        nameWidth = std::floor(viewport - fixedTotal);
    }
    // When the minimums together exceed the viewport, the title column still keeps its own.
    // Minimums of 120, 60 and 70 in a viewport of 200 give 250 in total, and 50 pixels are cut off
    // at the right.
    widths[nameIndex] = std::max(name->minimum, nameWidth);
    return widths;
}

// Keeps the pair's total constant, so the columns outside it neither move nor change. Take a left
// column of 200 (bounds 50 to 300) and a right one of 100 (minimum 60, unbounded). The pair is
// 300, so the left may run from 50 to 240. A movement of 80 would make it 280; it stops at 240,
// the right gets 60 and the applied movement is 40.
std::optional<MVTrackColumnDividerDragResult> MVTrackColumnWidthsForDividerDrag(
    const std::vector<MVTrackLayoutColumn>& columns, const std::vector<double>& baseWidths, int64_t divider,
    double totalDelta)
{
    // Written as a negated comparison so that a NaN movement is refused too. The size is made
    // signed before 1 is subtracted, so an empty list gives -1 and not a huge unsigned number.
    if (!(std::abs(totalDelta) >= kLayoutEpsilon) || divider < 0 || divider >= int64_t(columns.size()) - 1
        || baseWidths.size() != columns.size()) {
        return std::nullopt;
    }
    const MVTrackLayoutColumn& left = columns[size_t(divider)];
    const MVTrackLayoutColumn& right = columns[size_t(divider) + 1];
    const double leftWidth = std::isfinite(baseWidths[size_t(divider)]) ? baseWidths[size_t(divider)] : left.width;
    const double rightWidth
        = std::isfinite(baseWidths[size_t(divider) + 1]) ? baseWidths[size_t(divider) + 1] : right.width;
    const double pair = leftWidth + rightWidth;
    // The left column's limits follow from both columns: it may not leave the right one wider than
    // its maximum, nor, in the next line, narrower than its minimum.
    const double lower = std::max(left.minimum, pair - maximumOf(right));
    const double upper = std::min(maximumOf(left), pair - right.minimum);
    if (lower > upper) {
        return std::nullopt;
    }
    const double newLeft = std::min(upper, std::max(lower, leftWidth + totalDelta));
    MVTrackColumnDividerDragResult result;
    result.widths = baseWidths;
    result.widths[size_t(divider)] = newLeft;
    result.widths[size_t(divider) + 1] = pair - newLeft;
    result.appliedDelta = newLeft - leftWidth;
    return result;
}

std::optional<MVTrackColumnWidthRatios> MVTrackColumnWidthRatiosForWidths(
    const std::vector<std::string>& identifiers, const std::vector<double>& widths)
{
    if (identifiers.empty() || identifiers.size() != widths.size()) {
        return std::nullopt;
    }
    double total = 0;
    for (const double width : widths) {
        total += std::max(0.0, width);
    }
    if (!(total > 1e-6)) {
        return std::nullopt;
    }
    MVTrackColumnWidthRatios ratios;
    for (size_t index = 0; index < identifiers.size(); ++index) {
        ratios[identifiers[index]] = std::max(0.0, widths[index]) / total;
    }
    const std::optional<MVTrackColumnWidthRatios> cleaned = MVNormalizedTrackColumnWidthRatioDictionary(ratios);
    return cleaned && !cleaned->empty() ? cleaned : std::nullopt;
}

// Sets up the header and loads the stored ratios, but fits nothing: the stored columns and widths
// take effect with a later call to applyStoredTrackColumnVisibility.
MVTrackColumnLayout::MVTrackColumnLayout(QTableView* table, QObject* parent)
    : QObject(parent)
    , m_table(table)
{
    if (m_table) {
        QHeaderView* header = m_table->horizontalHeader();
        // A stretched last section would be resized by Qt itself and override the fitted widths.
        header->setStretchLastSection(false);
        // Fixed sections and the movable flag below stop the user from changing the header
        // directly; resizeSection and moveSection still work from code.
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setSectionsMovable(false);
        // Qt's own minimum, taken from the style, could be larger than a catalog minimum and would
        // then overrule it.
        header->setMinimumSectionSize(1);
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    mv_reloadRatioState();
    connect(&MVNotificationSignal::named(MVTrackColumnPreferencesDidChangeNotification), &MVNotificationSignal::posted,
        this, [this](const MVNotification& notification) {
            trackColumnPreferencesDidChange(MVTrackColumnPreferenceChangeKindFromUserInfo(notification.userInfo));
        });
}

MVTrackColumnLayout::~MVTrackColumnLayout() = default;

// An empty stored dictionary counts as none stored, so the fit uses the catalog's default ratios.
void MVTrackColumnLayout::mv_reloadRatioState()
{
    m_ratios = MVStoredTrackColumnWidthRatios().value_or(MVTrackColumnWidthRatios());
    m_hasStoredRatios = !m_ratios.empty();
}

std::vector<std::string> MVTrackColumnLayout::currentColumnIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (const MVTrackLayoutColumn& column : currentColumns()) {
        identifiers.push_back(column.identifier);
    }
    return identifiers;
}

// Reads the header afresh on each call, so the sections themselves are the record of order and
// width. Without a table or model the result is empty, which the callers take as nothing to lay
// out.
std::vector<MVTrackLayoutColumn> MVTrackColumnLayout::currentColumns() const
{
    std::vector<MVTrackLayoutColumn> columns;
    if (!m_table || !m_table->model()) {
        return columns;
    }
    const QHeaderView* header = m_table->horizontalHeader();
    const auto& catalog = MVAllTrackColumnIdentifiersInDisplayOrder();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // The logical index is used to look up the catalog, so a section beyond the catalog's end
        // is skipped. Hidden sections must be left out as well: Qt reports their size as 0, and
        // indices here count shown columns.
        if (logical < 0 || size_t(logical) >= catalog.size() || header->isSectionHidden(logical)) {
            continue;
        }
        columns.push_back(catalogColumn(catalog[size_t(logical)], header->sectionSize(logical)));
    }
    return columns;
}

std::vector<double> MVTrackColumnLayout::currentWidths() const
{
    std::vector<double> widths;
    for (const MVTrackLayoutColumn& column : currentColumns()) {
        widths.push_back(std::max(0.0, column.width));
    }
    return widths;
}

double MVTrackColumnLayout::viewportWidth() const
{
    if (m_viewportOverride) {
        return MVTrackColumnViewportWidth(*m_viewportOverride);
    }
    return m_table ? MVTrackColumnViewportWidth(m_table->viewport()->width()) : 0;
}

void MVTrackColumnLayout::applyStoredTrackColumnVisibility()
{
    if (!m_table || !m_table->model()) {
        return;
    }
    const std::vector<std::string> wanted = MVVisibleTrackColumnIdentifiersInDisplayOrder(
        MVStoredOrderedTrackColumnIdentifiers(), MVStoredVisibleTrackColumnIdentifiers());
    // The sections are touched only when the shown columns or their order differ. The fit and both
    // signals below follow either way.
    if (wanted != currentColumnIdentifiers()) {
        QHeaderView* header = m_table->horizontalHeader();
        const auto& catalog = MVAllTrackColumnIdentifiersInDisplayOrder();
        // The shown columns first, in order; the hidden ones after them keep their widths.
        int visual = 0;
        std::set<std::string> shown(wanted.begin(), wanted.end());
        for (const std::string& identifier : wanted) {
            const int logical = int(std::find(catalog.begin(), catalog.end(), identifier) - catalog.begin());
            // Fills the positions from the left, so a later move does not disturb columns already
            // placed. From A B C D, the wanted order A D B first moves D from position 3 to 1,
            // giving A D B C, and B is then already at 2. The visual index must be looked up on
            // each turn because every move shifts the others.
            header->moveSection(header->visualIndex(logical), visual++);
        }
        for (size_t logical = 0; logical < catalog.size(); ++logical) {
            header->setSectionHidden(int(logical), !shown.count(catalog[logical]));
        }
    }
    // The fit reads the shown sections, so it must come after they are moved and hidden. It does
    // nothing during a drag, which is why the header signal is sent again below regardless.
    updateTrackTableColumnWidths();
    emit headerLayoutNeedsUpdate();
    emit columnsDidChange();
}

void MVTrackColumnLayout::updateTrackTableColumnWidths()
{
    // A refit during a drag would pull the divider away from the pointer.
    if (!m_table || m_dragActive) {
        return;
    }
    const std::optional<std::vector<double>> widths = MVFittedTrackColumnWidths(currentColumns(),
        MVEffectiveTrackColumnWidthRatios(m_hasStoredRatios ? std::optional(m_ratios) : std::nullopt), viewportWidth());
    if (widths) {
        applyTrackColumnWidths(*widths);
        emit headerLayoutNeedsUpdate();
    }
}

// Expects one width per shown column, in table order, and changes nothing if the count differs. It
// sends no signal, so callers announce the new layout themselves.
bool MVTrackColumnLayout::applyTrackColumnWidths(const std::vector<double>& widths)
{
    const std::vector<MVTrackLayoutColumn> columns = currentColumns();
    if (!m_table || columns.empty() || widths.size() != columns.size()) {
        return false;
    }
    QHeaderView* header = m_table->horizontalHeader();
    const auto& catalog = MVAllTrackColumnIdentifiersInDisplayOrder();
    bool changed = false;
    for (size_t index = 0; index < columns.size(); ++index) {
        // A non-finite width leaves the column at its current one. Clamping here holds the bounds
        // whichever caller supplied the widths.
        const double width = MVClampedTrackColumnWidth(
            columns[index], std::isfinite(widths[index]) ? widths[index] : columns[index].width);
        const int logical = int(std::find(catalog.begin(), catalog.end(), columns[index].identifier) - catalog.begin());
        // Sections are whole pixels. Comparing after rounding avoids resizing a section for a
        // difference of a fraction.
        const int pixels = int(std::lround(width));
        if (std::abs(header->sectionSize(logical) - pixels) > 0) {
            header->resizeSection(logical, pixels);
            changed = true;
        }
    }
    // Never scrolled sideways: what does not fit is cut off at the right.
    if (m_table->horizontalScrollBar()->value() != 0) {
        m_table->horizontalScrollBar()->setValue(0);
        changed = true;
    }
    return changed;
}

void MVTrackColumnLayout::persistTrackColumnWidthRatiosFromCurrentTableColumns()
{
    const std::optional<MVTrackColumnWidthRatios> ratios
        = MVTrackColumnWidthRatiosForWidths(currentColumnIdentifiers(), currentWidths());
    if (!ratios) {
        return;
    }
    // The members are set along with the store, so the next fit uses the new ratios. They cover
    // just the shown columns; the fit fills in hidden ones from the defaults.
    m_ratios = *ratios;
    m_hasStoredRatios = true;
    MVSetStoredTrackColumnWidthRatios(*ratios);
}

// Saves the widths that the whole drag is measured from. A divider without a column on both sides
// is ignored and leaves any drag in progress as it was.
void MVTrackColumnLayout::beginResizeForDivider(int64_t divider)
{
    const int64_t count = int64_t(currentColumns().size());
    if (divider < 0 || divider >= count - 1) {
        return;
    }
    m_dragActive = true;
    m_dragDivider = divider;
    m_dragBaseWidths = currentWidths();
    m_pendingRefit = false;
    // Writing the current widths back passes them through the clamp, so sections outside their
    // bounds are brought inside before the divider moves.
    applyTrackColumnWidths(m_dragBaseWidths);
    emit headerLayoutNeedsUpdate();
}

// The movement counts from the start of the drag and is applied to the saved widths, so successive
// calls do not add up: 10 and then 15 move the divider by 15, not 25.
double MVTrackColumnLayout::updateResizeForDivider(int64_t divider, double totalDelta)
{
    const std::vector<MVTrackLayoutColumn> columns = currentColumns();
    // A missing start, another divider or a changed number of columns makes the saved widths
    // useless, so the drag starts again from the current ones. If that is refused, the check below
    // answers 0.
    if (!m_dragActive || divider != m_dragDivider || m_dragBaseWidths.size() != columns.size()) {
        beginResizeForDivider(divider);
    }
    if (!m_dragActive) {
        return 0;
    }
    const std::optional<MVTrackColumnDividerDragResult> result
        = MVTrackColumnWidthsForDividerDrag(columns, m_dragBaseWidths, divider, totalDelta);
    if (!result) {
        return 0;
    }
    applyTrackColumnWidths(result->widths);
    emit headerLayoutNeedsUpdate();
    return result->appliedDelta;
}

void MVTrackColumnLayout::endResizeDidResize(bool didResize)
{
    if (!m_dragActive) {
        return;
    }
    if (didResize) {
        // Stored while m_dragActive is still set: a width-ratio notification arriving meanwhile
        // then only asks for a header update and does not refit over the dragged widths.
        persistTrackColumnWidthRatiosFromCurrentTableColumns();
    }
    m_dragActive = false;
    m_dragDivider = -1;
    m_dragBaseWidths.clear();
    // A refit asked for during the drag is dropped, not run, so the widths the user left stay in
    // place.
    m_pendingRefit = false;
    emit headerLayoutNeedsUpdate();
}

void MVTrackColumnLayout::requestCoalescedRefit()
{
    if (m_dragActive) {
        m_pendingRefit = true;
        return;
    }
    updateTrackTableColumnWidths();
}

// Reloads the ratios first because the fits below use them. The kinds are bits that may be
// combined; a change of visibility or order already includes a fit, so a width change reported
// with it needs no second one.
void MVTrackColumnLayout::trackColumnPreferencesDidChange(MVTrackColumnPreferenceChangeKind kind)
{
    mv_reloadRatioState();
    if (kind & (MVTrackColumnPreferenceChangeKindVisibility | MVTrackColumnPreferenceChangeKindOrder)) {
        applyStoredTrackColumnVisibility();
    } else if (kind & MVTrackColumnPreferenceChangeKindWidthRatios) {
        if (m_dragActive) {
            emit headerLayoutNeedsUpdate();
        } else {
            updateTrackTableColumnWidths();
        }
    }
}

// Also used by catalogColumn to measure titles, so a change to the title or insets here changes
// the fitted widths too.
MVTrackColumnHeaderDescriptor MVTrackColumnHeaderDescriptorForColumn(const std::string& identifier, double x,
    double width, const std::optional<std::string>& sortColumn, MVTrackSortDirection sortDirection)
{
    MVTrackColumnHeaderDescriptor descriptor;
    descriptor.title = MVLocalizedTrackColumnTitle(identifier);
    descriptor.columnIdentifier = identifier;
    // The height stays 0 because the header uses only x and width.
    descriptor.frame = QRectF(x, 0, std::max(0.0, width), 0);
    const MVTrackTextLayoutMetrics insets = MVContentInsetsForTableColumnIdentifier(identifier);
    descriptor.alignment = MVTrackTextLayoutMetricsForColumnIdentifier(identifier).alignment;
    descriptor.insets = {insets.top, insets.left, insets.bottom, insets.right};
    if (identifier == MVTrackNameColumnIdentifier) {
        // Added to the cell's own inset, unlike the notes column below, whose insets are replaced
        // by equal ones so that the centred title sits in the middle of the column.
        descriptor.insets.left += 5;
    } else if (identifier == MVTrackNotesColumnIdentifier) {
        descriptor.alignment = MVTrackTextAlignmentCenter;
        descriptor.insets.left = 6;
        descriptor.insets.right = 6;
    }
    // An empty sortColumn compares unequal to any identifier, so without a sort no column gets an
    // indicator.
    const bool sorted = sortColumn == identifier
        && (sortDirection == MVTrackSortDirectionAscending || sortDirection == MVTrackSortDirectionDescending);
    // The enum's value goes straight into the state, which the header reads as 1 for ascending and
    // 2 for descending, so the two numberings must agree.
    descriptor.sortIndicatorState = sorted ? sortDirection : MVTrackSortDirectionNone;
    return descriptor;
}

// Uses the sections' current sizes, so it has to be called after new widths are applied. Widths of
// 300, 120 and 80 give x positions 0, 300 and 420.
std::vector<MVTrackColumnHeaderDescriptor> MVTrackColumnLayout::headerDescriptors(
    const std::optional<std::string>& sortColumn, MVTrackSortDirection sortDirection) const
{
    std::vector<MVTrackColumnHeaderDescriptor> descriptors;
    double x = 0;
    // The table never scrolls sideways: each column starts where the previous one ends.
    for (const MVTrackLayoutColumn& column : currentColumns()) {
        descriptors.push_back(
            MVTrackColumnHeaderDescriptorForColumn(column.identifier, x, column.width, sortColumn, sortDirection));
        x += std::max(0.0, column.width);
    }
    return descriptors;
}
