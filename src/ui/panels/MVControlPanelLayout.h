#pragma once

// The control panel's placement of its seven blocks (title, analysis row, status line, utility
// grid, bottom row, artwork block, timeline row) in a host of any size. The artwork block sits
// 16 from the top and trailing edges; the bottom row ends level with it, left of it; the grid
// stands 8 above the bottom row; the timeline row spans the panel 10 above its bottom; the
// three left lines start under the title and share the free height above the transport block
// in gaps of g + 1, g + 2 and g + 4 (three spacing guides of heights g, g + 2, g + 4). Where
// the bottom row and the artwork fix the grid higher than 19 below the top, the grid keeps its
// place below and its top yields. The solver is a pure function; the QLayout applies it, mirrored
// in a right-to-left host ("left" and "trailing" above are the left-to-right places).
// GUI thread only (the layout); the solver is thread-safe.

#include <QLayout>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>

inline constexpr double MVControlPanelArtworkBlockSize = 116.0;
inline constexpr double MVControlPanelEdgeInset = 16.0;
inline constexpr double MVControlPanelBlockGap = 12.0;
inline constexpr double MVControlPanelGridToBottomRowGap = 8.0;
inline constexpr double MVControlPanelTitleTopInset = 8.0;
inline constexpr double MVControlPanelAnalysisRowLeadingInset = 15.0;
inline constexpr double MVControlPanelStatusLeadingInset = 17.0;
inline constexpr double MVControlPanelTimelineBottomInset = 10.0;
inline constexpr double MVControlPanelMinimumGridTop = 19.0;

enum class MVControlPanelBlock : int {
    Title = 0,
    AnalysisRow,
    StatusLine,
    UtilityGrid,
    BottomRow,
    ArtworkBlock,
    TimelineRow,
};
inline constexpr int MVControlPanelBlockCount = 7;

// What the solver needs of each block: its preferred size (the title, the status line and the
// analysis row shrink to the width left of the grid; the bottom row and the timeline row take
// the width they are given) and the transport block's top within the bottom row.
struct MVControlPanelLayoutInputs {
    QSizeF host;
    std::array<QSizeF, MVControlPanelBlockCount> preferred{};
    double transportTopInBottomRow = 0;
    // The volume block stands at the bottom row's right end, taller than the transport: the
    // lines above end before it where they come down beside it. Empty: no volume block.
    QSizeF volumeBlockSize;
};

struct MVControlPanelLayoutFrames {
    std::array<QRectF, MVControlPanelBlockCount> frames{};
    // The heights of the three spacing guides (title → row, row → status, status → transport).
    double firstGuideHeight = 0;
    double secondGuideHeight = 0;
    double thirdGuideHeight = 0;
    // The grid's top went above 19 points below the host's top because the rows below fix it.
    bool gridTopYielded = false;

    const QRectF& frame(MVControlPanelBlock block) const { return frames[size_t(block)]; }
};

MVControlPanelLayoutFrames MVSolveControlPanelLayout(const MVControlPanelLayoutInputs& inputs);

// A QLayout holding the seven blocks by role; `setGeometry` places them with the solver. Each
// role holds one widget; the blocks' own layouts size their contents.
class MVControlPanelLayout : public QLayout {
public:
    explicit MVControlPanelLayout(QWidget* host = nullptr);
    ~MVControlPanelLayout() override;

    void setBlock(MVControlPanelBlock block, QWidget* widget);
    QWidget* block(MVControlPanelBlock block) const;
    // The transport block's top is read from this widget inside the bottom row (none: the row's top).
    void setTransportBlock(QWidget* transport) { m_transport = transport; }
    // The volume block inside the bottom row, at its right end (none: the lines may reach the grid).
    void setVolumeBlock(QWidget* volume) { m_volume = volume; }
    // A block whose size is not whole pixels (the utility grid) gives it here.
    void setPreferredSize(MVControlPanelBlock block, const QSizeF& size);
    // The frames of the last placement.
    const MVControlPanelLayoutFrames& lastFrames() const { return m_lastFrames; }
    MVControlPanelLayoutInputs currentInputs(const QSizeF& host) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::array<QLayoutItem*, MVControlPanelBlockCount> m_items{};
    QWidget* m_transport = nullptr;
    QWidget* m_volume = nullptr;
    std::array<std::optional<QSizeF>, MVControlPanelBlockCount> m_preferredSizes{};
    MVControlPanelLayoutFrames m_lastFrames;
};
