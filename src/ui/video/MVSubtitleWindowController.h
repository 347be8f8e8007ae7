#pragma once

// The subtitle window: a frameless panel window (720 × 180 at first, at least 320 × 40) that
// shows the current subtitle or lyric, with a close button at the left of a title strip over
// the panel and a pin button at its right that keeps the window above the others. The pin
// state is stored under "subtitleWindowPinned" (absent: pinned) and only when the user
// toggles it; the frame is kept under "MorvaneSubtitleWindowFrame". Pinned means above the main
// window only: the window is a tool window transient for it, so the window manager keeps it
// above the main window but under the settings window, dialogs and other programs, and hides it
// with the main window. Unpinned it is an ordinary window. It moves with the main window, but never
// off the screen: it is kept (and its frame stored) wholly on a screen. Appearance presets dropped
// on the panel are applied; nothing else is accepted. The window never takes the keyboard: it
// is a tool window shown without activation that does not accept focus, so the main window's
// shortcuts keep working while lyrics change. Without a stored frame it first opens beside
// the placement anchor (the main window), inside the screen. GUI thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>
#include <string>

#include "ui/controls/MVAppearancePresetDrop.h"

class MVSubtitleDisplayView;
class MVVideoTitleButton;
class QToolButton;
class QWidget;

inline constexpr char MVSubtitleWindowFrameAutosaveName[] = "MorvaneSubtitleWindowFrame";
inline constexpr char MVSubtitleWindowPinnedPreferenceKey[] = "subtitleWindowPinned";

class MVSubtitleWindowController : public QObject {
    Q_OBJECT

public:
    explicit MVSubtitleWindowController(MVAlertPresenter alertPresenter = {});
    ~MVSubtitleWindowController() override;

    QWidget* window() const { return m_window; }
    MVSubtitleDisplayView* displayView() const { return m_displayView; }
    QToolButton* pinButton() const { return m_pinButton; }
    MVVideoTitleButton* closeButton() const { return m_closeButton; }
    bool keepsWindowOnTop() const { return m_keepsWindowOnTop; }
    // The symbol the pin button shows ("pin.fill" or "pin").
    const std::string& pinSymbolName() const { return m_pinSymbol; }

    // The window the subtitle window first opens beside, stays above while pinned and moves
    // with; held weakly.
    void setPlacementAnchor(QWidget* anchor);
    void showSubtitleWindow();
    // Hides the window without it counting as the user's close (a track with nothing to show).
    void hideSubtitleWindow();
    void setDisplayedSubtitleText(const std::optional<std::string>& text);
    // Whether the panel says, quietly, that the track has no subtitles or lyrics (instead of
    // standing empty); set while no document is loaded for the playing track.
    void setShowsNoCuesPlaceholder(bool shows);
    bool showsNoCuesPlaceholder() const { return m_showsNoCuesPlaceholder; }
    // The placeholder and the pin button's help in the interface language (after a switch).
    void reloadLocalizedStrings();
    void togglePinnedState();
    void applyPinnedState(bool pinned, bool persistPreference);
    static bool storedPinnedPreference();
    void applyAppearancePresetFromURL(const MVURL& url);

signals:
    // The window was closed by its close button or the window manager (not hidden by the program).
    void closedByUser();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_layout();
    void mv_updatePinButtonAppearance();
    // The window type for the pin state, and the anchor as the window's transient parent.
    void mv_applyWindowKind();

    MVAlertPresenter m_alertPresenter;
    QWidget* m_window = nullptr;
    MVSubtitleDisplayView* m_displayView = nullptr;
    QWidget* m_titleStrip = nullptr;
    MVVideoTitleButton* m_closeButton = nullptr;
    QWidget* m_pinHolder = nullptr;
    QToolButton* m_pinButton = nullptr;
    bool m_keepsWindowOnTop = true;
    bool m_showsNoCuesPlaceholder = false;
    bool m_hasPlacedWindow = false;
    QPointer<QWidget> m_placementAnchor;
    QPoint m_anchorPosition;
    std::string m_pinSymbol;
};
