#pragma once

// Errors for the user: a warning sheet titled "Action Failed" on the main window with the
// error's text. Any thread may report one; it shows at once when the window is up and carries
// no other sheet, else it waits. At most one text waits (a newer one replaces it), sheets never
// stack, and once termination began nothing more is shown. While a sheet is up it keeps the
// keyboard: the window, activated, hands the activation to its sheet.
// `showError` and `presentPendingErrorMessageIfPossible` may be called from any thread; the
// rest on the GUI thread only. The termination outlives it.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class MVWindowTermination;

// Begins the error sheet (title, text) on the window and calls `didEnd` when it is dismissed.
using MVErrorSheetBeginner = std::function<void(
    QWidget* window, const std::string& title, const std::string& text, std::function<void()> didEnd)>;

class MVMainWindowErrorSheetPresenter : public QObject {
    Q_OBJECT

public:
    // The sheets attach to `window`. Without a `sheetBeginner` the sheet is a window-modal
    // warning message box; without that but with an `alertPresenter`, the alert gets the text
    // and the sheet ends at once.
    MVMainWindowErrorSheetPresenter(const MVWindowTermination& termination, QWidget* window,
        MVErrorSheetBeginner sheetBeginner, std::function<void(const std::string&, const std::string&)> alertPresenter,
        QObject* parent = nullptr);
    ~MVMainWindowErrorSheetPresenter() override;

    // Shows the text as a warning sheet when one can be shown, else keeps it as the one that
    // waits; an empty text shows nothing.
    void showError(const std::string& message);
    // Shows the waiting text when the window is up and carries no sheet.
    void presentPendingErrorMessageIfPossible();
    const std::optional<std::string>& pendingErrorMessage() const { return m_pendingErrorMessage; }
    // A text to show once a sheet can be (a failed load before the window was up); none drops
    // what waits.
    void setPendingErrorMessage(const std::optional<std::string>& message) { m_pendingErrorMessage = message; }
    // The sheet on the window (the error sheet or another window-modal dialog), null when none.
    QWidget* attachedSheet() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mv_showErrorOnMainThread(const std::string& message);

    const MVWindowTermination& m_termination;
    QPointer<QWidget> m_window;
    MVErrorSheetBeginner m_sheetBeginner;
    std::function<void(const std::string&, const std::string&)> m_alertPresenter;
    std::optional<std::string> m_pendingErrorMessage;
    QPointer<QWidget> m_errorSheet;
};
