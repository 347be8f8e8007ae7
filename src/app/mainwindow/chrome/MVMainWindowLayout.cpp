/*
 * Works out the main window's content size and sidebar width, applies them to the window and its
 * splitter, and saves them again. Stored or proposed numbers go through the free clamp functions,
 * which know no widgets; the class feeds those with the screen, frame and splitter it holds. At
 * start-up the window size has to be applied before the sidebar width, because the width is
 * limited by the size the window then has. Later moves, resizes and divider drags meet in
 * scheduleWindowLayoutPersistence, whose delayed work saves whatever the layout is when it runs.
 */
#include "app/mainwindow/chrome/MVMainWindowLayout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "foundation/MVMainWindowLayoutPreferences.h"

namespace {

// Width and height are tested one at a time, so a bad width falls back without losing a good
// height.
bool isUsableDimension(double value)
{
    return std::isfinite(value) && value > 0 && value <= MVMaximumWindowDimension;
}

// Holds at most one piece of work: perform overwrites the stored function and restarts the running
// timer, so the delay counts from the latest request.
class TimerDelayedPerformer final : public MVDelayedPerformer {
public:
    TimerDelayedPerformer()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The work is moved out before it runs because it may call cancel or perform on this
            // same object, and both assign m_work; running it in place would destroy the function
            // during its own call.
            std::function<void()> work = std::move(m_work);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly.
            m_work = nullptr;
            if (work) {
                work();
            }
        });
    }
    void perform(double seconds, std::function<void()> work) override
    {
        m_work = std::move(work);
        // Rounding instead of truncating keeps a product just under a whole number from losing a
        // millisecond; 0.18 s gives 180 ms.
        m_timer.start(static_cast<int>(std::lround(seconds * 1000.0)));
    }
    void cancel() override
    {
        m_timer.stop();
        m_work = nullptr;
    }

private:
    QTimer m_timer;
    std::function<void()> m_work;
};

} // namespace

QSizeF MVDefaultMainWindowContentSize()
{
    return QSizeF(980, 560);
}

// The sidebar's minimum beats the library's when both cannot fit. With 950 available the upper
// limit is 950 - 13 - 240 = 697; with 400 it would be 147 and is raised to 250, so the library
// gets less than its 240. A proposal of 240 comes out as 250.
double MVClampedSidebarWidthForAvailableWidth(double availableWidth, double proposedWidth)
{
    const double upper
        = std::max(availableWidth - MVSidebarDividerThickness - MVLibraryMinimumWidth, MVSidebarMinimumWidth);
    // NaN is caught first because comparisons with it are false, and std::max would hand it on.
    const double raised
        = std::isnan(proposedWidth) ? MVSidebarMinimumWidth : std::max(proposedWidth, MVSidebarMinimumWidth);
    return std::min(upper, raised);
}

// A 980 wide window leaves 950 for the splitter, so its sidebar may be up to 697 wide. Widths
// under the margins count as 0 and still give the minimum sidebar.
double MVClampedSidebarWidthForContentSize(QSizeF contentSize, double proposedWidth)
{
    return MVClampedSidebarWidthForAvailableWidth(
        std::max(contentSize.width() - MVChromeHorizontalContentMargins, 0.0), proposedWidth);
}

// The steps run in this order: replace unusable values, raise to the minimum, lower to the screen,
// round. For 3000 × 2000 on a 1920 × 1080 visible frame with an allowance of 10 × 40 the result is
// 1910 × 1040. Without a visible frame there is no upper limit beyond the usable range.
QSizeF MVClampedMainWindowContentSize(
    QSizeF proposed, QSizeF minimumSize, const std::optional<QRectF>& visibleFrame, QSizeF frameAllowance)
{
    const QSizeF fallback = MVDefaultMainWindowContentSize();
    double width = isUsableDimension(proposed.width()) ? proposed.width() : fallback.width();
    double height = isUsableDimension(proposed.height()) ? proposed.height() : fallback.height();
    width = std::max(width, minimumSize.width());
    height = std::max(height, minimumSize.height());
    if (visibleFrame) {
        // The limit itself is raised to the minimum, so the lowering below cannot undo the raise
        // above: a 640 wide screen with a 720 minimum still gives 720.
        const double largestWidth
            = std::max(visibleFrame->width() - std::max(frameAllowance.width(), 0.0), minimumSize.width());
        const double largestHeight
            = std::max(visibleFrame->height() - std::max(frameAllowance.height(), 0.0), minimumSize.height());
        width = std::min(width, largestWidth);
        height = std::min(height, largestHeight);
    }
    return QSizeF(std::round(width), std::round(height));
}

