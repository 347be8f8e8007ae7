/*
 * Gives settings pages their common machinery: a registry of named sync operations, a list of live
 * notification connections, and factories for the widgets a page is stacked from. A subclass fills
 * the registry through addSyncOperation and makes its connections in
 * observePreferenceNotifications, which runs on each registration. The window hooks and drop
 * handlers have inert defaults here, so a page overrides just those it needs. The factories keep
 * no state and return widgets without a parent, which belong to the caller until a layout or
 * parent takes them.
 */
#include "ui/settings/MVSettingsPageController.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <utility>

#include "foundation/MVBidiIsolation.h"
#include "foundation/MVLocalization.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

// The value is appended directly after this text, so any spacing must be part of it; the
// full-width colon gets no extra space.
std::string labelSeparatorForLanguage(MVAppLanguage language)
{
    switch (language) {
    case MVAppLanguageSimplifiedChinese:
    case MVAppLanguageTraditionalChinese:
    case MVAppLanguageJapanese:
        return "\uFF1A"; // full-width colon
    case MVAppLanguageFrench:
        return "\u00A0: "; // no-break space before the colon
    default:
        return ": ";
    }
}

} // namespace

MVSettingsPageController::MVSettingsPageController(MVSettingsSection section, MVSettingsPageHost& host)
    : m_section(section)
    , m_host(host)
{
}

MVSettingsPageController::~MVSettingsPageController() = default;

void MVSettingsPageController::addSyncOperation(const std::string& name, std::function<void()> operation)
{
    // Name and operation share an index across the two vectors, so they must grow together.
    m_syncOperationNames.push_back(name);
    m_syncOperations.push_back(std::move(operation));
}

bool MVSettingsPageController::runSyncOperation(const std::string& name)
{
    // Names aren't checked for duplicates on adding; the first match runs and ends the search.
    for (size_t i = 0; i < m_syncOperationNames.size(); ++i) {
        if (m_syncOperationNames[i] == name) {
            m_syncOperations[i]();
            return true;
        }
    }
    return false;
}

// Refuses every file by default; a page that takes drops overrides this together with
// applyDroppedFileURL.
bool MVSettingsPageController::acceptsDroppedFileURL(const MVURL& /*url*/) const
{
    return false;
}

void MVSettingsPageController::applyDroppedFileURL(const MVURL& /*url*/) { }

void MVSettingsPageController::registerPreferenceObservers()
{
    // Dropping the old connections first keeps a repeated call from running each slot twice per
    // notification.
    unregisterPreferenceObservers();
    observePreferenceNotifications();
}

void MVSettingsPageController::unregisterPreferenceObservers()
{
    for (const QMetaObject::Connection& connection : std::exchange(m_connections, {})) {
        disconnect(connection);
    }
    m_observedNames.clear();
}

void MVSettingsPageController::pageWillAppear() { }

void MVSettingsPageController::windowDidShow() { }

void MVSettingsPageController::windowWillClose() { }

void MVSettingsPageController::viewportWillLayOutPage(QSizeF /*viewportSize*/) { }

QWidget* MVSettingsPageController::pageContainerWithArrangedSubviews(const std::vector<QWidget*>& views)
{
    auto* page = new MVSettingsFlippedView;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(MVSettingsPageInset, MVSettingsPageInset, MVSettingsPageInset, MVSettingsPageInset);
    stack->setSpacing(MVSettingsPageSpacing);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QWidget* view : views) {
        // Adding a view makes the page its parent, so deleting the page deletes it too.
        stack->addWidget(view, 0, Qt::AlignLeft);
    }
    return page;
}

QLabel* MVSettingsPageController::bodyLabelWithString(const std::optional<std::string>& text)
{
    auto* label = new MVSettingsWrappingLabel(QString::fromStdString(text.value_or("")));
    // Keeps Qt from detecting markup, so characters such as < appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(MVSettingsFont(13, QFont::Normal));
    MVSettingsGiveWrappingWidth(label, static_cast<int>(MVSettingsBodyLabelPreferredMaxWidth));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* MVSettingsPageController::keyValueLabelWithTitle(
    const std::optional<std::string>& title, const std::optional<std::string>& value, bool monospace)
{
    // The colon of the interface language: full width in Chinese and Japanese, spaced in
    // French, a plain one with a space elsewhere.
    // A monospaced value is a path: isolated, a right-to-left language keeps its slashes in place.
    const std::string shown = monospace ? MVLeftToRightIsolated(value.value_or("")) : value.value_or("");
    // With title "Cache" and value "/a", French gives "Cache : /a" and English "Cache: /a". The
    // language is read once, so an existing label keeps its separator.
    const std::string text = title.value_or("") + labelSeparatorForLanguage(MVStoredAppLanguage()) + shown;
    auto* label = new MVSettingsWrappingLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setFont(monospace ? MVSettingsFont(12, QFont::Medium, true) : MVSettingsFont(13, QFont::Normal));
    MVSettingsGiveWrappingWidth(label, 540);
    return label;
}

QWidget* MVSettingsPageController::separatorLine()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(520);
    return line;
}
