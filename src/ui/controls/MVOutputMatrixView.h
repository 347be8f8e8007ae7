#pragma once

// The output routing matrix: one row per channel role of the playing source (label, live level
// meter, number), one column per output device channel (number, slanted label), and a cell
// that is filled where the row's role plays on the column's channel. A click on a cell toggles
// it (Shift, Alt or Ctrl add the channel to the row instead of replacing the row's channels),
// animates the changed cells over 0.32 s and tells the delegate; the view edits only its own
// copy of the matrix, the owner writes it back. Hover follows the pointer. Disabled, the view
// shows muted colours, no hover, and ignores clicks.
//
// Painting redraws only the areas that changed: the cells of a running animation, the rows
// whose meter moved, the bands of the old and the new hovered cell. The cell animation's time
// and its 1/60 s frames come from an interface clock; its timer exists only while an animation
// runs. A change of the theme's colours (the panel background under the cells) repaints the
// whole view. GUI thread only.

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/MVMultichannelRoutingMatrix.h"
#include "platform/MVValue.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVInterfaceClock.h"
#include "ui/controls/MVOutputMatrixGeometry.h"

class MVOutputMatrixView;

// Told after a click changed the view's matrix; read it with `routingMatrix()`.
class MVOutputMatrixViewDelegate {
public:
    virtual ~MVOutputMatrixViewDelegate() = default;
    virtual void outputMatrixViewDidChangeRouting(MVOutputMatrixView* view) = 0;
};

// One drawing pass's colours (straight alpha, sRGB), rebuilt from the desktop palette and the
// theme's panel background at every pass.
struct MVOutputMatrixPalette {
    MVThemeColor rowLabelText;
    MVThemeColor columnLabelText;
    MVThemeColor routedFill;
    MVThemeColor gridLine;
    MVThemeColor bodyBackground;
    MVThemeColor numberBackground;
    MVThemeColor labelBackground;
    MVThemeColor meter;
    MVThemeColor hoverBand;
    MVThemeColor hoverMark;
    MVThemeColor hoverCell;
    MVThemeColor hoverOutline;
    MVThemeColor panelBackground;
    MVThemeColor baseFill; // the body background over the panel background
    MVThemeColor routedOpaqueFill; // the routed fill over the base fill
};

class MVOutputMatrixView : public QWidget {
    Q_OBJECT

public:
    explicit MVOutputMatrixView(QWidget* parent = nullptr);
    ~MVOutputMatrixView() override;

