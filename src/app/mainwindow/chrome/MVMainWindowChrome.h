#pragma once

// The main window and its chrome: the window itself (frameless with our own band, buttons and
// brand label when the immersive title bar is on, system-decorated and titled "Morvane" when
// it is off), the interface shell (rounded root view, background, band, the three floating
// panels with their shadows, the splitter between sidebar and library, the overlay), the
// chrome colours for light and dark, the band's buttons and label, the routing of dropped
// files, and the coalesced re-fit after size changes.
//
// What it needs of the main window controller comes through `MVMainWindowChromeHooks`, so the
// chrome works (and is tested) before the controller exists; the keys go to the window's commands
// (`setShortcutKeyHandler`); what happens to the window (a close asked for, activation) it reports
// as signals. GUI thread only.

#include <QPointer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mainwindow/chrome/MVChromeViews.h"
#include "app/mainwindow/chrome/MVMainWindowLayout.h"
#include "platform/MVURL.h"
#include "services/MVKeyboardShortcut.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/panels/MVZunoModeParticleView.h"

class MVDesktopSettingsPortal;
class MVMainWindowShortcutKeyHandler;

class MVMainWindowChromeHooks {
public:
    virtual ~MVMainWindowChromeHooks() = default;
    // Fill a panel's content view.
    virtual void configureSidebarPanelShell(QWidget* contentView) { }
    virtual void configureLibraryPanelShell(QWidget* contentView) { }
    virtual void configureControlPanelShell(QWidget* contentView) { }
    // The panels' accent colours, the interface refresh without its expensive updates and the
    // waveform's stored channel layout, once the panels are built.
    virtual void primeStaticPresentation() { }
    // Dropped files.
    virtual bool isAudioFileURL(const MVURL& url) { return false; }
    virtual bool isSubtitleFileURL(const MVURL& url) { return false; }
    virtual void handleDroppedFileURLs(const std::vector<MVURL>& urls) { }
    virtual void showError(const std::string& message) { }
    // Re-fits after size changes.
    virtual void updatePlaylistSidebarColumnWidth() { }
    virtual void updateTrackTableColumnWidths() { }
    virtual bool trackColumnHeaderResizeInteractionActive() { return false; }
    virtual bool preparingForTermination() { return false; }
    // The rest of the interface repaints for a new appearance.
    virtual void refreshAppearanceDependentContent() { }
};

// "Minimize", "None" or anything else (zoom) from the desktop's title-bar double-click setting
// ("toggle-maximize", "minimize", "none", …).
std::string MVTitlebarDoubleClickActionFromDesktopSetting(const std::string& setting);
// Where the action text comes from; "Fill" (zoom) unless one is installed.
void MVSetTitlebarDoubleClickActionProvider(std::function<std::string()> provider);
// The desktop's separate "minimise on double click" flag, where it has one (none: not set).
// Asked only when no action text is set: YES answers "Minimize".
void MVSetTitlebarMiniaturizeOnDoubleClickProvider(std::function<std::optional<bool>()> provider);
// The action text when one is set, else "Minimize" when the minimise flag is YES, else "Fill".
std::string MVResolvedTitlebarDoubleClickAction();
// On the next turn of the event loop: nothing for "None" (any case), minimise for "Minimize",
// else toggles maximised. A window closed in between is left alone.
void MVPerformConfiguredTitlebarDoubleClickAction(QWidget* window);

// "Morvane 0.1.0".
std::string MVResolvedWindowTitlebarBrandString();

class MVMainAppWindow : public MVCommitOnClickWindow {
    Q_OBJECT

public:
    explicit MVMainAppWindow(QWidget* parent = nullptr);
    void setKeyCommandHandler(std::function<bool(const MVKeyEvent&)> handler) { m_keyHandler = std::move(handler); }
    // The window edges a press at `position` (window coordinates) sizes: none unless frameless
    // and neither maximised nor full screen.
    Qt::Edges resizeEdgesAt(QPoint position) const;

    // Zooming gives a frameless window the zoom frame (the whole visible frame of its screen)
    // and the next zoom its earlier frame; the window manager is not asked, so this works on
    // X11 with any window manager or none. A decorated window, and any window on Wayland (which
    // places windows itself), is maximised instead.
    void setZoomFrameProvider(std::function<QRect()> provider) { m_zoomFrame = std::move(provider); }
    void toggleZoom();
    bool isZoomed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OfferedKey {
        const void* event = nullptr;
        int type = 0;
        int key = 0;
        quint64 timestamp = 0;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const OfferedKey&) const = default;
    };
    std::function<bool(const MVKeyEvent&)> m_keyHandler;
    std::function<QRect()> m_zoomFrame;
    std::optional<QRect> m_unzoomedGeometry;
    OfferedKey m_lastOfferedKey;
    bool m_lastOfferConsumed = false;
};

