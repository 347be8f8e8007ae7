#pragma once

// A slot button of the View page's toolbar grid: the slot's symbol above its title, the title
// centred on the lines the grid gives every button (at most two): a title too wide for one line
// is broken where its two lines come out most even, between words (the dictionary words of
// Chinese and Japanese) or else between characters, never leaving one character alone; so that the
// whole title shows within the fixed width in every language; a slot without a symbol shows its
// title alone, centred. A title that still needs more lines is cut with an ellipsis and its whole
// text goes first in the tooltip (`setTitle`). GUI thread only.

#include <QPushButton>
#include <QString>
#include <QStringList>

class MVSettingsToolbarSlotButton final : public QPushButton {
    Q_OBJECT

public:
    static constexpr int kWidth = 96;
    static constexpr int kMaximumTitleLines = 2;

    explicit MVSettingsToolbarSlotButton(QWidget* parent = nullptr);

    // The title (the button's text) and the tooltip: the whole title first when it does not fit,
    // then `help` on a line of its own.
    void setTitle(const QString& title, const QString& help);
    // Where the symbol and the title are drawn, in the button's coordinates.
    QRect iconRect() const;
    QRect titleRect() const;
    // The title's lines as drawn (cut or not).
    QStringList titleLines() const;
    // Whether the whole title fits its rectangle.
    bool titleFits() const;

    // The height a title takes in a button of the fixed width, word-wrapped in `font` (the
    // height of its first `kMaximumTitleLines` lines when it takes more).
    static int titleHeight(const QFont& font, const QString& title);
    // The height of a button whose title has `titleHeight` of room under the symbol.
    static int heightForTitleHeight(int titleHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
};
