#pragma once

// The small field of the shortcut settings that shows one command's key combination and
// records a new one: a click (or keyboard focus) starts recording; the next key press becomes
// the shortcut, Backspace or Delete clears it, Escape gives up. A key that types nothing (a
// dead key) beeps and keeps recording. `userChangedShortcut` fires only after a key press
// changed the shortcut; its receiver reads `shortcut()` and `commandIdentifier()`. The control
// persists nothing.
//
// Painted with the theme's panel colour and accent. GUI thread only.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "services/MVKeyboardShortcut.h"

class MVShortcutRecorderControl : public QWidget {
    Q_OBJECT

public:
    explicit MVShortcutRecorderControl(QWidget* parent = nullptr);

    const std::string& commandIdentifier() const { return m_commandIdentifier; }
    void setCommandIdentifier(const std::string& identifier) { m_commandIdentifier = identifier; }

    const std::optional<MVKeyboardShortcut>& shortcut() const { return m_shortcut; }
    // Shows a shortcut (none: "Not set"); emits nothing.
    void setShortcut(const std::optional<MVKeyboardShortcut>& shortcut);

    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);
    // Stops recording and gives up the keyboard focus.
    void cancelRecording();

    // What is painted, for the settings window's tests and accessibility.
    QString caption() const;
    QColor captionColor() const;
    QRectF captionRect() const;
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor borderColor() const { return m_borderColor; }

    QSize sizeHint() const override;

signals:
    // A key press changed the shortcut (recorded or cleared), before recording stops.
    void userChangedShortcut();
    // A key yielded no shortcut and recording goes on: the refusal sound is due. A connected
    // receiver sounds it; with none connected the control calls QApplication::beep itself.
    void beepRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void mv_applyLayerColors();
    QFont mv_captionFont() const;

    std::string m_commandIdentifier;
    std::optional<MVKeyboardShortcut> m_shortcut;
    bool m_recording = false;
    QColor m_backgroundColor;
    QColor m_borderColor;
};
