#pragma once

// A borderless, text-only button drawn in the accent colour like a link: the analysis row's
// meter link inside the tempo status capsule. Disabled, its title takes the secondary label
// colour at alpha 0.72. Colours are re-applied on every title, enabled-state, accent and
// appearance change. GUI thread only.

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <optional>

#include "services/MVThemeManager.h"

class MVTempoInlineLinkButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit MVTempoInlineLinkButton(QWidget* parent = nullptr);
    ~MVTempoInlineLinkButton() override;

    QString title() const { return text(); }
    void setTitle(const QString& title);

    const std::optional<MVThemeColor>& accentColor() const { return m_accentColor; }
    // None stands for the theme manager's current accent; an equal colour changes nothing. A new
    // accent of the theme replaces it.
    void setAccentColor(const std::optional<MVThemeColor>& color);

    void applyThemeColors();
    // The colour the title is drawn in now.
    const MVThemeColor& titleColor() const { return m_titleColor; }
    int themeApplicationCount() const { return m_applications; }

    // The context menu (right click); none by default.
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<MVThemeColor> m_accentColor;
    MVThemeColor m_titleColor;
    QPointer<QMenu> m_menu;
    int m_applications = 0;
};