    void setDelegate(std::weak_ptr<MVOutputMatrixViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Setters compare first: an equal value changes nothing (no redraw, animations and hover
    // kept). Role keys are expected in normal form (upper case, trimmed).
    const std::vector<std::string>& rowRoleKeys() const { return m_rowRoleKeys; }
    void setRowRoleKeys(const std::vector<std::string>& keys);
    // May be shorter than the rows; a row without a label shows its role's display name.
    const std::vector<std::string>& rowLabels() const { return m_rowLabels; }
    void setRowLabels(const std::vector<std::string>& labels);
    const std::vector<std::string>& columnLabels() const { return m_columnLabels; }
    void setColumnLabels(const std::vector<std::string>& labels);
    // Stored as given: rows that are not shown and channels beyond the columns are kept.
    // A different matrix shows at once and ends running animations.
    const MVMultichannelRoutingMatrix& routingMatrix() const { return m_routingMatrix; }
    void setRoutingMatrix(const MVMultichannelRoutingMatrix& matrix);
    // Linear levels 0..1 by role key, normalised (see MVOutputMatrixNormalizedMeterLevelsDictionary).
    const MVOutputMatrixMeterLevels& rowMeterLevelsByRoleKey() const { return m_meterLevels; }
    void setRowMeterLevelsByRoleKey(const MVValue::Dictionary& levels);
    void setRowMeterLevelsByRoleKey(const std::map<std::string, float>& levels);

    // None: the system's. Cells under way end at once, as they were going.
    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock);
    // The clock's time.
    double currentMediaTime() const;

    MVOutputMatrixLayout matrixLayout() const;
    double resolvedHeaderHeight() const;
    QRectF rotatedColumnLabelBoundsForLabel(const std::string& label) const;
    QRectF columnHeaderDirtyRectAtColumn(size_t column) const;

    bool hasValidHoveredMatrixCell() const;
    int64_t hoveredMatrixRow() const { return m_hoveredRow; }
    int64_t hoveredMatrixColumn() const { return m_hoveredColumn; }

    // 0 shown unrouted … 1 shown routed, a running animation included.
    double selectionPresentationProgress(std::string_view roleKey, int64_t channelNumber, double time) const;
    bool hasSelectionAnimationTimer() const { return m_animationTimer != nullptr; }
    size_t selectionAnimationCount() const { return m_animations.size(); }
    // One step of the animation timer: redraws the animated cells, ends finished animations,
    // and stops the timer when none is left.
    void tickSelectionAnimations();

    MVOutputMatrixPalette drawingPalette() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Every redraw request goes through here; none is the whole view.
    virtual void requestRedisplay(const std::optional<QRectF>& area);
    // A column label's size in the label font; nothing for an empty label.
    virtual QSizeF measureColumnLabel(const std::string& label) const;

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct SelectionAnimation {
        std::string roleKey;
        int64_t channelNumber = 0;
        double fromProgress = 0;
        double toProgress = 0;
        double startTime = 0;
        double duration = kMVOutputMatrixSelectionAnimationDuration;
    };

    void mv_refreshAfterRowStructureChange();
    void mv_refreshAfterColumnStructureChange();
    void mv_ensureLayoutMetrics() const;
    void mv_invalidateLayoutMetrics();

    void mv_setHoveredMatrixCell(int64_t row, int64_t column);
    void mv_clearHoveredMatrixCell();
    bool mv_isValidHoverCell(int64_t row, int64_t column) const;
    void mv_invalidateHoverPresentation(int64_t row, int64_t column);

    void mv_applyRoutingMatrix(const MVMultichannelRoutingMatrix& matrix, bool animating);
    void mv_enqueueSelectionAnimations(const MVMultichannelRoutingMatrix& from, const MVMultichannelRoutingMatrix& to);
    void mv_invalidateAnimatedCell(const std::string& roleKey, int64_t channelNumber);
    void mv_clearSelectionAnimations();
    void mv_stopSelectionAnimationTimer();
    void mv_ensureSelectionAnimationTimerRunning();
    void mv_stopSelectionAnimationTimerIfIdle();
    void mv_setNeedsDisplayForChangedMeterLevels(
        const MVOutputMatrixMeterLevels& from, const MVOutputMatrixMeterLevels& to);

    void mv_drawMatrix(QPainter& painter, const QRectF& area) const;

    std::weak_ptr<MVOutputMatrixViewDelegate> m_delegate;
    std::vector<std::string> m_rowRoleKeys;
    std::vector<std::string> m_rowLabels;
    std::vector<std::string> m_columnLabels;
    MVMultichannelRoutingMatrix m_routingMatrix;
    MVOutputMatrixMeterLevels m_meterLevels;

    mutable std::map<std::string, QRectF> m_cachedLabelBounds;
    mutable double m_cachedHeaderHeight = 0;
    mutable bool m_hasCachedLayoutMetrics = false;

    std::map<std::string, SelectionAnimation> m_animations; // by "ROLE:channel"
    std::unique_ptr<MVInterfaceTimer> m_animationTimer;
    std::unique_ptr<MVInterfaceTimer> m_spentAnimationTimer;
    std::shared_ptr<MVInterfaceClock> m_clock;

    int64_t m_hoveredRow;
    int64_t m_hoveredColumn;
};
