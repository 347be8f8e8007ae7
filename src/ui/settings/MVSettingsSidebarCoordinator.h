#pragma once

// The settings sidebar's rows and their selection: one row per section of the settings window
// (a semibold title over a one-line description), the row states that draw the accent band,
// and the link between the table's selection and the window's selected section. A click on a
// row shows its page and reveals the band from the click point; the window's own
// synchronisation selects without showing a page again and without an animation.
// Knows the window only through the table it is given and the signal it sends. GUI thread only.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <cstdint>
#include <map>
#include <memory>

#include "ui/controls/MVInterfaceClock.h"
#include "ui/settings/MVSettingsSection.h"
#include "ui/settings/MVSettingsSidebarRowView.h"

class MVContextMenuTableView;

inline constexpr double MVSettingsSidebarWidth = 170;
inline constexpr double MVSettingsSidebarRowHeight = 40;
inline constexpr char MVSettingsSidebarColumnIdentifier[] = "settingsSidebar";

// The row's two fonts (from the table's font) and the width its texts are cut to.
QFont MVSettingsSidebarTitleFont(const QFont& base);
QFont MVSettingsSidebarSubtitleFont(const QFont& base);
double MVSettingsSidebarRowTextWidth(double rowWidth);
// The sidebar's width for the sections' texts in the interface language of the moment: 170, or
// wider (at most 260) where a title or subtitle would otherwise be cut, as German and Russian
// ones are.
inline constexpr double MVSettingsSidebarMaximumWidth = 260;
double MVSettingsSidebarWidthForTexts(const QFont& base);

class MVSettingsSidebarCoordinator : public QAbstractTableModel {
    Q_OBJECT

public:
    // The tooltip (Qt::ToolTipRole) is the subtitle: a long one is cut in the row.
    enum Role { SubtitleRole = Qt::UserRole + 1, SectionRole };

    explicit MVSettingsSidebarCoordinator(std::shared_ptr<MVInterfaceClock> clock, QObject* parent = nullptr);
    // The table that shows the rows (this model's view).
    void setTableView(MVContextMenuTableView* table);
    ~MVSettingsSidebarCoordinator() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Every row is configured again (titles read anew); row states start over.
    void reloadData();
    // The row of a section, or the not-found index.
    int64_t sidebarRowForSection(MVSettingsSection section) const;
    // Selects the section's row without an animation and without `sectionChosen`.
    void syncSelectionWithSelectedSection(MVSettingsSection selectedSection);
    void refreshSelectionAppearance();
    // The table's selection changed (connected by the window); a row chosen by the user sends
    // `sectionChosen` before its band is revealed.
    void tableViewSelectionDidChange();

    // The row's selection state, made when first asked for; none outside the rows.
    MVSettingsSidebarRowView* rowViewForRow(int row, bool makeIfNeeded = true);
    bool isSyncingSelection() const { return m_syncingSelection; }
    // The width the rows are drawn at (the sidebar's).
    double sidebarWidth() const { return m_sidebarWidth; }
    void setSidebarWidth(double width);

signals:
    void sectionChosen(MVSettingsSection section);

private:
    MVContextMenuTableView* mv_table() const;
    void mv_applyRowSelection(int selectedRow, int64_t pendingStyle);

    QPointer<MVContextMenuTableView> m_table;
    std::shared_ptr<MVInterfaceClock> m_clock;
    std::map<int, std::unique_ptr<MVSettingsSidebarRowView>> m_rows;
    bool m_syncingSelection = false;
    int m_lastSelectedRow = -1;
    double m_sidebarWidth = MVSettingsSidebarWidth;
};

// Paints a sidebar row: the band from its row state, then the title (13, semibold) at 5 and
// the subtitle (11) at 20 from the top, 11 from the left, cut with an ellipsis 16 before the
// right edge, in colours between normal and selected as far as the band has reached them.
class MVSettingsSidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit MVSettingsSidebarDelegate(MVSettingsSidebarCoordinator* coordinator, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The title and subtitle colours a row shows for a text progress (0 normal, 1 selected).
    static QColor titleColor(const QWidget* widget, double progress);
    static QColor subtitleColor(const QWidget* widget, double progress);

private:
    MVSettingsSidebarCoordinator* m_coordinator;
};