QSizeF MVStoredStartupMainWindowContentSize()
{
    MVMainWindowContentSize size;
    double width = 0;
    // The switch is tested first, so the last used layout is not read at all when it is off. The
    // width is read only because the reader delivers both values.
    if (MVStoredRestoresLastMainWindowLayoutOnLaunch() && MVReadStoredLastUsedMainWindowLayout(&size, &width)) {
        return QSizeF(size.width, size.height);
    }
    if (MVReadStoredCustomDefaultMainWindowLayout(&size, &width)) {
        return QSizeF(size.width, size.height);
    }
    return MVDefaultMainWindowContentSize();
}

// The width can come from another layout than the size does: a last used layout without a positive
// width keeps its size in MVStoredStartupMainWindowContentSize, while the width is taken from the
// custom default here.
double MVStoredStartupSidebarWidthProposal()
{
    MVMainWindowContentSize size;
    double width = 0;
    bool read = false;
    if (MVStoredRestoresLastMainWindowLayoutOnLaunch()) {
        read = MVReadStoredLastUsedMainWindowLayout(&size, &width);
        if (!read || width <= 0) {
            double customWidth = 0;
            if (MVReadStoredCustomDefaultMainWindowLayout(&size, &customWidth)) {
                read = true;
                width = customWidth;
            }
        }
    } else {
        read = MVReadStoredCustomDefaultMainWindowLayout(&size, &width);
    }
    // A layout that was read but holds no positive width counts as none. The built-in 240 is still
    // a proposal, which the clamp raises to 250.
    return read && width > 0 ? width : MVDefaultSidebarWidth;
}

// A window 600 high with 300 of its width on screen 0 and 700 on screen 1 shares 180,000 and
// 420,000, so index 1 wins. With an empty list mainIndex comes back unchecked, so the caller has
// to test for that before indexing.
size_t MVBestScreenIndexForWindowFrame(const QRectF& frame, const std::vector<QRectF>& screenFrames, size_t mainIndex)
{
    size_t best = mainIndex;
    double bestArea = 0;
    for (size_t index = 0; index < screenFrames.size(); ++index) {
        const QRectF shared = frame.intersected(screenFrames[index]);
        const double area = shared.isEmpty() ? 0 : shared.width() * shared.height();
        if (area > bestArea) {
            bestArea = area;
            best = index;
        }
    }
    return best;
}

std::unique_ptr<MVDelayedPerformer> MVMakeTimerDelayedPerformer()
{
    return std::make_unique<TimerDelayedPerformer>();
}

// The window becomes the QObject parent and so deletes this object with itself. A null performer
// is replaced by the timer one, so m_performer can be used without a test.
MVMainWindowLayout::MVMainWindowLayout(QWidget* window, std::unique_ptr<MVDelayedPerformer> performer)
    : QObject(window)
    , m_window(window)
    , m_performer(performer ? std::move(performer) : MVMakeTimerDelayedPerformer())
{
    if (m_window != nullptr) {
        // This minimum is also read back by clampedMainWindowContentSize as the lower bound, so
        // changing it on the window changes the clamp too.
        m_window->setMinimumSize(
            static_cast<int>(MVMainWindowMinimumContentWidth), static_cast<int>(MVMainWindowMinimumContentHeight));
        m_window->installEventFilter(this);
    }
}

// The pending work holds a bare pointer to this object, so it is cancelled first. A write still
// waiting is dropped here, not made.
MVMainWindowLayout::~MVMainWindowLayout()
{
    m_performer->cancel();
}

// The panels have to be in the splitter already: with fewer than two, no minimum widths are set.
// Null just forgets the current splitter.
void MVMainWindowLayout::setTopSplitter(QSplitter* splitter)
{
    m_splitter = splitter;
    if (splitter == nullptr) {
        return;
    }
    // The handle gets the same 13 that the clamp subtracts, so the computed and the real library
    // width agree.
    splitter->setHandleWidth(static_cast<int>(MVSidebarDividerThickness));
    splitter->setChildrenCollapsible(false);
    if (splitter->count() >= 2) {
        splitter->widget(0)->setMinimumWidth(static_cast<int>(MVSidebarMinimumWidth));
        splitter->widget(1)->setMinimumWidth(static_cast<int>(MVLibraryMinimumWidth));
    }
    // A divider drag does not resize the window, so eventFilter would not notice it; this
    // connection schedules the write instead.
    connect(splitter, &QSplitter::splitterMoved, this, [this](int, int) { scheduleWindowLayoutPersistence(); });
}

