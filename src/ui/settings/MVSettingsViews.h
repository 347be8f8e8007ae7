#pragma once

// The settings window's small views: the split view whose divider is nothing (zero wide, not
// draggable), the page view (a plain widget: Qt's origin is already at the top left), and the
// scroll area for content that scrolls sideways inside a vertically scrolling page, which hands
// mostly vertical wheel gestures to the page. GUI thread only.

#include <QFont>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QWidget>

class MVSettingsSplitView : public QSplitter {
    Q_OBJECT

public:
    explicit MVSettingsSplitView(QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

class MVSettingsFlippedView : public QWidget {
    Q_OBJECT

public:
    explicit MVSettingsFlippedView(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }
};

class MVSettingsHorizontalOnlyScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit MVSettingsHorizontalOnlyScrollView(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// A wrapping label that is measured at the width it will have: a vertical layout asks a left-
// aligned item for its height at the column's whole width, which for a label held narrower
// (at 520) counts too few lines, and the page comes out too short and clips.
class MVSettingsWrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit MVSettingsWrappingLabel(const QString& text, QWidget* parent = nullptr);
    int heightForWidth(int width) const override;
};

// The pages' fonts: the system font at `size` (pixels standing in for points), or the
// monospaced one.
QFont MVSettingsFont(int size, QFont::Weight weight, bool monospace = false);

// A wrapping label in a left-aligned column gets Qt's guess of a narrow width; this makes it as
// wide as its text, wrapping only at `width`.
void MVSettingsGiveWrappingWidth(QLabel* label, int width);
