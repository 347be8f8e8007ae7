// The video window's wiring: it makes the video presenter beside the main window, whose keys go
// to the window's commands, and answers the subtitle cue a new video window starts with and what
// the video window should leave in view.

#include "app/mainwindow/controller/MVMainWindowControllerParts.h"
#include "app/mainwindow/video/MVMainWindowVideoPresenter.h"

#include <QMenuBar>
#include <QTableView>

struct MVMainWindowController::Parts::VideoWiring final : Wiring, MVMainWindowVideoPresenterHost {
    explicit VideoWiring(MVMainWindowController& controller)
        : m_controller(controller)
    {
    }

    std::string videoPresenterSubtitleText() const override
    {
        return m_controller.m_parts->subtitles->activeSubtitleDisplayedText();
    }
    std::vector<QRect> videoPresenterKeepVisibleRects() const override
    {
        // What a user reaches for while a video plays: the list, the transport, the waveform
        // and the volume, and the menu bar with the window's own buttons beside it.
        std::vector<const QWidget*> parts;
        const MVMainWindowControlPanelViews& panel = m_controller.m_parts->controlPanel->controlPanelViews();
        if (m_controller.m_parts->trackList) {
            parts.push_back(m_controller.m_parts->trackList->trackTable());
        }
        parts.insert(parts.end(), {panel.transportBlock, panel.timelineRow, panel.volumeBlock});
        if (QWidget* window = m_controller.window()) {
            parts.push_back(window->findChild<QMenuBar*>());
        }
        std::vector<QRect> rects;
        for (const QWidget* part : parts) {
            if (part != nullptr && part->isVisible()) {
                rects.emplace_back(part->mapToGlobal(QPoint(0, 0)), part->size());
            }
        }
        return rects;
    }

    MVMainWindowController& m_controller;
};

void MVMainWindowController::mv_configureVideoPresenter()
{
    Parts::VideoWiring& wiring = m_parts->addWiring(std::make_unique<Parts::VideoWiring>(*this));
    m_parts->video = std::make_unique<MVMainWindowVideoPresenter>(
        wiring, m_termination, m_player, *m_parts->shuttle, *m_parts->commands, m_chrome->window());
}
