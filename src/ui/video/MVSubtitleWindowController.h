#pragma once

// The subtitle window: a frameless panel window (720 × 180 at first, at least 320 × 40) that
// shows the current subtitle or lyric, with a close button at the left of a title strip over
// the panel and a pin button at its right that keeps the window above the others. The pin
// state is stored under "subtitleWindowPinned" (absent: pinned) and only when the user
// toggles it; the frame is kept under "MorvaneSubtitleWindowFrame". Appearance presets dropped
// on the panel are applied; nothing else is accepted. GUI thread only.

#include <QObject>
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

    void showSubtitleWindow();
    void setDisplayedSubtitleText(const std::optional<std::string>& text);
    void togglePinnedState();
    void applyPinnedState(bool pinned, bool persistPreference);
    static bool storedPinnedPreference();
    void applyAppearancePresetFromURL(const MVURL& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_layout();
    void mv_updatePinButtonAppearance();

    MVAlertPresenter m_alertPresenter;
    QWidget* m_window = nullptr;
    MVSubtitleDisplayView* m_displayView = nullptr;
    QWidget* m_titleStrip = nullptr;
    MVVideoTitleButton* m_closeButton = nullptr;
    QWidget* m_pinHolder = nullptr;
    QToolButton* m_pinButton = nullptr;
    bool m_keepsWindowOnTop = true;
    std::string m_pinSymbol;
};
