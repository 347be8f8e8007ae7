#pragma once

// The View page's colour well: a 56 × 28 swatch of the colour with a thin border; a click
// opens a non-modal colour dialog without alpha whose every change (while the user drags in
// it, too) runs the action, as a continuous well does. Disabled, it is drawn faded and opens
// nothing. GUI thread only.

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QWidget>
#include <functional>

class MVSettingsColorWell : public QWidget {
    Q_OBJECT

public:
    explicit MVSettingsColorWell(QWidget* parent = nullptr);
    ~MVSettingsColorWell() override;

    QColor color() const { return m_color; }
    // Shows a colour; runs no action (the dialog, when open, follows without reporting).
    void setColor(const QColor& color);
    // Runs after the user picked a colour in the dialog.
    void setAction(std::function<void(MVSettingsColorWell&)> action) { m_action = std::move(action); }

    // The dialog (opening it when asked); none while closed.
    QColorDialog* colorDialog() const { return m_dialog; }
    void openColorDialog();
    // What a pick in the dialog does: the colour, then the action.
    void pickColor(const QColor& color);

    QSize sizeHint() const override { return {56, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_color = Qt::black;
    std::function<void(MVSettingsColorWell&)> m_action;
    QPointer<QColorDialog> m_dialog;
    bool m_settingDialogColor = false;
};
