#pragma once

// The View page's colour well: a 56 × 28 swatch of the colour with a thin border; a click
// opens a non-modal colour dialog without alpha whose every change (while the user drags in
// it, too) emits `userChangedColor`, as a continuous well does. Disabled, it is drawn faded and
// opens nothing. GUI thread only.

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QWidget>

class MVSettingsColorWell : public QWidget {
    Q_OBJECT

public:
    explicit MVSettingsColorWell(QWidget* parent = nullptr);
    ~MVSettingsColorWell() override;

    QColor color() const { return m_color; }
    // Shows a colour; emits nothing (the dialog, when open, follows without reporting).
    void setColor(const QColor& color);

    // The dialog (opening it when asked); none while closed.
    QColorDialog* colorDialog() const { return m_dialog; }
    void openColorDialog();
    // What a pick in the dialog does: the colour, then `userChangedColor`.
    void pickColor(const QColor& color);

    QSize sizeHint() const override { return {56, 28}; }

signals:
    // The user picked a colour in the dialog; `color()` is already the new one.
    void userChangedColor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_color = Qt::black;
    QPointer<QColorDialog> m_dialog;
    bool m_settingDialogColor = false;
};
