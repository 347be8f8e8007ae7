#include "ui/video/MVVideoView.h"

#include <QImage>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "ui/video/MVVideoWindowGeometry.h"

// Carries the renderer's calls to the GUI thread. Frames carry the flush generation they
// were enqueued in; a flush or clear raises it, so frames still waiting are dropped.
class MVVideoView::Sink final : public MVVideoFrameSink {
public:
    explicit Sink(MVVideoView* view)
        : m_view(view)
    {
    }

    void enqueueFrame(MVVideoFramePtr frame) override
    {
        const uint64_t generation = m_generation.load(std::memory_order_acquire);
        post([this, frame = std::move(frame), generation](MVVideoView& view) {
            if (generation == m_generation.load(std::memory_order_acquire)) {
                view.showFrame(frame);
            }
        });
    }

    void flush() override { m_generation.fetch_add(1, std::memory_order_acq_rel); }

    void clear() override
    {
        m_generation.fetch_add(1, std::memory_order_acq_rel);
        post([](MVVideoView& view) { view.showFrame(nullptr); });
    }

    // Called first in the widget's destructor: once it returns no thread posts to the widget.
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_alive = false;
    }

private:
    template <typename Work> void post(Work work)
    {
        // The renderer calls from its own threads while the GUI thread may be destroying the
        // widget: the destructor detaches under this lock, so while it is held and the sink is
        // attached the widget is whole. The queued call checks again on the GUI thread.
        std::lock_guard lock(m_mutex);
        if (!m_alive) {
            return;
        }
        QPointer<MVVideoView> view = m_view;
        QMetaObject::invokeMethod(
            m_view,
            [view, work = std::move(work)]() mutable {
                if (view) {
                    work(*view);
                }
            },
            Qt::QueuedConnection);
    }

    MVVideoView* const m_view;
    std::mutex m_mutex;
    bool m_alive = true;
    std::atomic<uint64_t> m_generation{0};
};

MVVideoView::MVVideoView(QWidget* parent)
    : QWidget(parent)
    , m_sink(std::make_shared<Sink>(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
}

MVVideoView::~MVVideoView()
{
    m_sink->detach();
}

void MVVideoView::showFrame(MVVideoFramePtr frame)
{
    m_frame = std::move(frame);
    update();
}

void MVVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame || m_frame->width() <= 0 || m_frame->height() <= 0) {
        return;
    }
    const MVVideoFrame& frame = *m_frame;
    const QImage image(frame.pixels().data(), frame.width(), frame.height(), frame.bytesPerRow(), QImage::Format_RGB32);
    const int turns = frame.displayRotationQuarterTurns();
    // The upright picture's shape; the frame's display size when it has one.
    double uprightWidth = frame.displaySize().width;
    double uprightHeight = frame.displaySize().height;
    if (uprightWidth <= 0 || uprightHeight <= 0) {
        uprightWidth = turns % 2 ? frame.height() : frame.width();
        uprightHeight = turns % 2 ? frame.width() : frame.height();
    }
    // The picture rectangle when the natural size is known; else the frame's own shape fitted.
    QRectF target = pictureRect();
    if (!(m_contentSize.width > 0 && m_contentSize.height > 0)) {
        const double scale = std::min(width() / uprightWidth, height() / uprightHeight);
        target = QRectF(0, 0, uprightWidth * scale, uprightHeight * scale);
        target.moveCenter(QRectF(rect()).center());
    }
    const double drawnWidth = turns % 2 ? target.height() : target.width();
    const double drawnHeight = turns % 2 ? target.width() : target.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(target.center());
    painter.rotate(90.0 * turns);
    painter.drawImage(QRectF(-drawnWidth / 2.0, -drawnHeight / 2.0, drawnWidth, drawnHeight), image);
}

void MVVideoView::setVideoContentSize(MVVideoSize size)
{
    if (size == m_contentSize) {
        return;
    }
    m_contentSize = size;
    update();
}

QRectF MVVideoView::pictureRect() const
{
    return MVVideoAspectFitRect(m_contentSize, QRectF(rect()));
}

MVVideoSize MVVideoView::presentationPixelSize() const
{
    return MVVideoPresentationPixelSize(pictureRect().size(), devicePixelRatioF());
}

std::shared_ptr<MVVideoFrameSink> MVVideoView::frameSink() const
{
    return m_sink;
}
