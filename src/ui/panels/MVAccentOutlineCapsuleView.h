#pragma once

// A rounded container with a thin accent outline and, behind its content, a translucent accent
// bar that fills from the leading edge with an analysis progress: the analysis row's tempo
// status capsule. Callers fill `contentView()`, which sits inside the content insets. Progress
// changes only mark the capsule for layout; a resize of a visible capsule glides the outline
// over 0.22 s. The accent, when none is stored, is the theme manager's at the time colours are
// applied (creation, a new accent, an appearance change). GUI thread only.

#include <QMargins>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "services/MVThemeManager.h"
#include "ui/panels/MVAccentOutlineChrome.h"

class MVInterfaceClock;

class MVAccentOutlineCapsuleView : public QWidget {
    Q_OBJECT

public:
    MVAccentOutlineCapsuleView(double cornerRadius, QMargins contentInsets, QWidget* parent = nullptr);
    ~MVAccentOutlineCapsuleView() override;

    QWidget* contentView() const { return m_contentView; }

    const std::optional<MVThemeColor>& accentColor() const { return m_accentColor; }
    // None stands for the theme manager's current accent; an equal colour changes nothing. A new
    // accent of the theme replaces it.
    void setAccentColor(const std::optional<MVThemeColor>& color);
    void applyThemeColors();

    double analysisProgress() const { return m_chrome.analysisProgress(); }
    // Not finite → −1; ≥ 0 clamped to 1; changes of 0.0001 or less are dropped.
    void setAnalysisProgress(double progress);

    double outlineCornerRadius() const { return m_chrome.cornerRadius(); }
    // Stored unchanged, without a new layout.
    void setOutlineCornerRadius(double radius) { m_chrome.setCornerRadius(radius); }

    // The context menu (right click); none by default.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }

    // Runs a pending layout now (the event loop runs it otherwise).
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout || size() != m_laidOutSize; }
    const MVAccentOutlineChrome& chrome() const { return m_chrome; }
    void setInterfaceClock(std::shared_ptr<MVInterfaceClock> clock) { m_chrome.setClock(std::move(clock)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void mv_setNeedsLayout();
    void mv_layout();

    QWidget* m_contentView;
    std::optional<MVThemeColor> m_accentColor;
    MVAccentOutlineChrome m_chrome;
    QPointer<QMenu> m_menu;
    bool m_needsLayout = true;
    QSize m_laidOutSize;
};
