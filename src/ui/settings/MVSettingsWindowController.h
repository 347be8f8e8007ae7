#pragma once

// The settings window: a sidebar of four sections (General, View, Audio, Shortcuts) at the left
// and the selected section's page at the right, in a scroll view; pages swap with a short cross
// fade. Made once on first demand and kept: closing only hides it. The controller builds the
// window, the sidebar and one page controller per section, switches sections, and follows the
// window-wide preferences (theme, accent, language); each page builds, loads and observes its
// own part. Pages are built once (again on a language change).
//
// The files:
//   MVSettingsWindowController.cpp            window, view tree, sections, showing, observers
//   MVSettingsWindowControllerPages.cpp       building the pages, the sync operations in order
//   MVSettingsWindowControllerTransition.cpp  installing a page and the cross transition
// The pages: MVSettingsGeneralPageController, MVSettingsViewPageController,
// MVSettingsAudioPageController, MVSettingsShortcutsPageController (base MVSettingsPageController).
// GUI thread only.

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVURL.h"
#include "ui/controls/MVAppearancePresetDrop.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVNotificationSignal.h"
#include "ui/settings/MVSettingsAlerts.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsGeneralPageController.h"
#include "ui/settings/MVSettingsPageHost.h"
#include "ui/settings/MVSettingsSection.h"
#include "ui/settings/MVSettingsViewPage.h"

class MVCommitOnClickWindow;
class MVContextMenuTableView;
class MVDropHostingView;
class MVFocusedWheelGuard;
class MVInterfaceAnimation;
class MVSettingsAudioPageController;
class MVSettingsPageController;
class MVSettingsShortcutsPageController;
class MVSettingsSidebarCoordinator;
class MVSettingsSplitView;
class MVSettingsViewPageController;
class MVShortcutManager;
class MVWheelSmoothScrollView;
class QLabel;
class QScrollArea;
class QWidget;

inline constexpr double MVSettingsContentTransitionOverlayFadeDuration = 0.16;
inline constexpr double MVSettingsContentTransitionIncomingFadeDuration = 0.29;
inline constexpr double MVSettingsContentTransitionIncomingDelay = 0.05;

class MVSettingsWindowController : public QObject, private MVSettingsPageHost {
    Q_OBJECT

public:
    struct Options {
        std::shared_ptr<MVInterfaceClock> clock; // none: the system clock
        MVAlertPresenter alertPresenter; // shows alerts when no alertRunner is given
        MVSettingsAlertRunner alertRunner; // none: application-modal message boxes
        MVSettingsFilePanelRunner filePanelRunner; // none: application-modal file dialogs
        std::function<void()> beep; // none: QApplication::beep
        MVURLOpener urlOpener; // none: the desktop's opener
        MVSettingsDefaultOpener defaultOpener; // empty: the manager for this program
        MVShortcutManager* shortcutManager = nullptr; // none: the shared manager
        std::shared_ptr<MVSettingsTrackColumnPreferences> trackColumns; // none: the stored column preferences
    };

    MVSettingsWindowController();
    explicit MVSettingsWindowController(Options options);
    ~MVSettingsWindowController() override;

    // ---- Pages ----
    MVSettingsGeneralPageController& generalPage() const { return *m_generalPage; }
    MVSettingsViewPageController& viewPage() const { return *m_viewPage; }
    MVSettingsAudioPageController& audioPage() const { return *m_audioPage; }
    MVSettingsShortcutsPageController& shortcutsPage() const { return *m_shortcutsPage; }

    // ---- Sections ----
    MVSettingsSection selectedSection() const { return m_selectedSection; }
    bool isPageOnDisplay(MVSettingsSection section) const;
    QWidget* pageViewForSection(MVSettingsSection section) const;
    QWidget* displayedPage() const;

    // ---- Views ----
    MVCommitOnClickWindow* window() const { return m_window; }
    MVDropHostingView* contentView() const { return m_contentView; }
    MVContextMenuTableView* sidebarTableView() const { return m_sidebarTable; }
    MVSettingsSidebarCoordinator* sidebarCoordinator() const { return m_sidebarCoordinator; }
    QWidget* sidebarView() const { return m_sidebar; }
    MVWheelSmoothScrollView* contentScrollView() const { return m_contentScrollView; }
    QScrollArea* contentScrollArea() const { return m_contentScrollArea; }
    QLabel* contentTransitionOverlayView() const { return m_overlay; }
    uint64_t contentTransitionGeneration() const { return m_transitionGeneration; }
    double contentScrollViewAlpha() const { return m_contentAlpha; }
    double overlayAlpha() const { return m_overlayAlpha; }

