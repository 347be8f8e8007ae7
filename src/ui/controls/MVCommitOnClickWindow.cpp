/*
 * Ends a line edit's editing when a mouse press lands on a passive part of the same window. The
 * application-wide filter hands the pressed widget to a check that walks from it up through its
 * parents, until one of them keeps the edit or the window itself has been judged. Focus is cleared
 * only in the second case, and the event goes on to the base filter either way.
 */
#include "ui/controls/MVCommitOnClickWindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>

namespace {

enum class Verdict { Passive, KeepsEdit, LookFurther };

Verdict verdictForView(const QWidget* view, const QWidget* editing)
{
    if (view == editing) {
        return Verdict::KeepsEdit;
    }
    // Lists and scrolling keep the edit (a row or a scroller may be used beside the field).
    if (qobject_cast<const QAbstractScrollArea*>(view) != nullptr || qobject_cast<const QScrollBar*>(view) != nullptr) {
        return Verdict::KeepsEdit;
    }
    // Labels are settled before the focus test below, so a plain one is passed over even if it
    // accepts click focus. Its parents still count: a plain label inside a scroll area keeps the
    // edit.
    if (const auto* label = qobject_cast<const QLabel*>(view)) {
        const Qt::TextInteractionFlags interactive
            = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
        return (label->textInteractionFlags() & interactive) ? Verdict::KeepsEdit : Verdict::LookFurther;
    }
    if (qobject_cast<const QLineEdit*>(view) != nullptr || qobject_cast<const QAbstractButton*>(view) != nullptr
        || qobject_cast<const QAbstractSlider*>(view) != nullptr || qobject_cast<const QComboBox*>(view) != nullptr
        || qobject_cast<const QAbstractSpinBox*>(view) != nullptr || qobject_cast<const QTabBar*>(view) != nullptr) {
        return Verdict::KeepsEdit;
    }
    // Any other widget that takes focus on a click is a control of its own.
    if ((view->focusPolicy() & Qt::ClickFocus) != 0) {
        // The mask also matches StrongFocus and WheelFocus, which contain the click bit; a widget
        // with TabFocus alone is passed over.
        return Verdict::KeepsEdit;
    }
    return Verdict::LookFurther;
}

} // namespace

bool MVWindowClickShouldBeTreatedAsPassiveView(const QWidget* hit, const QWidget* editing)
{
    // The window is judged last and its own parent is never reached. A null hit skips the loop and
    // counts as passive.
    for (const QWidget* view = hit; view != nullptr; view = view->isWindow() ? nullptr : view->parentWidget()) {
        switch (verdictForView(view, editing)) {
        case Verdict::KeepsEdit:
            return false;
        case Verdict::Passive:
            return true;
        case Verdict::LookFurther:
            break;
        }
    }
    return true;
}

MVCommitOnClickWindow::MVCommitOnClickWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window)
{
    qApp->installEventFilter(this);
}

QWidget* MVCommitOnClickWindow::mv_activeEditingView() const
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->window() != this) {
        return nullptr;
    }
    auto* field = qobject_cast<QLineEdit*>(focus);
    return field != nullptr && !field->isReadOnly() ? field : nullptr;
}

bool MVCommitOnClickWindow::mv_shouldCommitEditingForMousePress(QWidget* target) const
{
    QWidget* editing = mv_activeEditingView();
    if (editing == nullptr) {
        return false;
    }
    return MVWindowClickShouldBeTreatedAsPassiveView(target, editing);
}

bool MVCommitOnClickWindow::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also receives events of objects that are not widgets, so the type test
    // must come before the cast.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        if (target->window() == this && mv_shouldCommitEditingForMousePress(target)) {
            if (QWidget* editing = mv_activeEditingView()) {
                editing->clearFocus();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
