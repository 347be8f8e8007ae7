#pragma once

// The settings window: a sidebar of four sections (General, View, Audio, Shortcuts) at the left
// and the selected section's page at the right, in a scroll view; pages swap with a short cross
// fade. Made once on first demand and kept: closing only hides it. Pages are built once (again
// on a language change); preference notifications keep their controls in step.
//
// The files:
//   MVSettingsWindowController.cpp            window, view tree, sections, showing, observers
//   MVSettingsWindowControllerPages.cpp       page building blocks and the pages, sync operations
//   MVSettingsWindowControllerTransition.cpp  installing a page and the cross transition
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVNotificationCenter.h"
#include "platform/MVURL.h"
#include "ui/controls/MVAppearancePresetDrop.h"
#include "ui/controls/MVInterfaceClock.h"

class MVCommitOnClickWindow;
class MVContextMenuTableView;
class MVDropHostingView;
class MVInterfaceAnimation;
class MVSettingsSidebarCoordinator;
class MVSettingsSplitView;
class MVWheelSmoothScrollView;
class QLabel;
class QScrollArea;
class QWidget;

inline constexpr double MVSettingsContentTransitionOverlayFadeDuration = 0.16;
inline constexpr double MVSettingsContentTransitionIncomingFadeDuration = 0.29;
inline constexpr double MVSettingsContentTransitionIncomingDelay = 0.05;
inline constexpr double MVSettingsBodyLabelPreferredMaxWidth = 520;
inline constexpr int MVSettingsPageInset = 22;
inline constexpr int MVSettingsPageSpacing = 14;

class MVSettingsWindowController : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::shared_ptr<MVInterfaceClock> clock; // none: the system clock
        MVAlertPresenter alertPresenter;
        // Applies a dropped shortcut preset; none: the shortcut manager's import.
        std::function<void(const MVURL&)> shortcutPresetApplier;
    };

    MVSettingsWindowController();
    explicit MVSettingsWindowController(Options options);
    ~MVSettingsWindowController() override;

    // ---- Sections ----
    static std::string titleForSection(int64_t section);
    static std::string subtitleForSection(int64_t section);
    const std::vector<int64_t>& orderedSections() const { return m_orderedSections; }
    int64_t selectedSection() const { return m_selectedSection; }
    bool isPageOnDisplay(int64_t section) const;
    QWidget* pageViewForSection(int64_t section) const;
    QWidget* displayedPage() const;

    // ---- Views ----
    MVCommitOnClickWindow* window() const { return m_window; }
    MVDropHostingView* contentView() const { return m_contentView; }
    MVContextMenuTableView* sidebarTableView() const { return m_sidebarTable; }
    MVSettingsSidebarCoordinator* sidebarCoordinator() const { return m_sidebarCoordinator; }
    QWidget* sidebarView() const { return m_sidebar; }
    QWidget* contentContainerView() const { return m_contentContainer; }
    MVWheelSmoothScrollView* contentScrollView() const { return m_contentScrollView; }
    QScrollArea* contentScrollArea() const { return m_contentScrollArea; }
    QLabel* contentTransitionOverlayView() const { return m_overlay; }
    uint64_t contentTransitionGeneration() const { return m_transitionGeneration; }
    double contentScrollViewAlpha() const { return m_contentAlpha; }
    double overlayAlpha() const { return m_overlayAlpha; }

    // ---- Presentation ----
    void showWindowAndActivate();
    void showWindowAndActivateSelectingAudioPage();
    void displaySelectedSection(int64_t section);
    void installPageViewInScrollViewport(QWidget* page, bool resetScrollPosition);
    int preparedHeightForPageView(QWidget* page, int targetWidth, int minimumHeight) const;
    void performContentTransitionToPageView(QWidget* page, bool resetScrollPosition);
    std::optional<QPixmap> contentTransitionSnapshotImage() const;
    int64_t sidebarRowForSection(int64_t section) const;
    void syncSidebarSelectionWithSelectedSectionIfNeeded();
    void refreshSidebarSelectionAppearance();
    void refreshAppearanceDependentPresentation();
    void applyWindowAppearance();

    // ---- Page building blocks ----
    void rebuildPageViews();
    QWidget* pageContainerWithArrangedSubviews(const std::vector<QWidget*>& views) const;
    QLabel* bodyLabelWithString(const std::optional<std::string>& text) const;
    QLabel* keyValueLabelWithTitle(
        const std::optional<std::string>& title, const std::optional<std::string>& value, bool monospace) const;
    QWidget* separatorLine() const;

    // ---- Preferences ----
    // Every page's sync operation, in their fixed order; records the order for tests.
    void syncAllPreferenceControls();
    const std::vector<std::string>& lastSyncOrder() const { return m_lastSyncOrder; }
    // The notifications observed, in registration order.
    const std::vector<std::string>& observedNotificationNames() const { return m_observedNames; }
    void registerPreferenceObservers();
    void unregisterPreferenceObservers();

    // ---- The Audio page's meters ----
    bool isMeterTimerRunning() const { return m_meterTimerRunning; }

    void applyAppearancePresetFromURL(const MVURL& url);
    void windowDidResize();
    void windowWillClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_buildWindow();
    void mv_buildInterface();
    QWidget* mv_placeholderPage(int64_t section) const;
    void mv_sync(const char* name);
    void mv_languageDidChange();
    void mv_accentThemeDidChange();
    void mv_themeModeDidChange();
    void mv_applyContentAlpha(double alpha);
    void mv_applyOverlayAlpha(double alpha);
    QPoint mv_scrollOffset() const;
    void mv_setScrollOffset(QPoint offset);

    std::shared_ptr<MVInterfaceClock> m_clock;
    MVAlertPresenter m_alertPresenter;
    std::function<void(const MVURL&)> m_shortcutPresetApplier;

    MVCommitOnClickWindow* m_window = nullptr;
    MVDropHostingView* m_contentView = nullptr;
    MVSettingsSplitView* m_splitView = nullptr;
    QWidget* m_sidebar = nullptr;
    MVWheelSmoothScrollView* m_sidebarScrollView = nullptr;
    MVContextMenuTableView* m_sidebarTable = nullptr;
    MVSettingsSidebarCoordinator* m_sidebarCoordinator = nullptr;
    QWidget* m_contentContainer = nullptr;
    MVWheelSmoothScrollView* m_contentScrollView = nullptr;
    QScrollArea* m_contentScrollArea = nullptr;
    QLabel* m_overlay = nullptr;
    // Pages not on display wait here, so the scroll area never deletes them.
    QWidget* m_pageShelf = nullptr;

    std::vector<int64_t> m_orderedSections{0, 1, 2, 3};
    int64_t m_selectedSection = 0;
    std::map<int64_t, QPointer<QWidget>> m_pageViewsBySection;
    bool m_hasPositionedWindow = false;
    bool m_meterTimerRunning = false;
    uint64_t m_transitionGeneration = 0;
    double m_contentAlpha = 1;
    double m_overlayAlpha = 1;
    std::unique_ptr<MVInterfaceAnimation> m_overlayFade;
    std::unique_ptr<MVInterfaceAnimation> m_incomingFade;
    std::vector<std::unique_ptr<MVInterfaceTimer>> m_delayedSteps;
    std::vector<std::string> m_lastSyncOrder;
    std::vector<std::string> m_observedNames;
    std::vector<MVNotificationObservation> m_observations;
};
