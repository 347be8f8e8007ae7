#pragma once

// What the main window's three panels share: the factories their builders make controls with
// (so every control of a kind looks the same), the sidebar's four action buttons in the accent
// colour, and the re-application of the panel texts when the interface language changes and of
// the accent when it changes. Nothing is stored here; the functions read and write the views
// they are given. GUI thread only.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/MVThemeManager.h"
#include "ui/controls/MVSymbolImages.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QWidget;
class MVFloatingGlassContainerView;
class MVPanelContainerView;
class MVPanelShadowView;

// Gives a view its hover help text (the main window's hover help tracker); none removes it.
using MVHoverHelpSetter = std::function<void(QWidget* view, const std::optional<std::string>& text)>;

// ---- Factories: each returns a new control with a zero frame; the caller lays it out ----

// A plain label: not editable, not selectable.
QLabel* MVPanelLabel(const QFont& font, const std::string& text, const QColor& color, QWidget* parent = nullptr);
// A horizontal row of the views in order (a widget with a box layout, no margins).
QWidget* MVPanelStackView(const std::vector<QWidget*>& views, double spacing, QWidget* parent = nullptr);
// A safe symbol button whose accessibility label is also its hover help.
QToolButton* MVPanelSymbolButton(const std::string& symbolName, const std::function<void()>& action,
    const std::string& accessibilityLabel, const MVHoverHelpSetter& hoverHelp, QWidget* parent = nullptr);
// The glass strip over a panel's header: radius 10 on the two top corners, clicks pass through.
MVFloatingGlassContainerView* MVPanelHeaderGlassOverlayView(QWidget* parent = nullptr);

// Every symbol image of the panels comes through here.
MVSymbolImage MVConfiguredSystemSymbolImage(const std::string& symbolName, const std::string& accessibilityDescription,
    const MVSymbolConfiguration& configuration, bool isTemplate, double width, double height,
    double devicePixelRatio = 1);

// ---- Sidebar action buttons ----

enum class MVSidebarAction { CreatePlaylist, RenamePlaylist, DeletePlaylist, AddTracks };
// "plus", "pencil", "trash", "plus.circle".
std::string MVSidebarActionSymbolName(MVSidebarAction action);
// 10.3 points, 9.2 for "trash".
double MVSidebarActionSymbolPointSize(MVSidebarAction action);

// The button's action is kept on it (a dynamic property) so that the accent can be applied again.
void MVSetSidebarActionOfButton(QAbstractButton* button, MVSidebarAction action);
std::optional<MVSidebarAction> MVSidebarActionOfButton(const QAbstractButton* button);
// 30 × 30, flat, its symbol in the accent colour.
void MVConfigureSidebarActionButton(QToolButton* button, const MVThemeColor& accent);
// The button's symbol drawn in the accent colour (not a template); no button or a button
// without a sidebar action is left unchanged.
void MVApplyThemeImageToSidebarActionButton(QAbstractButton* button, const MVThemeColor& accent);

// ---- Texts after a language change ----

// The panel views whose texts follow the interface language; any may be null. The two
// refreshers re-apply help texts that a plain pass would miss (the gain lock only rewrites its
// help when its symbol changes, the current-time cell keeps its own).
struct MVInterfacePanelTextViews {
    QPointer<QLabel> sidebarTitleLabel;
    std::function<void()> applyTrackColumnTitles;
    QPointer<QWidget> waveformView;
    QPointer<QMenu> playlistContextMenu;
    QPointer<QMenu> trackContextMenu;
    QPointer<QAbstractButton> createPlaylistButton;
    QPointer<QAbstractButton> renamePlaylistButton;
    QPointer<QAbstractButton> deletePlaylistButton;
    QPointer<QAbstractButton> addTracksButton;
    QPointer<QLineEdit> trackSearchField;
    QPointer<QLabel> trackSearchEmptyLabel;
    QPointer<QWidget> trackSearchIcon;
    QPointer<QAbstractButton> previousButton;
    // The seek buttons' symbols, labels and help for the stored steps (the control panel's).
    std::function<void()> updateTransportSeekButtons;
    QPointer<QAbstractButton> playPauseButton;
    QPointer<QAbstractButton> nextButton;
    QPointer<QWidget> tempoAnalyzeButton;
    QPointer<QWidget> tempoKeyButton;
    QPointer<QWidget> tempoLoudnessButton;
    std::string loudnessHelpText;
    QPointer<QAbstractButton> playbackModeButton;
    QPointer<QAbstractButton> volumeMuteButton;
    QPointer<QWidget> coverArtworkView;
    std::function<void()> refreshGainLockHelp;
    std::function<void()> refreshCurrentTimeHelp;
    std::function<void()> refreshToolbarButtons;
};

void MVApplyLocalizedStringsToInterfacePanels(
    const MVInterfacePanelTextViews& views, const MVHoverHelpSetter& hoverHelp);

// ---- Accent after a theme change ----

// The views that take the accent colour; any may be null.
struct MVInterfacePanelAccentViews {
    std::vector<QPointer<QAbstractButton>> sidebarActionButtons; // re-drawn symbols
    std::vector<QPointer<QAbstractButton>> transportButtons; // tinted
    std::function<void()> refreshToolbarButtons;
    // The controls with an accent of their own (the meter, the status capsule, the analysis
    // buttons) follow the theme's accent themselves.
};

// Dynamic properties of a tinted symbol button: the colour its template symbol is drawn in, and
// the untinted template it was last drawn from, so that a new accent can draw it again.
inline constexpr char MVButtonContentTintColorProperty[] = "contentTintColor";
inline constexpr char MVButtonSymbolTemplateImageProperty[] = "symbolTemplateImage";

// The theme manager's accent, applied to every view of the record in that order; a transport
// button's symbol is drawn again in the accent from its template.
void MVApplyAccentThemeToInterfacePanels(const MVInterfacePanelAccentViews& views);
