#pragma once

// The control panel's inline editors: the elapsed time (a seek) and the volume in percent and
// in dB, with the texts they show while closed. Opening one closes the others; a click
// elsewhere in the main window commits the open one and still reaches what was clicked.
// GUI thread only; the termination, the player, the position memory and the window outlive it.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "app/mainwindow/panels/MVMainWindowInlineEditorViews.h"

class MVAudioPlayer;
class MVPlaybackPositionMemory;
class MVWindowTermination;

class MVMainWindowInlineEditorPresenter : public QObject {
    Q_OBJECT

public:
    // `position` is where the elapsed time stands while the player is not playing; clicks in
    // `window` outside an open editor commit it.
    MVMainWindowInlineEditorPresenter(const MVWindowTermination& termination, std::shared_ptr<MVAudioPlayer> player,
        MVPlaybackPositionMemory& position, QWidget* window, QObject* parent = nullptr);
    ~MVMainWindowInlineEditorPresenter() override;

    MVMainWindowInlineEditorViews& inlineEditorViews() { return m_views; }
    // Gives the fields their validators and callbacks; again whenever the views were replaced.
    void configureInlineEditors();

    // ---- The elapsed time ----
    // The prefill: the player's position while playing, else the last known time, within the file.
    std::string editableCurrentTimeString();
    // Seeks to the typed time (clamped to the file); false for text that is no time or
    // without a file.
    bool commitEditedCurrentTimeString(const std::string& text);
    bool hasActiveCurrentTimeEditor() const;
    bool isPointInCurrentTimeEditor(const QPoint& windowPoint) const;
    // Opens the editor (only with a file of known length), committing an open volume editor.
    void beginEditingCurrentTime();
    void endCurrentTimeEditingWithCommit(bool commit);
    void finishEditingCurrentTime();

    // ---- The volume: kind 1 is the percentage, 2 the decibel value, 0 none ----
    int64_t activeVolumeInlineEditorKind() const { return m_activeVolumeInlineEditorKind; }
    bool hasActiveInlineVolumeEditor() const { return m_activeVolumeInlineEditorKind != 0; }
    bool isPointInActiveInlineVolumeEditor(const QPoint& windowPoint) const;
    // Opens that editor, committing any other open one first.
    void beginInlineVolumeEditing(int64_t kind);
    void beginEditingVolumePercentage() { beginInlineVolumeEditing(1); }
    void beginEditingVolumeDecibels() { beginInlineVolumeEditing(2); }
    bool commitEditedVolumePercentageString(const std::string& text);
    // An attenuation in dB: "∞" is silence, 0 full volume.
    bool commitEditedVolumeDecibelString(const std::string& text);
    void endActiveInlineVolumeEditingWithCommit(bool commit);
    void finishEditingVolumePercentage();
    void finishEditingVolumeDecibels();

    // Drops every open edit unapplied (an edit left open at quit was never confirmed).
    void cancelAllInlineEditing();

    void installCurrentTimeEditingEventMonitor();
    void removeCurrentTimeEditingEventMonitor();
    void installInlineVolumeEditingEventMonitor();
    void removeInlineVolumeEditingEventMonitor();

    // ---- Texts ----
    std::string formattedVolumePercentageString() const;
    std::string formattedVolumeDecibelDisplayString() const;
    std::string formattedGainDecibelValueString() const;
    std::string editableVolumePercentageString() const;
    std::string editableVolumeDecibelString() const;

signals:
    // A committed time moved the player.
    void currentTimeCommitted();
    // The time editor closed: the elapsed time shows the position again.
    void currentTimeEditingDidFinish();
    // A committed volume, for the window's one entry for a volume change.
    void volumeGainCommitted(double gain);

private:
    // Once termination began no editor opens.
    const MVWindowTermination& m_termination;
    std::shared_ptr<MVAudioPlayer> m_player;
    MVPlaybackPositionMemory& m_position;
    QPointer<QWidget> m_window;
    MVMainWindowInlineEditorViews m_views;
    int64_t m_activeVolumeInlineEditorKind = 0;
};
