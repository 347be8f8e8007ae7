#pragma once

// The window no longer has the keyboard (another of the program's windows took it, or the
// program went to the background): nothing may stay held that needed the pointer or a key. The
// hover help goes, an open volume editor ends keeping what was typed, a waveform drag ends, and
// a held jump key's shuttle stops. GUI thread only; the presenters outlive it.

#include <QObject>

class MVMainWindowHoverHelpPresenter;
class MVMainWindowInlineEditorPresenter;
class MVMainWindowTimelinePresenter;
class MVMainWindowTransportShuttle;

class MVMainWindowInteractionCleanup final : public QObject {
    Q_OBJECT

public:
    MVMainWindowInteractionCleanup(MVMainWindowHoverHelpPresenter& hoverHelp,
        MVMainWindowInlineEditorPresenter& inlineEditors, MVMainWindowTimelinePresenter& timeline,
        MVMainWindowTransportShuttle& shuttle, QObject* parent = nullptr);

    // The window resigned being the active window.
    void windowDidResignKey();
    // The program's state changed: anything but active ends what was held.
    void applicationStateDidChange(Qt::ApplicationState state);

private:
    MVMainWindowHoverHelpPresenter& m_hoverHelp;
    MVMainWindowInlineEditorPresenter& m_inlineEditors;
    MVMainWindowTimelinePresenter& m_timeline;
    MVMainWindowTransportShuttle& m_shuttle;
};
