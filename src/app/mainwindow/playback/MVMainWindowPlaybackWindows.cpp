/*
 * Works out both answers afresh on every call, from guarded pointers and a flag held by reference,
 * so nothing has to be reported here when a window is opened, closed or destroyed. The two setters
 * only record which presenters to ask.
 */
#include "app/mainwindow/playback/MVMainWindowPlaybackWindows.h"

#include "app/mainwindow/subtitles/MVMainWindowSubtitlePresenter.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"
#include "ui/controls/MVWindowVisibilityWatcher.h"
#include "ui/video/MVSubtitleWindowController.h"
#include "ui/video/MVVideoWindow.h"
#include "ui/video/MVVideoWindowController.h"

MVMainWindowPlaybackWindows::MVMainWindowPlaybackWindows(const bool& windowPresented, QWidget* mainWindow)
    : m_windowPresented(windowPresented)
    , m_mainWindow(mainWindow)
{
}

void MVMainWindowPlaybackWindows::setSubtitlePresenter(const MVMainWindowSubtitlePresenter* subtitles)
{
    m_subtitles = subtitles;
}

void MVMainWindowPlaybackWindows::setVideoPresenter(const MVMainWindowVideoPresenter* video)
{
    m_video = video;
}

QWidget* MVMainWindowPlaybackWindows::timelineShownMainWindow() const
{
    return m_windowPresented && m_mainWindow && m_mainWindow->isVisible() ? m_mainWindow.data() : nullptr;
}

bool MVMainWindowPlaybackWindows::timelineSeenOnScreen() const
{
    // A presenter that is unset or destroyed, or one that has no controller at the moment, gives
    // null here and counts as a window not seen; one seen window of the three is enough.
    const MVSubtitleWindowController* subtitles = m_subtitles ? m_subtitles->subtitleWindowController() : nullptr;
    const MVVideoWindowController* video = m_video ? m_video->videoWindowController() : nullptr;
    return MVWindowVisibilityWatcher::isWindowSeen(m_mainWindow)
        || (subtitles != nullptr && MVWindowVisibilityWatcher::isWindowSeen(subtitles->window()))
        || (video != nullptr && MVWindowVisibilityWatcher::isWindowSeen(video->window()));
}
