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
//   MVSettingsGeneralPage.cpp                 the General page
//   MVSettingsShortcutsPage.cpp               the Shortcuts page
//   MVSettingsViewPage.cpp                    the View page: presets, theme, materials, colours, layout
//   MVSettingsViewPageColumns.cpp             the View page: track columns and toolbar slots
// GUI thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MVError.h"
#include "platform/MVNotificationCenter.h"
#include "platform/MVURL.h"
#include "services/MVDefaultAppAssociationManager.h"
#include "ui/controls/MVAppearancePresetDrop.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVShortcutRecorderControl.h"
#include "ui/settings/MVSettingsAlerts.h"
#include "ui/settings/MVSettingsAudioPage.h"
#include "ui/settings/MVSettingsViewPage.h"

class MVCommitOnClickWindow;
class MVOutputMatrixView;
class MVOutputMatrixViewDelegate;
class MVContextMenuTableView;
class MVDropHostingView;
class MVAccentSlider;
class MVInterfaceAnimation;
class MVSettingsColorWell;
class MVShortcutCommandDescriptor;
class MVShortcutManager;
class MVSettingsSidebarCoordinator;
class MVSettingsSplitView;
class MVWheelSmoothScrollView;
class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QWidget;

inline constexpr double MVSettingsContentTransitionOverlayFadeDuration = 0.16;
inline constexpr double MVSettingsContentTransitionIncomingFadeDuration = 0.29;
inline constexpr double MVSettingsContentTransitionIncomingDelay = 0.05;
inline constexpr double MVSettingsBodyLabelPreferredMaxWidth = 520;
inline constexpr int MVSettingsPageInset = 22;
inline constexpr int MVSettingsPageSpacing = 14;

// What the General page asks of the default-opener service; a test gives a fake.
struct MVSettingsDefaultOpener {
    std::function<uint64_t()> targetCount;
    // Runs the request; the completion comes on the main queue.
    std::function<void(MVDefaultAppAssociationManager::Completion)> run;
};

