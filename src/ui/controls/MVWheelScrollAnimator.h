#pragma once

// Smooth vertical scrolling of one scroll area for the steps of a line-based mouse wheel, with
// a rubber band past both ends. Precise (pixel) deltas, phased gestures, sideways-dominant
// events and documents that do not scroll are left to Qt's own scrolling.
//
// Each notch goes as far as the desktop says: QApplication::wheelScrollLines() lines (3 unless
// the user chose otherwise), a line being a row of a table, else the area's line step; a
// partial notch (a fine-stepped wheel's 1/8) goes its part of that. The distance is the same
// for quick and slow notches; it is covered in a short glide that slows towards its end.
// Turning the wheel back drops what was still to go the other way.
//
// The scroll offset and its maximum are the area's vertical scroll bar value and maximum, in
// pixels; the animator keeps the fraction between frames itself. Past an end the offset stays
// in [0, maximum]: the overscroll is shown by moving the viewport widget by at most 20 pixels
// (no relayout) by whoever hears `translationApplied`. Frames come from a frame driver: a precise
// timer at the screen's refresh rate in the program, a manual one in tests. Without a working
// driver the animator takes no events at all, so the standard scrolling still moves the list.
// GUI thread only; each frame does a constant amount of work.

#include <QObject>
#include <QPointer>
#include <memory>

class QAbstractScrollArea;
class QTimer;
class QWheelEvent;

// Shared arithmetic.
double MVClampCGFloat(double value, double minimum, double maximum);
double MVInverseLerpClamped(double a, double b, double value);
double MVSmoothStep(double x);
double MVLerpCGFloat(double a, double b, double t);
double MVSoftCappedOverscrollDistance(double x);
double MVRubberBandDistance(double x, double dimension);
double MVDocumentTranslationForOverscrollDistance(double overscroll, double dimension);

// Announces each display frame with a timestamp in seconds while running. Owned by the one
// object it drives, which connects to `frameFired` with the driver as the context.
class MVFrameDriver : public QObject {
    Q_OBJECT

public:
    ~MVFrameDriver() override = default;
    virtual bool isWorking() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

signals:
    void frameFired(double timestamp);

protected:
    void fire(double timestamp) { emit frameFired(timestamp); }
};

// A precise timer at the primary screen's refresh rate (60 Hz when unknown); steady-clock times.
class MVTimerFrameDriver : public MVFrameDriver {
public:
    MVTimerFrameDriver();
    ~MVTimerFrameDriver() override;
    bool isWorking() const override { return true; }
    void start() override;
    void stop() override;
    bool isRunning() const override;

private:
    std::unique_ptr<QTimer> m_timer;
};

// Frames only when the test says so.
class MVManualFrameDriver : public MVFrameDriver {
public:
    bool isWorking() const override { return m_working; }
    void setWorking(bool working) { m_working = working; }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    // Runs one frame when the driver is running.
    void step(double timestamp)
    {
        if (m_running) {
            fire(timestamp);
        }
    }

private:
    bool m_working = true;
    bool m_running = false;
};

// What the animator reads of a wheel event. deltaY is in wheel steps (angle delta ÷ 120),
// positive towards the top of the document.
struct MVWheelInput {
    double deltaX = 0;
    double deltaY = 0;
    bool precise = false; // a pixel delta came with it
    bool phased = false; // part of a gesture or its momentum
    bool wheelType = true;
    double timestamp = 0; // seconds
};
MVWheelInput MVWheelInputFromEvent(const QWheelEvent& event);

class MVWheelScrollAnimator : public QObject {
    Q_OBJECT

public:
    // The area must exist; the driver may be none (nothing is ever taken then).
    MVWheelScrollAnimator(QAbstractScrollArea* area, std::unique_ptr<MVFrameDriver> driver);
    ~MVWheelScrollAnimator() override;

    bool shouldHandleWheelEvent(const MVWheelInput& event) const;
    void handleWheelEvent(const MVWheelInput& event);
    void cancelAndReset();

    double maximumOffset() const;
    // One line in pixels: the line scroll when set, else a table's row pitch, else the
    // area's vertical single step (at least 1).
    double lineStep() const;
    // The distance of one whole notch: the desktop's wheel lines of lineStep().
    double notchDistance() const;
    void displayLinkFiredAtTimestamp(double timestamp);
    void applyVisibleTranslation(double translation);

    // A line in pixels instead of the row pitch or single step (0, the default: none).
    void setVerticalLineScroll(double pixels) { m_lineScroll = pixels; }
    // A host without a vertical scroller keeps the standard scrolling for every event.
    void setHasVerticalScroller(bool has) { m_hasVerticalScroller = has; }

    // The rubber band's speed (pixels per second) past an end.
    double velocity() const { return m_velocity; }
    void setVelocity(double velocity) { m_velocity = velocity; }
    // What the notches taken so far still have to go (pixels, positive down).
    double remainingDistance() const { return m_remaining; }
    double overscrollDistance() const { return m_overscroll; }
    double latestVisibleTranslation() const { return m_translation; }
    bool hasActiveAnimation() const { return m_active; }
    double lastTickTimestamp() const { return m_lastTick; }
    // The offset with the fraction the scroll bar cannot hold.
    double currentOffset() const;
    MVFrameDriver* frameDriver() const { return m_driver.get(); }

signals:
    // Every translation actually applied (pixels; positive moves the content down); none is
    // announced once the animator is being destroyed.
    void translationApplied(double translation);

private:
    void mv_startDriverIfNeeded();
    void mv_stopDriver();
    void mv_setOffset(double offset);

    QPointer<QAbstractScrollArea> m_area;
    std::unique_ptr<MVFrameDriver> m_driver;
    double m_lineScroll = 0;
    bool m_hasVerticalScroller = true;
    double m_velocity = 0;
    double m_remaining = 0;
    double m_overscroll = 0;
    double m_translation = 0;
    bool m_active = false;
    double m_lastTick = 0;
    double m_exactOffset = 0;
    int m_lastSetValue = -1;
};
