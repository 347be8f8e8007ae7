#pragma once

// The track search's text field. Besides ordinary editing it reports a click made while the
// field is already being edited (the click that focuses it does not count), so that the search
// can bring its results back: `primaryClicked` fires once per such click, on a later turn of
// the event loop, after the field's own click handling. GUI thread only.
//
// It is also the search's own editor: it keeps the input method's composition (preedit), so
// that the query searched while a syllable is being composed includes it, and it reports every
// input change as `liveInputMutated`, coalesced to one report per turn of the main queue and
// delivered after the change is complete.

#include <QLineEdit>
#include <functional>

class MVTrackSearchTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit MVTrackSearchTextField(QWidget* parent = nullptr);
    ~MVTrackSearchTextField() override;

    // The composition an input method shows at the cursor, "" when none.
    const QString& preeditText() const { return m_preedit; }
    bool hasMarkedText() const { return !m_preedit.isEmpty(); }
    // The text with the composition inserted at the cursor: what is searched.
    QString resolvedQueryText() const;

    bool liveInputMutationDispatchScheduled() const { return m_mutationScheduled; }
    void notifyTrackSearchLiveInputMutationIfNeeded();

    // Runs before the field handles a key; answering true consumes the key (Return, Escape).
    void setKeyCommandHandler(std::function<bool(QKeyEvent*)> handler) { m_keyHandler = std::move(handler); }

signals:
    // A click in the field while it was already being edited, on the turn after the click.
    void primaryClicked();
    // The text or the composition changed: once per turn of the main queue, after the change.
    void liveInputMutated();
    // The field gained or lost the focus (editing begins or ends), after its own handling.
    void focusChanged(bool focused);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<bool(QKeyEvent*)> m_keyHandler;
    QString m_preedit;
    bool m_mutationScheduled = false;
    // Focus came with the press now being delivered (Qt focuses before it delivers the press).
    bool m_focusedByThisPress = false;
};
