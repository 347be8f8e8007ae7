#pragma once

// The control panel's analysis button ("BPM", "KEY", "Loudness"): an accent outline, a
// translucent accent bar filling with the analysis progress, and a centred title that
// cross-fades (0.18 s on the tempo chrome's text curve) when it changes on a visible, enabled
// button. Result titles are tinted: the words in the secondary label colour, a key's
// accidentals or a loudness result's labels in the accent. A disabled button shows its title
// in the tertiary label colour, never styled. The title and the outline run on an injectable
// interface clock. GUI thread only.

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <memory>
#include <optional>

#include "services/MVThemeManager.h"
#include "ui/panels/MVAccentOutlineChrome.h"
#include "ui/panels/MVTempoTitleStyling.h"

class MVInterfaceAnimation;
class MVInterfaceClock;

class MVTempoActionButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit MVTempoActionButton(QWidget* parent = nullptr);
    ~MVTempoActionButton() override;

    QString title() const { return text(); }
    // Cross-fades when enabled, visible, the old text is not empty and differs; else at once.
    void setTitle(const QString& title);

    const std::optional<MVThemeColor>& accentColor() const { return m_accentColor; }
    // None stands for the theme manager's current accent; an equal colour changes nothing. A new
    // accent of the theme replaces it.
    void setAccentColor(const std::optional<MVThemeColor>& color);

    double analysisProgress() const { return m_chrome.analysisProgress(); }
    void setAnalysisProgress(double progress);

    // The text the title shows, and the old one while it fades out (none otherwise).
    const QString& displayedTitleText() const { return m_displayedTitleText; }
    const std::optional<QString>& outgoingTitleText() const { return m_outgoingTitleText; }
    bool hasOutgoingTitleLayer() const { return m_outgoingTitleText.has_value(); }
    // Opacities on screen now.
    double titleLayerOpacity() const { return m_titleOpacity; }
    double outgoingTitleLayerOpacity() const { return m_outgoingOpacity; }
    QRectF titleLayerFrame() const { return titleFrameForBounds(QRectF(rect())); }

    void applyThemeColors();
    MVThemeColor resolvedTitleColor() const;
    bool shouldUseResolvedKeyResultStylingForTitle(const QString& title) const;
    bool shouldUseResolvedLoudnessResultStylingForTitle(const QString& title) const;
    // None: ""; no colour: the label colour.
    MVTempoDisplayTitle attributedDisplayTitleForString(
        const std::optional<QString>& text, const std::optional<MVThemeColor>& color) const;
    QRectF titleFrameForBounds(const QRectF& bounds) const;
    void refreshRenderedTitleAnimated(bool animated);
    void clearOutgoingTitleLayer();

    // The context menu (right click); none by default.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }

    // Runs a pending layout now (the event loop runs it otherwise); a new size needs one too.
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout || size() != m_laidOutSize; }
    const MVAccentOutlineChrome& chrome() const { return m_chrome; }
    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void mv_setNeedsLayout();
    void mv_layout();
    QFont mv_font() const;
    void mv_drawTitle(QPainter& painter, const QString& text, double opacity) const;

    std::optional<MVThemeColor> m_accentColor;
    MVAccentOutlineChrome m_chrome;
    std::shared_ptr<MVInterfaceClock> m_clock;
    std::unique_ptr<MVInterfaceAnimation> m_titleFade;
    QString m_displayedTitleText;
    std::optional<QString> m_outgoingTitleText;
    double m_titleOpacity = 1;
    double m_outgoingOpacity = 0;
    QPointer<QMenu> m_menu;
    bool m_needsLayout = true;
    QSize m_laidOutSize;
};
