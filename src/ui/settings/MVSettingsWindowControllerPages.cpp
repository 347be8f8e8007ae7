// The pages' building blocks (page container, body text, key-value text, separator) and the
// pages themselves. Each page's builder keeps its controls on the controller; pages still to be
// filled in show a line of text and their sync operations have nothing to set.

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "foundation/MVLocalization.h"
#include "ui/settings/MVSettingsViews.h"
#include "ui/settings/MVSettingsWindowController.h"

namespace {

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

// The sync operations in the order `syncAllPreferenceControls` runs them.
constexpr const char* kSyncOrder[] = {"syncAppearanceControls", "syncCustomTextToneControls",
    "syncWindowMaterialOpacityControls", "syncFloatingBlockMaterialOpacityControls",
    "syncFloatingBlockShadowDepthControls", "syncWaveformChannelLayoutControls", "syncVolumePreferenceControls",
    "syncTransportSeekPreferenceControls", "syncTrackPlaybackActivationControls", "syncRuvuVARImportPreferenceControls",
    "syncLoudnessDisplayPreferenceControls", "syncMultichannelOutputControls", "syncLanguageControls",
    "syncDefaultAudioAssociationButtonState", "syncStartupWindowLayoutControls", "syncAccentColorControls",
    "syncMaterialColorControls", "syncTrackColumnPreferenceControls", "syncToolbarPreferenceControls",
    "syncShortcutControls"};

} // namespace

QWidget* MVSettingsWindowController::pageContainerWithArrangedSubviews(const std::vector<QWidget*>& views) const
{
    auto* page = new MVSettingsFlippedView;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(MVSettingsPageInset, MVSettingsPageInset, MVSettingsPageInset, MVSettingsPageInset);
    stack->setSpacing(MVSettingsPageSpacing);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QWidget* view : views) {
        stack->addWidget(view, 0, Qt::AlignLeft);
    }
    return page;
}

QLabel* MVSettingsWindowController::bodyLabelWithString(const std::optional<std::string>& text) const
{
    auto* label = new MVSettingsWrappingLabel(QString::fromStdString(text.value_or("")));
    label->setTextFormat(Qt::PlainText);
    label->setFont(MVSettingsFont(13, QFont::Normal));
    MVSettingsGiveWrappingWidth(label, static_cast<int>(MVSettingsBodyLabelPreferredMaxWidth));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* MVSettingsWindowController::keyValueLabelWithTitle(
    const std::optional<std::string>& title, const std::optional<std::string>& value, bool monospace) const
{
    // The colon of the interface language: full width in Chinese and Japanese, spaced in
    // French, a plain one with a space elsewhere.
    const std::string text = title.value_or("") + labelSeparatorForLanguage(MVStoredAppLanguage()) + value.value_or("");
    auto* label = new MVSettingsWrappingLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setFont(monospace ? MVSettingsFont(12, QFont::Medium, true) : MVSettingsFont(13, QFont::Normal));
    MVSettingsGiveWrappingWidth(label, 540);
    return label;
}

QWidget* MVSettingsWindowController::separatorLine() const
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedWidth(520);
    return line;
}

QWidget* MVSettingsWindowController::mv_placeholderPage(int64_t section) const
{
    return pageContainerWithArrangedSubviews({bodyLabelWithString(subtitleForSection(section))});
}

void MVSettingsWindowController::rebuildPageViews()
{
    // The page on display leaves the scroll area first, so nothing deletes it under us.
    if (m_contentScrollArea != nullptr && m_contentScrollArea->widget() != nullptr) {
        m_contentScrollArea->takeWidget()->setParent(m_pageShelf);
    }
    // Later, not now: a rebuild may run inside a signal of one of the old pages' controls
    // (the language pop-up).
    for (auto& [section, page] : m_pageViewsBySection) {
        if (page) {
            page->hide();
            page->deleteLater();
        }
    }
    m_pageViewsBySection.clear();
    for (int64_t section : {0, 1, 2, 3}) {
        QWidget* page = section == 0 ? generalPageView()
            : section == 1           ? graphicsPageView()
            : section == 2           ? audioPageView()
            : section == 3           ? shortcutsPageView()
                                     : mv_placeholderPage(section);
        page->setParent(m_pageShelf);
        m_pageViewsBySection[section] = page;
    }
}

void MVSettingsWindowController::syncAllPreferenceControls()
{
    m_lastSyncOrder.clear();
    for (const char* name : kSyncOrder) {
        mv_sync(name);
    }
}

void MVSettingsWindowController::mv_sync(const char* name)
{
    // Each reads the stored values into its page's controls.
    m_lastSyncOrder.emplace_back(name);
    using Sync = void (MVSettingsWindowController::*)();
    static const std::map<std::string, Sync> kSyncs = {
        {"syncVolumePreferenceControls", &MVSettingsWindowController::syncVolumePreferenceControls},
        {"syncTransportSeekPreferenceControls", &MVSettingsWindowController::syncTransportSeekPreferenceControls},
        {"syncTrackPlaybackActivationControls", &MVSettingsWindowController::syncTrackPlaybackActivationControls},
        {"syncLanguageControls", &MVSettingsWindowController::syncLanguageControls},
        {"syncDefaultAudioAssociationButtonState", &MVSettingsWindowController::syncDefaultAudioAssociationButtonState},
        {"syncShortcutControls", &MVSettingsWindowController::syncShortcutControls},
        {"syncAppearanceControls", &MVSettingsWindowController::syncAppearanceControls},
        {"syncCustomTextToneControls", &MVSettingsWindowController::syncCustomTextToneControls},
        {"syncWindowMaterialOpacityControls", &MVSettingsWindowController::syncWindowMaterialOpacityControls},
        {"syncFloatingBlockMaterialOpacityControls",
            &MVSettingsWindowController::syncFloatingBlockMaterialOpacityControls},
        {"syncFloatingBlockShadowDepthControls", &MVSettingsWindowController::syncFloatingBlockShadowDepthControls},
        {"syncWaveformChannelLayoutControls", &MVSettingsWindowController::syncWaveformChannelLayoutControls},
        {"syncStartupWindowLayoutControls", &MVSettingsWindowController::syncStartupWindowLayoutControls},
        {"syncAccentColorControls", &MVSettingsWindowController::syncAccentColorControls},
        {"syncMaterialColorControls", &MVSettingsWindowController::syncMaterialColorControls},
        {"syncTrackColumnPreferenceControls", &MVSettingsWindowController::syncTrackColumnPreferenceControls},
        {"syncToolbarPreferenceControls", &MVSettingsWindowController::syncToolbarPreferenceControls},
        {"syncRuvuVARImportPreferenceControls", &MVSettingsWindowController::syncRuvuVARImportPreferenceControls},
        {"syncLoudnessDisplayPreferenceControls", &MVSettingsWindowController::syncLoudnessDisplayPreferenceControls},
        {"syncMultichannelOutputControls", &MVSettingsWindowController::syncMultichannelOutputControls},
    };
    const auto found = kSyncs.find(name);
    if (found != kSyncs.end()) {
        (this->*found->second)();
    }
}