class MVMainWindowChrome : public QObject {
    Q_OBJECT

public:
    // Builds the window and its shell. The hooks outlive the chrome.
    explicit MVMainWindowChrome(MVMainWindowChromeHooks& hooks);
    ~MVMainWindowChrome() override;

    MVMainAppWindow* window() const { return m_window; }
    MVMainWindowLayout& layout() { return *m_layout; }
    MVChromeHostingView* chromeHostingView() const { return m_hosting; }
    QWidget* chromeBackgroundView() const { return m_background; }
    MVWindowTopBorderView* chromeTopBorderView() const { return m_band; }
    QWidget* chromeContentView() const { return m_content; }
    MVZunoModeParticleView* zunoModeParticleView() const { return m_overlay; }
    MVPanelSplitView* topSplitView() const { return m_split; }
    const std::vector<MVPanelContainerView*>& chromePanelContainerViews() const { return m_containers; }
    const std::vector<MVPanelShadowView*>& chromePanelShadowViews() const { return m_shadows; }
    QWidget* sidebarPanelContentHostView() const { return m_containers[0]->contentView(); }
    QWidget* libraryPanelContentHostView() const { return m_containers[1]->contentView(); }
    QWidget* controlPanelContentHostView() const { return m_containers[2]->contentView(); }
    QLabel* trafficLightTitleLabel() const { return m_titleLabel; }
    const std::vector<QToolButton*>& windowButtons() const { return m_buttons; }
    // The close, minimise and zoom buttons' names in the interface language.
    void applyLocalizedWindowButtonNames();

    // Key-down and key-up events reach `handler` before the window's own handling (none: the
    // window's alone); it consumes what it takes. The handler outlives the chrome.
    void setShortcutKeyHandler(MVMainWindowShortcutKeyHandler* handler) { m_shortcutKeys = handler; }

    // A compositor runs and the frameless window's corners outside its rounded border are transparent.
    bool seeThroughCorners() const { return m_seeThroughCorners; }
    // Whether the chrome is drawn dark now.
    bool appearanceIsDark() const;
    void applyChromeAppearance();
    void refreshAppearanceDependentPresentation();
    // Stores the theme mode, gives the application the matching palette (follow the desktop,
    // light, dark, or by the custom text tone) and repaints.
    void applyInterfaceThemeMode(int64_t mode);
    void layoutWindowTrafficLightButtonsIfNeeded();
    void updateChromePanelShadowPaths();

    // Files dropped on the window: the first shortcut preset and the first appearance preset
    // are imported and applied, everything else goes to the hooks in one call.
    bool validateDroppedFileURL(const MVURL& url);
    void handleDroppedFiles(const std::vector<MVURL>& urls);

    // Flags are served by one pass on a later turn of the event loop.
    void scheduleResponsiveLayoutRefresh(bool playlistSidebar, bool trackColumns, bool shadowPaths);
    bool responsiveLayoutRefreshScheduled() const { return m_refreshScheduled; }

signals:
    // The window was asked to close (its button, the window manager, a key). It stays open: the
    // program decides when it ends. Once the program is ending, the window simply closes.
    void windowCloseRequested();
    // The window became the active window, or stopped being it.
    void windowDidBecomeKey();
    void windowDidResignKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_buildInterfaceShell();
    void mv_runResponsiveLayoutRefresh();
    void mv_syncShadowGeometry();
    void mv_applyWindowMaterialAppearanceToPanelContainers(bool dark);

    MVMainWindowChromeHooks& m_hooks;
    MVMainWindowShortcutKeyHandler* m_shortcutKeys = nullptr;
    QPointer<MVMainAppWindow> m_window;
    MVMainWindowLayout* m_layout = nullptr;
    MVChromeHostingView* m_hosting = nullptr;
    QWidget* m_background = nullptr;
    MVWindowTopBorderView* m_band = nullptr;
    QWidget* m_content = nullptr;
    MVZunoModeParticleView* m_overlay = nullptr;
    MVPanelSplitView* m_split = nullptr;
    std::vector<MVPanelContainerView*> m_containers;
    std::vector<MVPanelShadowView*> m_shadows;
    std::vector<QToolButton*> m_buttons;
    MVTitlebarInfoLabel* m_titleLabel = nullptr;
    MVDesktopSettingsPortal* m_portal = nullptr;
    bool m_seeThroughCorners = false;
    bool m_refreshScheduled = false;
    bool m_hasBeenShown = false;
    bool m_pendingSidebar = false;
    bool m_pendingTrackColumns = false;
    bool m_pendingShadows = false;
};
