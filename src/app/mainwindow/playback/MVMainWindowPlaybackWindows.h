#pragma once

// The windows the playback tick feeds, as the timeline asks about them: the main window (once it
// has been presented and while it shows, where a title change fades), and whether any of the
// main, subtitle and video windows is shown and not minimized. The subtitle and video windows are
// their presenters', asked each time (they come and go). GUI thread only; the flag it reads
// outlives it, the presenters may go first.

#include <QPointer>
#include <QWidget>

#include "app/mainwindow/playback/MVMainWindowTimelinePresenter.h"

class MVMainWindowSubtitlePresenter;
class MVMainWindowVideoPresenter;

class MVMainWindowPlaybackWindows final : public MVMainWindowTimelinePresenterHost {
public:
    // `windowPresented` is the window's own record that it has been shown.
    MVMainWindowPlaybackWindows(const bool& windowPresented, QWidget* mainWindow);

    // Until they are set (and once they are gone) their windows are not seen.
    void setSubtitlePresenter(const MVMainWindowSubtitlePresenter* subtitles);
    void setVideoPresenter(const MVMainWindowVideoPresenter* video);

    QWidget* timelineShownMainWindow() const override;
    bool timelineSeenOnScreen() const override;

private:
    const bool& m_windowPresented;
    QPointer<QWidget> m_mainWindow;
    QPointer<const MVMainWindowSubtitlePresenter> m_subtitles;
    QPointer<const MVMainWindowVideoPresenter> m_video;
};