    // ---- Presentation ----
    void showWindowAndActivate();
    void showWindowAndActivateSelectingAudioPage();
    void displaySelectedSection(MVSettingsSection section);
    // The menus' section number (0…3); another number does nothing.
    void displaySelectedSection(int64_t sectionNumber);
    void syncSidebarSelectionWithSelectedSectionIfNeeded();
    void installPageViewInScrollViewport(QWidget* page, bool resetScrollPosition);
    void performContentTransitionToPageView(QWidget* page, bool resetScrollPosition);
    void windowDidResize();
    void windowWillClose();

    // ---- Preferences ----
    // Every page's sync operation, in their fixed order across the pages; records the order.
    void syncAllPreferenceControls();
    const std::vector<std::string>& lastSyncOrder() const { return m_lastSyncOrder; }
    // The window's and then each page's observed notifications, in registration order.
    std::vector<std::string> observedNotificationNames() const;

    // ---- What the application hands over, for the pages ----
    void setMainWindowLayoutCommands(MVSettingsMainWindowLayoutCommands commands);
    void setTrackColumnPreferences(std::shared_ptr<MVSettingsTrackColumnPreferences> preferences);
    void setPlayerService(std::shared_ptr<const MVSettingsPlayerService> player);
    void syncStartupWindowLayoutControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pages' host.
    QWidget* settingsWindow() const override;
    int runSettingsAlert(const MVSettingsAlert& alert) override;
    std::optional<MVURL> runSettingsFilePanel(const MVSettingsFilePanel& panel) override;
    void settingsBeep() override;
    std::shared_ptr<MVInterfaceClock> settingsInterfaceClock() const override { return m_clock; }
    MVSettingsSection selectedSettingsSection() const override { return m_selectedSection; }
    void relayoutSettingsPage(MVSettingsSection section, bool preserveScrollPosition) override;
    void refreshSettingsWindowAppearance() override;
    void syncAllSettingsPageControls() override;
    void rebuildSettingsPages() override;

    void mv_buildWindow();
    void mv_buildInterface();
    std::vector<MVSettingsPageController*> mv_pages() const;
    void mv_rebuildPageViews();
    void mv_registerPreferenceObservers();
    void mv_sync(const char* name);
    void mv_languageDidChange();
    void mv_fitSidebarToTexts();
    void mv_accentThemeDidChange();
    void mv_themeModeDidChange();
    void mv_applyWindowAppearance();
    void mv_refreshAppearanceDependentPresentation();
    void mv_refreshSidebarSelectionAppearance();
    int mv_preparedHeightForPageView(QWidget* page, int targetWidth, int minimumHeight) const;
    std::optional<QPixmap> mv_contentTransitionSnapshotImage() const;
    void mv_applyContentAlpha(double alpha);
    void mv_applyOverlayAlpha(double alpha);
    QPoint mv_scrollOffset() const;
    void mv_setScrollOffset(QPoint offset);
    void mv_sidebarSelectionDidChange();
    void mv_sidebarDidChooseSection(MVSettingsSection section);
    void mv_scrollRoutingMatrixIntoView();

    std::shared_ptr<MVInterfaceClock> m_clock;
    MVSettingsAlertRunner m_alertRunner;
    MVSettingsFilePanelRunner m_filePanelRunner;
    std::function<void()> m_beep;

    std::unique_ptr<MVSettingsGeneralPageController> m_generalPage;
    std::unique_ptr<MVSettingsViewPageController> m_viewPage;
    std::unique_ptr<MVSettingsAudioPageController> m_audioPage;
    std::unique_ptr<MVSettingsShortcutsPageController> m_shortcutsPage;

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
    // The pages' drop-downs and sliders take the wheel only with focus: the wheel scrolls the page.
    MVFocusedWheelGuard* m_wheelGuard = nullptr;

    MVSettingsSection m_selectedSection = MVSettingsSection::General;
    std::map<MVSettingsSection, QPointer<QWidget>> m_pageViewsBySection;
    bool m_hasPositionedWindow = false;
    uint64_t m_transitionGeneration = 0;
    double m_contentAlpha = 1;
    double m_overlayAlpha = 1;
    std::unique_ptr<MVInterfaceAnimation> m_overlayFade;
    std::unique_ptr<MVInterfaceAnimation> m_incomingFade;
    std::vector<std::unique_ptr<MVInterfaceTimer>> m_delayedSteps;
    std::vector<std::string> m_lastSyncOrder;
    std::vector<std::string> m_observedNames;
    std::vector<QMetaObject::Connection> m_connections;
};