class MVSettingsWindowController : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::shared_ptr<MVInterfaceClock> clock; // none: the system clock
        MVAlertPresenter alertPresenter; // shows alerts when no alertRunner is given
        MVSettingsAlertRunner alertRunner; // none: application-modal message boxes
        MVSettingsFilePanelRunner filePanelRunner; // none: application-modal file dialogs
        std::function<void()> beep; // none: QApplication::beep
        std::function<void(const MVURL&)> urlOpener; // none: the desktop's opener
        MVSettingsDefaultOpener defaultOpener; // empty: the manager for this program
        MVShortcutManager* shortcutManager = nullptr; // none: the shared manager
        std::shared_ptr<MVSettingsTrackColumnPreferences> trackColumns; // none: the stored column preferences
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
    bool isMeterTimerRunning() const { return m_audioPageState.hasMultichannelMeterTimer(); }

    // ---- View page (MVSettingsViewPage.cpp, MVSettingsViewPageColumns.cpp) ----
    QWidget* graphicsPageView();
    const MVSettingsViewPageControls& viewPageControls() const { return m_view; }
    // The application hands these over once its main window exists.
    void setMainWindowLayoutCommands(MVSettingsMainWindowLayoutCommands commands);
    void setTrackColumnPreferences(std::shared_ptr<MVSettingsTrackColumnPreferences> preferences);
    void syncAppearanceControls();
    void syncCustomTextToneControls();
    void syncWindowMaterialOpacityControls();
    void syncFloatingBlockMaterialOpacityControls();
    void syncFloatingBlockShadowDepthControls();
    void syncStartupWindowLayoutControls();
    void syncWaveformChannelLayoutControls();
    void syncAccentColorControls();
    void syncMaterialColorControls();
    void appearanceModeSelectionChanged(QComboBox* popup);
    void customTextToneSelectionChanged(QComboBox* popup);
    void windowMaterialOpacitySliderChanged(MVAccentSlider* slider);
    void floatingBlockMaterialOpacitySliderChanged(MVAccentSlider* slider);
    void floatingBlockShadowDepthSliderChanged(MVAccentSlider* slider);
    void restoreLastWindowLayoutCheckboxChanged(QCheckBox* checkbox);
    void saveCurrentWindowLayoutAsStartupDefault();
    void restoreSystemDefaultWindowLayoutConfirmed();
    void waveformChannelLayoutSelectionChanged(QComboBox* popup);
    void accentColorChanged(MVSettingsColorWell* well);
    void accentHexFieldCommitted(QLineEdit* field);
    void resetAccentColorConfirmed();
    void backgroundSolidColorChanged(MVSettingsColorWell* well);
    void backgroundSolidHexFieldCommitted(QLineEdit* field);
    void resetBackgroundSolidColorConfirmed();
    void floatingBlockSolidColorChanged(MVSettingsColorWell* well);
    void floatingBlockSolidHexFieldCommitted(QLineEdit* field);
    void resetFloatingBlockSolidColorConfirmed();
    void importAppearancePreset();
    void applyDefaultAppearancePreset();
    void exportAppearancePreset();
    bool applyAppearancePresetFromURL(const MVURL& url, bool showSuccessAlert);

    std::vector<std::string> effectiveTrackColumnSettingsOrder() const;
    void rebuildTrackColumnPreferenceRowsIfNeeded();
    void syncTrackColumnPreferenceControls();
    void trackColumnVisibilityCheckboxChanged(QCheckBox* checkbox);
    void moveTrackColumnPreferenceWithButton(QPushButton* button, int64_t delta);
    void moveTrackColumnPreferenceUp(QPushButton* button);
    void moveTrackColumnPreferenceDown(QPushButton* button);
    void resetTrackColumnsConfirmed();
    void syncToolbarPreferenceControls();
    // The function menu of a slot (items carry {"slotIndex", "identifier"}); none for a bad slot.
    std::unique_ptr<QMenu> toolbarSlotMenuForButton(QPushButton* button);
    void toolbarSlotButtonClicked(QPushButton* button);
    void toolbarSlotMenuItemSelected(QAction* item);

    // ---- General page (MVSettingsGeneralPage.cpp) ----
    QWidget* generalPageView();
    void syncVolumePreferenceControls();
    void syncTransportSeekPreferenceControls();
    void syncTrackPlaybackActivationControls();
    void syncLanguageControls();
    void syncDefaultAudioAssociationButtonState();
    std::string defaultAudioAssociationButtonTitle() const;
    void defaultLaunchVolumeFieldCommitted(QLineEdit* field);
    void rememberLastVolumeCheckboxChanged(QCheckBox* checkbox);
    void rewindSeekSelectionChanged(QComboBox* popup);
    void forwardSeekSelectionChanged(QComboBox* popup);
    void trackPlaybackActivationSelectionChanged(QComboBox* popup);
    void languageSelectionChanged(QComboBox* popup);
    void setSupportedAudioFilesAsDefaultApplicationConfirmed();
    void presentDefaultAudioAssociationResult(const MVDefaultAppAssociationBatchResultPtr& result);
    void openApplicationSupportDirectory();
    void openCachesDirectory();
    void openManagedPlaylistsDirectory();
    // The name the confirmation gives the program.
    static std::string applicationNameForAlerts();
    bool defaultAudioAssociationInProgress() const { return m_defaultAudioAssociationInProgress; }
    QLineEdit* defaultLaunchVolumeField() const { return m_defaultLaunchVolumeField; }
    QCheckBox* rememberLastVolumeCheckbox() const { return m_rememberLastVolumeCheckbox; }
    QComboBox* rewindSeekSecondsPopupButton() const { return m_rewindSeekSecondsPopupButton; }
    QComboBox* forwardSeekSecondsPopupButton() const { return m_forwardSeekSecondsPopupButton; }
    QComboBox* trackPlaybackActivationPopupButton() const { return m_trackPlaybackActivationPopupButton; }
    QComboBox* languagePopupButton() const { return m_languagePopupButton; }
    QPushButton* defaultAudioAssociationButton() const { return m_defaultAudioAssociationButton; }

    // ---- Audio page (MVSettingsAudioPage.cpp, MVSettingsAudioPageWriteback.cpp) ----
    QWidget* audioPageView();
    const MVSettingsAudioPageControls& audioPageControls() const { return m_audio; }
    MVSettingsAudioPageState& audioPageState() { return m_audioPageState; }
    // The application hands the player over once its core exists.
    void setPlayerService(std::shared_ptr<const MVSettingsPlayerService> player);
    QCheckBox* loudnessDisplayMetricCheckboxWithTitle(const std::optional<std::string>& title, uint64_t metric);
    void updateResponsiveAudioMatrixWidthForViewportSize(QSizeF size);
    void updateAudioMatrixViewportHeightForContentSize(QSizeF size);
    void syncRuvuVARImportPreferenceControls();
    void syncLoudnessDisplayPreferenceControls();
    void syncMultichannelOutputControls();
    // Any thread; requests within one main-queue turn make one synchronisation.
    void scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(bool preserve, bool relayoutVisiblePage);
    void flushScheduledMultichannelOutputControlsRefresh();
    void refreshVisibleSelectedPageLayoutPreservingScrollPosition(bool preserve);
    void automaticallySplitRuvuVARCheckboxChanged(QCheckBox* checkbox);
    void loudnessDisplayMetricCheckboxChanged(QCheckBox* checkbox);
    void toggleMultichannelOutputLock();
    void refreshCurrentOutputDeviceAndMatrix();
    void multichannelLayoutSelectionChanged(QComboBox* popup);
    void multichannelOrderingStandardSelectionChanged(QComboBox* popup);
    void resetStoredMultichannelRoutingConfirmed();
    void multichannelOutputRoutingPreferencesDidChange(const MVNotification& notification);
    void audioPlayerOutputTopologyDidChange();
    void outputMatrixViewDidChangeRouting(MVOutputMatrixView* view);
    void handleMultichannelMatrixRoutingChangeFromView(MVOutputMatrixView* view);
    void flushPendingMultichannelRoutingMatrixWriteback();
    void ensureMultichannelMeterTimerRunning();
    void stopMultichannelMeterTimer();
    void refreshMultichannelMeterDisplay();
    // How many times the multichannel block was synchronised (for tests).
    uint64_t multichannelOutputSyncCount() const { return m_multichannelSyncCount; }

    // ---- Shortcuts page (MVSettingsShortcutsPage.cpp) ----
    QWidget* shortcutsPageView();
    QWidget* shortcutCommandRowViewForDescriptor(const MVShortcutCommandDescriptor& descriptor,
        std::map<std::string, QPointer<MVShortcutRecorderControl>>& recordersByCommandIdentifier);
    void syncShortcutControls();
    void shortcutRecorderValueChanged(MVShortcutRecorderControl& recorder);
    void resetShortcutButtonClicked(QPushButton* button);
    void resetAllShortcutsButtonClicked();
    void importShortcutPreset();
    void applyDefaultShortcutPreset();
    void exportShortcutPreset();
    bool applyShortcutPresetFromURL(const MVURL& url, bool showSuccessAlert);
    // `sentence` is the text under the title when the system failed (its English text follows as
    // the detail); "The shortcut could not be saved." when absent.
    void presentShortcutError(const std::optional<MVError>& error, const std::optional<std::string>& fallbackMessage,
        const std::optional<std::string>& sentence = std::nullopt);
    MVShortcutManager& shortcutManager() const;
    const std::map<std::string, QPointer<MVShortcutRecorderControl>>&
    shortcutRecorderControlsByCommandIdentifier() const
    {
        return m_shortcutRecorderControlsByCommandIdentifier;
    }
    QPushButton* resetAllShortcutsButton() const { return m_resetAllShortcutsButton; }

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
    void mv_sidebarSelectionDidChange();
    void mv_scrollRoutingMatrixIntoView();
    int mv_runAlert(const MVSettingsAlert& alert);
    void mv_beep();
    void mv_openFolder(const MVURL& folder, bool excludeFromBackup);
    QWidget* mv_popupRow(const std::string& title, QWidget* control);
    QWidget* mv_colorRow(const std::string& title, const std::string& placeholder, QPointer<MVSettingsColorWell>& well,
        QPointer<QLineEdit>& field, QPointer<QPushButton>& reset,
        void (MVSettingsWindowController::*wellAction)(MVSettingsColorWell*),
        void (MVSettingsWindowController::*fieldAction)(QLineEdit*), void (MVSettingsWindowController::*resetAction)());
    QWidget* mv_sliderRow(const std::string& title, double maximum, QPointer<MVAccentSlider>& slider,
        QPointer<QLabel>& label, void (MVSettingsWindowController::*action)(MVAccentSlider*));
    bool mv_confirmRestore(const std::string& message, const std::string& informativeText);
    std::optional<MVURL> mv_runFilePanel(const MVSettingsFilePanel& panel);
    MVThemeAppearance mv_currentThemeAppearance() const;
    void mv_trackColumnsBlock(std::vector<QWidget*>& rows);
    QWidget* mv_toolbarGrid();

    std::shared_ptr<MVInterfaceClock> m_clock;
    MVAlertPresenter m_alertPresenter;
    MVSettingsAlertRunner m_alertRunner;
    MVSettingsFilePanelRunner m_filePanelRunner;
    std::function<void()> m_beep;
    std::function<void(const MVURL&)> m_urlOpener;
    MVSettingsDefaultOpener m_defaultOpener;
    MVShortcutManager* m_shortcutManager = nullptr;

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
    uint64_t m_transitionGeneration = 0;
    double m_contentAlpha = 1;
    double m_overlayAlpha = 1;
    std::unique_ptr<MVInterfaceAnimation> m_overlayFade;
    std::unique_ptr<MVInterfaceAnimation> m_incomingFade;
    std::vector<std::unique_ptr<MVInterfaceTimer>> m_delayedSteps;
    std::vector<std::string> m_lastSyncOrder;
    std::vector<std::string> m_observedNames;
    std::vector<MVNotificationObservation> m_observations;

    // General page.
    bool m_defaultAudioAssociationInProgress = false;
    QPointer<QLineEdit> m_defaultLaunchVolumeField;
    QPointer<QCheckBox> m_rememberLastVolumeCheckbox;
    QPointer<QComboBox> m_rewindSeekSecondsPopupButton;
    QPointer<QComboBox> m_forwardSeekSecondsPopupButton;
    QPointer<QComboBox> m_trackPlaybackActivationPopupButton;
    QPointer<QComboBox> m_languagePopupButton;
    QPointer<QPushButton> m_defaultAudioAssociationButton;

    // View page.
    MVSettingsViewPageControls m_view;
    MVSettingsMainWindowLayoutCommands m_mainWindowLayout;
    std::shared_ptr<MVSettingsTrackColumnPreferences> m_trackColumns;

    // Audio page.
    MVSettingsAudioPageControls m_audio;
    MVSettingsAudioPageState m_audioPageState;
    std::shared_ptr<const MVSettingsPlayerService> m_playerService;
    std::shared_ptr<MVOutputMatrixViewDelegate> m_audioMatrixDelegate;
    uint64_t m_multichannelSyncCount = 0;

    // Shortcuts page.
    std::map<std::string, QPointer<MVShortcutRecorderControl>> m_shortcutRecorderControlsByCommandIdentifier;
    QPointer<QPushButton> m_resetAllShortcutsButton;
};