// Tries the window's own screen, then the one that contains the frame's top left corner, then the
// primary one, then the first in the list. Null is possible when there is no screen, and callers
// have to allow for it.
QScreen* MVMainWindowLayout::preferredWindowSizingScreen() const
{
    if (m_window != nullptr && m_window->screen() != nullptr) {
        return m_window->screen();
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty() && m_window != nullptr) {
        for (QScreen* screen : screens) {
            if (screen->geometry().contains(m_window->frameGeometry().topLeft())) {
                return screen;
            }
        }
    }
    if (QGuiApplication::primaryScreen() != nullptr) {
        return QGuiApplication::primaryScreen();
    }
    return screens.isEmpty() ? nullptr : screens.first();
}

// What the window's borders and title bar add to the content: a 984 × 590 frame around 980 × 560
// gives 4 × 30. Until the window has been framed both sizes are equal and the allowance is 0.
QSizeF MVMainWindowLayout::mv_frameAllowance() const
{
    if (m_window == nullptr) {
        return QSizeF(0, 0);
    }
    const QSize frame = m_window->frameGeometry().size();
    const QSize content = m_window->geometry().size();
    return QSizeF(std::max(frame.width() - content.width(), 0), std::max(frame.height() - content.height(), 0));
}

// A null screen means the preferred one. If that is null as well, the size is raised to the
// minimum but not limited from above.
QSizeF MVMainWindowLayout::clampedMainWindowContentSize(QScreen* screen, QSizeF proposed) const
{
    QScreen* sizing = screen != nullptr ? screen : preferredWindowSizingScreen();
    std::optional<QRectF> visible;
    if (sizing != nullptr) {
        visible = QRectF(sizing->availableGeometry());
    }
    const QSizeF minimum = m_window != nullptr
        ? QSizeF(m_window->minimumSize())
        : QSizeF(MVMainWindowMinimumContentWidth, MVMainWindowMinimumContentHeight);
    return MVClampedMainWindowContentSize(proposed, minimum, visible, mv_frameAllowance());
}

// Takes the splitter's real width, so no chrome margins are subtracted. Without a splitter the
// available width is 0 and the answer is 250 for any proposal.
double MVMainWindowLayout::clampedSidebarWidthForSplitter(double proposed) const
{
    return MVClampedSidebarWidthForAvailableWidth(m_splitter != nullptr ? m_splitter->width() : 0, proposed);
}

// The size is clamped on the way out, so a window larger than its screen is saved at the size that
// fits.
QSizeF MVMainWindowLayout::currentMainWindowContentSize() const
{
    const QSizeF size = m_window != nullptr ? QSizeF(m_window->size()) : MVDefaultMainWindowContentSize();
    return clampedMainWindowContentSize(nullptr, size);
}

double MVMainWindowLayout::currentSidebarWidthForWindowLayout() const
{
    const double width
        = m_splitter != nullptr && m_splitter->count() >= 1 ? m_splitter->widget(0)->width() : MVDefaultSidebarWidth;
    return MVClampedSidebarWidthForContentSize(currentMainWindowContentSize(), width);
}

QSizeF MVMainWindowLayout::resolvedStartupMainWindowContentSize() const
{
    return clampedMainWindowContentSize(nullptr, MVStoredStartupMainWindowContentSize());
}

double MVMainWindowLayout::resolvedStartupSidebarWidthForContentSize(QSizeF contentSize) const
{
    return MVClampedSidebarWidthForContentSize(contentSize, MVStoredStartupSidebarWidthProposal());
}

void MVMainWindowLayout::applyStoredStartupWindowLayout()
{
    if (m_window != nullptr) {
        m_window->resize(resolvedStartupMainWindowContentSize().toSize());
    }
}

// Uses the window's present size, so applyStoredStartupWindowLayout has to run first for the limit
// to match the restored window.
double MVMainWindowLayout::initialSidebarWidth() const
{
    return resolvedStartupSidebarWidthForContentSize(currentMainWindowContentSize());
}

// Works once; later calls leave the width the user has chosen. The splitter and both panels must
// be set before the call, as the flag is raised whether or not a width could be applied.
void MVMainWindowLayout::applyInitialSidebarLayoutIfNeeded()
{
    if (m_hasAppliedInitialSidebarLayout) {
        return;
    }
    const double width = initialSidebarWidth();
    if (width > 0) {
        applySidebarWidthToSplitter(width);
        m_hasAppliedInitialSidebarLayout = true;
    }
}

