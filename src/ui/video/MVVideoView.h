#pragma once

// The video picture: a black widget that paints the current frame, turned upright by the
// frame's quarter turns, into the picture rectangle: the video's natural size fitted into the
// view with its shape kept (black around it). Before a natural size is set the frame's own
// shape is fitted. The playback layer reaches it
// through `frameSink()`, whose calls may come from any thread and are carried to the GUI
// thread as queued calls, in order. The widget itself belongs to the GUI thread.

#include <QWidget>
#include <memory>

#include "playback/MVVideoFrameSink.h"

class MVVideoView : public QWidget {
    Q_OBJECT
public:
    explicit MVVideoView(QWidget* parent = nullptr);
    ~MVVideoView() override;

    // The sink to hand to an `MVVideoRenderer`; it outlives the widget safely (calls made
    // after the widget is gone do nothing).
    std::shared_ptr<MVVideoFrameSink> frameSink() const;

    // GUI thread: the frame on screen, or null.
    const MVVideoFramePtr& currentFrame() const { return m_frame; }

    // GUI thread: shows `frame` (null empties the picture).
    void showFrame(MVVideoFramePtr frame);

    // The video's natural size in points; zero when no video is presented.
    MVVideoSize videoContentSize() const { return m_contentSize; }
    void setVideoContentSize(MVVideoSize size);
    // Where the picture goes: the natural size fitted into the view, or the whole view.
    QRectF pictureRect() const;
    // The picture rectangle in device pixels (the screen's scale, at least 1), rounded down.
    MVVideoSize presentationPixelSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Sink;
    std::shared_ptr<Sink> m_sink;
    MVVideoFramePtr m_frame;
    MVVideoSize m_contentSize;
};