// The test is written as a negated comparison so that NaN is turned away too.
void MVMainWindowLayout::applySidebarWidthToSplitter(double width)
{
    if (m_splitter == nullptr || m_splitter->count() < 2 || !(width > 0)) {
        return;
    }
    if (m_window != nullptr && m_window->layout() != nullptr) {
        // After a resize the splitter keeps its old width until the layout runs; activating it
        // here makes the widths below come from the new size.
        m_window->layout()->activate();
    }
    const double sidebar = clampedSidebarWidthForSplitter(width);
    // The two sizes plus the handle add up to the splitter's width, since QSplitter would
    // otherwise spread the difference over both panels. At 950 with a sidebar of 300 the library
    // gets 950 - 13 - 300 = 637.
    const int library
        = std::max(m_splitter->width() - m_splitter->handleWidth() - static_cast<int>(std::lround(sidebar)), 0);
    m_splitter->setSizes({static_cast<int>(std::lround(sidebar)), library});
}

// Each call pushes the write back, so a drag that sends many events ends in one write. The flag is
// set before perform, so a performer that runs the work at once still leaves it false.
void MVMainWindowLayout::scheduleWindowLayoutPersistence()
{
    m_performer->cancel();
    m_pendingPersistence = true;
    m_performer->perform(MVWindowLayoutPersistenceDelay, [this] { persistCurrentWindowLayoutAsLastUsedPreference(); });
}

// Reached from the delayed work, from closing and from restoring the default. Cancelling first
// keeps a scheduled write from following this one.
void MVMainWindowLayout::persistCurrentWindowLayoutAsLastUsedPreference()
{
    m_performer->cancel();
    m_pendingPersistence = false;
    if (m_window == nullptr) {
        return;
    }
    const QSizeF size = currentMainWindowContentSize();
    MVStoreLastUsedMainWindowLayout(size.width(), size.height(), currentSidebarWidthForWindowLayout());
}

void MVMainWindowLayout::storeCurrentWindowLayoutAsCustomDefault()
{
    if (m_window == nullptr) {
        return;
    }
    const QSizeF size = currentMainWindowContentSize();
    MVStoreCustomDefaultMainWindowLayout(size.width(), size.height(), currentSidebarWidthForWindowLayout());
}

// The sidebar is computed from the size the window is about to get, not from its present one. The
// order matters: resize, centre, then divide the splitter at its new width.
void MVMainWindowLayout::restoreWindowLayoutToSystemDefault()
{
    MVResetStoredCustomDefaultMainWindowLayout();
    const QSizeF size = clampedMainWindowContentSize(nullptr, MVDefaultMainWindowContentSize());
    const double sidebar = MVClampedSidebarWidthForContentSize(size, MVDefaultSidebarWidth);
    if (m_window != nullptr) {
        m_window->resize(size.toSize());
        if (QScreen* screen = preferredWindowSizingScreen()) {
            // The whole frame is centred, not the content, and move takes the frame's corner, so
            // borders and title bar are counted.
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    applySidebarWidthToSplitter(sidebar);
    emit presentationNeedsRefresh();
    // Saving at once replaces the write that the resize and move have scheduled. It also
    // overwrites the old last used layout, which would otherwise return at the next start when
    // that is the one restored.
    persistCurrentWindowLayoutAsLastUsedPreference();
}

QRect MVMainWindowLayout::zoomedFrame() const
{
    QScreen* screen = m_window != nullptr ? m_window->screen() : nullptr;
    if (screen == nullptr && m_window != nullptr) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::vector<QRectF> frames;
        for (QScreen* candidate : screens) {
            frames.emplace_back(candidate->geometry());
        }
        // indexOf gives -1 when the primary screen is not in the list; that becomes index 0.
        const size_t main = std::max<qsizetype>(screens.indexOf(QGuiApplication::primaryScreen()), 0);
        if (!screens.isEmpty()) {
            screen = screens.at(static_cast<qsizetype>(
                MVBestScreenIndexForWindowFrame(QRectF(m_window->frameGeometry()), frames, main)));
        }
    }
    // With no screen, or one without usable area, the window's present frame is returned, so
    // zooming changes nothing.
    if (screen == nullptr || screen->availableGeometry().isEmpty()) {
        return m_window != nullptr ? m_window->frameGeometry() : QRect();
    }
    return screen->availableGeometry();
}

// Observes without consuming: the base class returns false and the window handles the event as
// usual.
bool MVMainWindowLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
            scheduleWindowLayoutPersistence();
            break;
        case QEvent::Close:
            // The filter runs before the window handles the close, so the geometry is still
            // intact. The write is made now because the delayed one might come too late.
            persistCurrentWindowLayoutAsLastUsedPreference();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
