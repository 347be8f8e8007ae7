// The View page's upper part: appearance presets, the theme mode and custom text tone, the
// two material transparencies and the shadow depth, the accent, background and floating-block
// colours, the startup window layout and the waveform's channel layout. Every control writes
// through a preference setter, the theme manager, the appearance preset class or the main
// window's layout commands, then reads the stored value back.

#include "ui/settings/MVSettingsViewPageController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cctype>
#include <cmath>
#include <limits>

#include "foundation/MVBidiIsolation.h"
#include "foundation/MVLibraryErrorDetail.h"
#include "foundation/MVLocalization.h"
#include "foundation/MVMainWindowLayoutPreferences.h"
#include "foundation/MVStoredPreferences.h"
#include "foundation/MVToolbarSlotCatalog.h"
#include "platform/MVText.h"
#include "services/MVAppearancePreset.h"
#include "ui/controls/MVAccentSlider.h"
#include "ui/controls/MVCommitOnClickWindow.h"
#include "ui/panels/MVChromeHelpers.h"
#include "ui/settings/MVSettingsColorWell.h"
#include "ui/settings/MVSettingsViewPage.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

// Defined with the track columns' preferences; the settings only listen for it.
const std::string kTrackColumnPreferencesDidChangeNotification = "MVTrackColumnPreferencesDidChangeNotification";

// The default gap between the views of a row; the two window layout buttons pass their own,
// narrower one.
constexpr int kViewRowSpacing = 12;

// Plain text is set explicitly so that QLabel does not try to detect markup in a localized string.
QLabel* viewRowLabel(const std::string& text)
{
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setFont(MVSettingsFont(13, QFont::Medium));
    return label;
}

// Adding a view to the layout makes the new row its parent, so the row owns the views from then
// on. The row itself is returned without a parent, and the caller has to place it in a page. The
// stretch at the end takes up the spare width and keeps the views packed at the leading edge.
QWidget* rowOf(const std::vector<QWidget*>& views, int spacing = kViewRowSpacing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views) {
        layout->addWidget(view, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return row;
}

QColor viewPageColor(const MVThemeColor& colour)
{
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
        static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

// The colour is converted to RGB first, because a QColor may hold another colour model such as
// HSV. Alpha is set to 1, so a colour picked in a well is stored opaque whatever alpha it carried.
MVThemeColor themeColor(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0};
}

// The range is checked on the 64-bit value before it is narrowed to int. An index outside the list
// leaves the current choice alone. Selecting from code does not emit QComboBox::activated, so a
// sync that calls this does not run the popup's action and store the value again.
void selectIndex(QComboBox* popup, int64_t index)
{
    if (popup != nullptr && index >= 0 && index < popup->count()) {
        popup->setCurrentIndex(static_cast<int>(index));
    }
}

// Preferences hold fractions, sliders hold percent: 0.5 puts the slider at 50 and the label at
// "50%". The slider gets the unrounded value while the label is rounded, so 0.126 gives 12.6 and
// "13%". Either control may be null.
void showFraction(MVAccentSlider* slider, QLabel* label, double fraction)
{
    if (slider != nullptr) {
        slider->setDoubleValue(fraction * 100);
    }
    if (label != nullptr) {
        label->setText(QString::fromStdString(MVSettingsPercentTextForFraction(fraction)));
    }
}

} // namespace

// Page

MVSettingsViewPageController::MVSettingsViewPageController(
    MVSettingsPageHost& host, std::shared_ptr<MVSettingsTrackColumnPreferences> trackColumns)
    : MVSettingsPageController(MVSettingsSection::View, host)
    , m_trackColumns(std::move(trackColumns))
{
    // Each sync is registered under a name, so that it can be run without knowing this class.
    // Registration comes before buildView has made any control, which is why the syncs below test
    // their controls for null.
    const std::pair<const char*, void (MVSettingsViewPageController::*)()> operations[] = {
        {"syncAppearanceControls", &MVSettingsViewPageController::syncAppearanceControls},
        {"syncCustomTextToneControls", &MVSettingsViewPageController::syncCustomTextToneControls},
        {"syncWindowMaterialOpacityControls", &MVSettingsViewPageController::syncWindowMaterialOpacityControls},
        {"syncFloatingBlockMaterialOpacityControls",
            &MVSettingsViewPageController::syncFloatingBlockMaterialOpacityControls},
        {"syncFloatingBlockShadowDepthControls", &MVSettingsViewPageController::syncFloatingBlockShadowDepthControls},
        {"syncWaveformChannelLayoutControls", &MVSettingsViewPageController::syncWaveformChannelLayoutControls},
        {"syncStartupWindowLayoutControls", &MVSettingsViewPageController::syncStartupWindowLayoutControls},
        {"syncAccentColorControls", &MVSettingsViewPageController::syncAccentColorControls},
        {"syncMaterialColorControls", &MVSettingsViewPageController::syncMaterialColorControls},
        {"syncTrackColumnPreferenceControls", &MVSettingsViewPageController::syncTrackColumnPreferenceControls},
        {"syncToolbarPreferenceControls", &MVSettingsViewPageController::syncToolbarPreferenceControls},
    };
    for (const auto& [name, operation] : operations) {
        // The member pointer is captured by value, because the table is a local that ends with the
        // constructor.
        addSyncOperation(name, [this, operation] { (this->*operation)(); });
    }
}

// Keeps an open page in step with changes made elsewhere. The content of the notification is
// ignored: each handler runs the sync for that preference, which reads the stored value again. A
// preference whose notification should refresh the page needs an entry in this table.
void MVSettingsViewPageController::observePreferenceNotifications()
{
    // The theme mode, the text tone and the accent also restyle the window: the window follows them.
    const std::pair<const std::string*, void (MVSettingsViewPageController::*)()> observed[] = {
        {&MVWaveformChannelLayoutDidChangeNotification,
            &MVSettingsViewPageController::syncWaveformChannelLayoutControls},
        {&MVWindowMaterialOpacityDidChangeNotification,
            &MVSettingsViewPageController::syncWindowMaterialOpacityControls},
        {&MVFloatingBlockMaterialOpacityDidChangeNotification,
            &MVSettingsViewPageController::syncFloatingBlockMaterialOpacityControls},
        {&MVFloatingBlockShadowDepthDidChangeNotification,
            &MVSettingsViewPageController::syncFloatingBlockShadowDepthControls},
        {&kTrackColumnPreferencesDidChangeNotification,
            &MVSettingsViewPageController::syncTrackColumnPreferenceControls},
        {&MVToolbarConfigurationDidChangeNotification, &MVSettingsViewPageController::syncToolbarPreferenceControls},
    };
    // The table holds pointers to the notification names, hence the dereference when each name is
    // registered.
    for (const auto& [name, operation] : observed) {
        observe(*name, [this, operation](const MVNotification&) { (this->*operation)(); });
    }
}

bool MVSettingsViewPageController::acceptsDroppedFileURL(const MVURL& url) const
{
    return MVAppearancePreset::isAppearancePresetFileURL(url);
}

void MVSettingsViewPageController::applyDroppedFileURL(const MVURL& url)
{
    // A dropped preset is applied without a success message, since the page itself shows the new
    // values; a failure still brings up the alert.
    applyAppearancePresetFromURL(url, false);
}

void MVSettingsViewPageController::setMainWindowLayoutCommands(MVSettingsMainWindowLayoutCommands commands)
{
    // The startup layout buttons depend on whether a main window exists, so they are synced as
    // soon as the commands change. Before the page is built this sync finds null controls and
    // changes nothing.
    m_mainWindowLayout = std::move(commands);
    syncStartupWindowLayoutControls();
}

// Builds one titled slider with its percent label. The slider and label arguments refer to fields
// of m_view, so filling them here is what later lets the matching sync find the controls. The
// action is a member function that receives the slider the user moved.
QWidget* MVSettingsViewPageController::mv_sliderRow(const std::string& title, double maximum,
    QPointer<MVAccentSlider>& slider, QPointer<QLabel>& label,
    void (MVSettingsViewPageController::*action)(MVAccentSlider*))
{
    slider = new MVAccentSlider;
    slider->setFixedWidth(230);
    slider->setDoubleRange(0, maximum);
    // Slider and label get starting values here; the sync for the row replaces both with the
    // stored fraction.
    slider->setDoubleValue(maximum);
    // The handler captures the plain pointer by value and so stays tied to this slider. The
    // reference argument names a field of m_view that the next page build overwrites.
    MVAccentSlider* control = slider;
    connect(
        control, &MVAccentSlider::userChangedDoubleValue, this, [this, control, action] { (this->*action)(control); });
    label = new QLabel(QStringLiteral("100%"));
    label->setFont(MVSettingsFont(12, QFont::Medium));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the row from shifting when the text goes from "9%" to "100%".
    label->setFixedWidth(44);
    return rowOf({viewRowLabel(title), slider, label});
}

// Builds one colour row: the well and the hex field are two ways to edit the same stored colour,
// and the button restores its default. As in mv_sliderRow, the controls are handed back through
// fields of m_view, and the handlers capture plain pointers to the controls of this build.
QWidget* MVSettingsViewPageController::mv_colorRow(const std::string& title, const std::string& placeholder,
    QPointer<MVSettingsColorWell>& well, QPointer<QLineEdit>& field, QPointer<QPushButton>& reset,
    void (MVSettingsViewPageController::*wellAction)(MVSettingsColorWell*),
    void (MVSettingsViewPageController::*fieldAction)(QLineEdit*), void (MVSettingsViewPageController::*resetAction)())
{
    well = new MVSettingsColorWell;
    MVSettingsColorWell* picked = well;
    connect(picked, &MVSettingsColorWell::userChangedColor, this,
        [this, picked, wellAction] { (this->*wellAction)(picked); });
    field = new QLineEdit;
    field->setFixedWidth(92);
    field->setFont(MVSettingsFont(12, QFont::Medium, true));
    // The placeholder is just a hint for an empty field. It is a literal given by the caller and
    // does not follow the theme manager's defaults, so a changed default has to be changed there
    // as well.
    field->setPlaceholderText(QString::fromStdString(placeholder));
    QLineEdit* hex = field;
    // editingFinished comes when the entry is committed, by Return or by leaving the field, and
    // not at each keystroke; a half-typed code is therefore neither parsed nor answered with a
    // beep.
    connect(hex, &QLineEdit::editingFinished, this, [this, hex, fieldAction] { (this->*fieldAction)(hex); });
    reset = new QPushButton(QString::fromStdString(MVLocalizedPair("恢复默认", "Reset Default")));
    connect(reset.data(), &QPushButton::clicked, this, [this, resetAction] { (this->*resetAction)(); });
    return rowOf({viewRowLabel(title), well, field, reset});
}

// Creates the controls, collects them as rows from top to bottom and hands the rows to the page
// container. The order of the push_back calls is the order on screen. Controls that a sync or an
// action needs later are kept in m_view; the plain labels and preset buttons are not.
QWidget* MVSettingsViewPageController::buildView()
{
    MVAppearancePreset::ensurePresetLibraryReady();
    // The pointers and maps of an earlier build are cleared first, so that no sync writes to
    // controls of the old page. The fields are QPointers, so clearing them deletes no widget.
    m_view = MVSettingsViewPageControls{};
    std::vector<QWidget*> rows;

    // 1-3. Presets.
    const auto button = [this](const std::string& title, void (MVSettingsViewPageController::*action)()) {
        auto* push = new QPushButton(QString::fromStdString(title));
        connect(push, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        return push;
    };
    rows.push_back(rowOf({viewRowLabel(MVLocalizedPair("外观预设：", "Appearance preset:")),
        button(MVLocalizedPair("导入预设", "Import Preset"), &MVSettingsViewPageController::importAppearancePreset),
        button(MVLocalizedPair("导出当前", "Export Current"), &MVSettingsViewPageController::exportAppearancePreset),
        button(MVLocalizedPair("恢复默认", "Restore Default"),
            &MVSettingsViewPageController::applyDefaultAppearancePreset)}));
    rows.push_back(bodyLabelWithString(MVLocalizedPair(
        "外观预设会一起保存界面主题、自定义模式、字体颜色、窗口透明度、悬浮块透明度、强调色、背景颜色和悬浮块颜色，"
        "可导入导出并分享给其他用户。手动导入的预设会复制进固定预设目录，目录里会始终保留一个 Default "
        "预设，也可以直接点按钮应用。",
        "Appearance presets save the theme, custom-mode state, font color, window transparency, floating block "
        "transparency, accent color, background color, and floating block color together for import, export, and "
        "sharing. Imported presets are copied into the fixed preset library, which always keeps a Default preset that "
        "can also be applied directly from the button.")));
    const std::string presetFolder = MVAppearancePreset::presetLibraryDirectoryURL().path();
    rows.push_back(keyValueLabelWithTitle(
        MVLocalizedPair("预设目录", "Preset folder"), presetFolder.empty() ? std::string("-") : presetFolder, true));

    // 4-5. Theme and text tone.
    m_view.appearanceModePopupButton = new QComboBox;
    // The item order is part of the stored format, because the index is stored as the theme mode:
    // 0 follows the system, 1 is light, 2 is dark, 3 is custom. syncCustomTextToneControls and
    // MVSettingsAllowsCustomThemeEditing test these numbers, so reordering the items would change
    // what each choice does.
    for (const auto& [chinese, english] : {std::pair{"跟随系统", "Follow System"}, std::pair{"浅色模式", "Light"},
             std::pair{"深色模式", "Dark"}, std::pair{"自定义模式", "Custom"}}) {
        m_view.appearanceModePopupButton->addItem(QString::fromStdString(MVLocalizedPair(chinese, english)));
    }
    QComboBox* mode = m_view.appearanceModePopupButton;
    // activated is emitted for choices made by the user, not for setCurrentIndex, so the syncs can
    // set the popup without storing a mode.
    connect(mode, &QComboBox::activated, this, [this, mode] { appearanceModeSelectionChanged(mode); });
    m_view.customTextTonePopupButton = new QComboBox;
    m_view.customTextTonePopupButton->setFixedWidth(132);
    // Index 0 is dark text and index 1 is light text, the same numbers that
    // syncCustomTextToneControls picks outside Custom mode.
    m_view.customTextTonePopupButton->addItem(QString::fromStdString(MVLocalizedPair("深色字体", "Dark Text")));
    m_view.customTextTonePopupButton->addItem(QString::fromStdString(MVLocalizedPair("浅色字体", "Light Text")));
    QComboBox* tone = m_view.customTextTonePopupButton;
    connect(tone, &QComboBox::activated, this, [this, tone] { customTextToneSelectionChanged(tone); });
    rows.push_back(rowOf({viewRowLabel(MVLocalizedPair("界面主题：", "Theme:")), mode,
        viewRowLabel(MVLocalizedPair("字体颜色：", "Font color:")), tone}));
    rows.push_back(bodyLabelWithString(MVLocalizedPair("切换主窗口外观：跟随系统、浅色、深色或自定义。只有在自定义模式"
                                                       "下，背景颜色、悬浮块颜色和字体颜色才会生效并可编辑。",
        "Switches the main window between system, light, dark, or custom appearance. Background color, floating block "
        "color, and font color are editable and active only in Custom mode.")));

    // 6-11. Materials and shadow.
    rows.push_back(
        mv_sliderRow(MVLocalizedPair("窗口透明度：", "Window transparency:"), 100, m_view.windowMaterialOpacitySlider,
            m_view.windowMaterialOpacityValueLabel, &MVSettingsViewPageController::windowMaterialOpacitySliderChanged));
    rows.push_back(bodyLabelWithString(MVLocalizedPair("只影响三大主面板。100% 保持毛玻璃，0% 变为实心。",
        "Affects only the three main panels. 100% keeps the glass look; 0% turns them solid.")));
    // The top of this slider is the largest fraction the preference allows, turned into percent,
    // so the knob cannot be dragged to a value beyond that limit.
    rows.push_back(mv_sliderRow(MVLocalizedPair("悬浮块透明度：", "Floating block transparency:"),
        100 * MVMaximumFloatingBlockMaterialOpacity(), m_view.floatingBlockMaterialOpacitySlider,
        m_view.floatingBlockMaterialOpacityValueLabel,
        &MVSettingsViewPageController::floatingBlockMaterialOpacitySliderChanged));
    rows.push_back(bodyLabelWithString(MVLocalizedPair(
        "只影响歌单栏头、歌曲栏头、暂停块等悬浮块。100% 玻璃感最强，0% 全实心。",
        "Affects only floating blocks such as headers and transport panels. 100% gives the strongest glass look; 0% "
        "makes them solid.")));
    rows.push_back(mv_sliderRow(MVLocalizedPair("阴影大小：", "Shadow size:"), 100,
        m_view.floatingBlockShadowDepthSlider, m_view.floatingBlockShadowDepthValueLabel,
        &MVSettingsViewPageController::floatingBlockShadowDepthSliderChanged));
    // Marks at 0, 50 (the default it snaps to) and 100; values between them stay allowed.
    m_view.floatingBlockShadowDepthSlider->setNumberOfTickMarks(3);
    // mv_sliderRow started the slider at its maximum of 100; knob and label are moved to the
    // default of 50 to agree with the middle mark until the sync shows the stored depth.
    m_view.floatingBlockShadowDepthSlider->setDoubleValue(50);
    m_view.floatingBlockShadowDepthValueLabel->setText(QStringLiteral("50%"));
    rows.push_back(bodyLabelWithString(
        MVLocalizedPair("统一控制所有悬浮块打在三大主面板上的阴影深度。50% 是默认值，拖到附近会自动吸附。",
            "Controls the shadow depth cast by floating blocks onto the three main panels. 50% is the default and "
            "snaps when the slider is nearby.")));

    // 12-16. Colours.
    rows.push_back(mv_colorRow(MVLocalizedPair("强调色：", "Accent color:"), "#FF375F", m_view.accentColorWell,
        m_view.accentHexField, m_view.resetAccentButton, &MVSettingsViewPageController::accentColorChanged,
        &MVSettingsViewPageController::accentHexFieldCommitted,
        &MVSettingsViewPageController::resetAccentColorConfirmed));
    rows.push_back(bodyLabelWithString(MVLocalizedPair("统一全局强调色，不改白灰中性色。",
        "Sets the global accent color without changing the neutral white/gray palette.")));
    rows.push_back(mv_colorRow(MVLocalizedPair("背景颜色：", "Background color:"), "#2B2D32",
        m_view.backgroundSolidColorWell, m_view.backgroundSolidHexField, m_view.resetBackgroundSolidColorButton,
        &MVSettingsViewPageController::backgroundSolidColorChanged,
        &MVSettingsViewPageController::backgroundSolidHexFieldCommitted,
        &MVSettingsViewPageController::resetBackgroundSolidColorConfirmed));
    rows.push_back(mv_colorRow(MVLocalizedPair("悬浮块颜色：", "Floating block color:"), "#494B4E",
        m_view.floatingBlockSolidColorWell, m_view.floatingBlockSolidHexField,
        m_view.resetFloatingBlockSolidColorButton, &MVSettingsViewPageController::floatingBlockSolidColorChanged,
        &MVSettingsViewPageController::floatingBlockSolidHexFieldCommitted,
        &MVSettingsViewPageController::resetFloatingBlockSolidColorConfirmed));
    rows.push_back(bodyLabelWithString(MVLocalizedPair(
        "背景颜色和悬浮块颜色只在自定义模式下控制完全实心时的底色；透明度不为 0% 时也会作为毛玻璃 tint "
        "生效。非自定义模式会自动回到系统浅色 / 深色默认配色。",
        "Background and floating block colors control the solid base color only in Custom mode; when transparency is "
        "above 0%, they also tint the frosted material. Non-custom modes automatically return to the built-in light / "
        "dark defaults.")));
    rows.push_back(separatorLine());

    // 18-21. Window layout.
    m_view.restoreLastWindowLayoutCheckbox = new QCheckBox(
        QString::fromStdString(MVLocalizedPair("启动时恢复上次窗口布局", "Restore last window layout on launch")));
    QCheckBox* restoreLast = m_view.restoreLastWindowLayoutCheckbox;
    // clicked comes from the user, while the setChecked call in the sync does not emit it, so
    // showing the stored state does not write it again.
    connect(restoreLast, &QCheckBox::clicked, this,
        [this, restoreLast] { restoreLastWindowLayoutCheckboxChanged(restoreLast); });
    rows.push_back(restoreLast);
    rows.push_back(bodyLabelWithString(
        MVLocalizedPair("窗口大小和中间分栏会一起保存。开启后恢复上次布局；关闭后使用已保存默认值或系统默认。",
            "Window size and the center divider are saved together. When enabled, launch restores the last layout; "
            "otherwise it uses your saved default or the system default.")));
    // Both layout buttons are kept in m_view because syncStartupWindowLayoutControls enables or
    // disables them as the main window and the stored default come and go.
    m_view.saveCurrentWindowLayoutAsDefaultButton
        = button(MVLocalizedPair("保存当前为默认大小", "Save current as default"),
            &MVSettingsViewPageController::saveCurrentWindowLayoutAsStartupDefault);
    m_view.restoreSystemDefaultWindowLayoutButton
        = button(MVLocalizedPair("恢复系统默认大小", "Restore system default size"),
            &MVSettingsViewPageController::restoreSystemDefaultWindowLayoutConfirmed);
    rows.push_back(
        rowOf({m_view.saveCurrentWindowLayoutAsDefaultButton, m_view.restoreSystemDefaultWindowLayoutButton}, 10));
    rows.push_back(
        bodyLabelWithString(MVLocalizedPair("保存默认时会一起记住分栏位置。恢复系统默认会清除这份自定义默认值。",
            "Saving the default also stores the divider position. Restoring the system default clears that custom "
            "value.")));
    rows.push_back(separatorLine());

    // 23-24. Waveform.
    m_view.waveformChannelLayoutPopupButton = new QComboBox;
    // Here too the index is the stored value: 0 for mono, 1 for stereo, 2 for automatic. New
    // choices belong at the end, or layouts already stored would change their meaning.
    for (const auto& [chinese, english] : {std::pair{"单声道波形", "Mono waveform"},
             std::pair{"立体声波形", "Stereo waveform"}, std::pair{"自动检测", "Auto Detect"}}) {
        m_view.waveformChannelLayoutPopupButton->addItem(QString::fromStdString(MVLocalizedPair(chinese, english)));
    }
    QComboBox* waveform = m_view.waveformChannelLayoutPopupButton;
    connect(
        waveform, &QComboBox::activated, this, [this, waveform] { waveformChannelLayoutSelectionChanged(waveform); });
    rows.push_back(rowOf({viewRowLabel(MVLocalizedPair("波形声道：", "Waveform channels:")), waveform}));
    rows.push_back(bodyLabelWithString(MVLocalizedPair("单声道显示合并波形；立体声上下分离；自动按文件声道切换。",
        "Mono shows one merged waveform; stereo splits top and bottom; Auto follows the file’s channel count.")));
    rows.push_back(separatorLine());

    // 26-32. Track columns and toolbar slots.
    mv_trackColumnsBlock(rows);
    rows.push_back(separatorLine());
    rows.push_back(viewRowLabel(MVLocalizedPair("工具栏：", "Toolbar:")));
    rows.push_back(mv_toolbarGrid());
    rows.push_back(bodyLabelWithString(MVLocalizedPair(
        "这里定义主窗口 2x5 工具栏每一个格子的功能。每个格子都可以单独指定为 ZUNO "
        "模式、视频窗、音叉、矩阵、主题、设置，或者留空。配置会长期保留，不会因为版本更新自动清零。",
        "This defines every slot in the main-window 2x5 toolbar. Each slot can be assigned independently to ZUNO Mode, "
        "Video Window, Tuning Fork, Matrix, Theme, Settings, or left empty. The configuration is persisted and is not "
        "reset by normal app updates.")));

    QWidget* page = pageContainerWithArrangedSubviews(rows);
    // This method itself runs just these two syncs, once all rows exist. The controls above keep
    // their starting values until their own registered syncs run.
    syncTrackColumnPreferenceControls();
    syncToolbarPreferenceControls();
    return page;
}

// Sync

MVThemeAppearance MVSettingsViewPageController::mv_currentThemeAppearance() const
{
    // The answer comes from the settings window's panels and not from the stored mode, so it also
    // holds when the mode follows the system.
    return MVInterfacePanelsAppearanceIsDark(window()) ? MVThemeAppearance::Dark : MVThemeAppearance::Light;
}

void MVSettingsViewPageController::syncAppearanceControls()
{
    // The stored mode serves directly as the item index, and selectIndex copes with a popup that
    // is not built yet.
    selectIndex(m_view.appearanceModePopupButton, MVStoredInterfaceThemeMode());
}

void MVSettingsViewPageController::syncCustomTextToneControls()
{
    // Outside Custom mode the stored tone is left untouched and merely not shown, so a return to
    // Custom mode brings the user's own choice back.
    if (QComboBox* tone = m_view.customTextTonePopupButton) {
        // Outside Custom mode the (disabled) choice shows the text colour in effect: light text
        // on the dark theme, dark text on the light one.
        const bool custom = MVSettingsAllowsCustomThemeEditing();
        const int64_t mode = MVStoredInterfaceThemeMode();
        int64_t shown = MVStoredInterfaceCustomTextTone();
        if (!custom) {
            // Mode 2 is dark whatever the system does, and mode 0 takes the window's current look.
            // On a dark system, mode 0 therefore shows index 1, light text, while mode 1 shows
            // index 0, dark text.
            const bool dark = mode == 2 || (mode == 0 && mv_currentThemeAppearance() == MVThemeAppearance::Dark);
            shown = dark ? 1 : 0;
        }
        selectIndex(tone, shown);
        tone->setEnabled(custom);
    }
}

void MVSettingsViewPageController::syncWindowMaterialOpacityControls()
{
    // The row is titled transparency although the preference is named opacity, and the value is
    // shown as stored, without inversion: 1 reads 100%, which the text under the row describes as
    // the glass look, and 0 reads 0%, which it describes as solid.
    showFraction(
        m_view.windowMaterialOpacitySlider, m_view.windowMaterialOpacityValueLabel, MVStoredWindowMaterialOpacity());
}

void MVSettingsViewPageController::syncFloatingBlockMaterialOpacityControls()
{
    showFraction(m_view.floatingBlockMaterialOpacitySlider, m_view.floatingBlockMaterialOpacityValueLabel,
        MVStoredFloatingBlockMaterialOpacity());
}

void MVSettingsViewPageController::syncFloatingBlockShadowDepthControls()
{
    // A stored depth of 0.5 lands on the middle mark at 50.
    showFraction(m_view.floatingBlockShadowDepthSlider, m_view.floatingBlockShadowDepthValueLabel,
        MVStoredFloatingBlockShadowDepth());
}

void MVSettingsViewPageController::syncStartupWindowLayoutControls()
{
    // The function object is tested before the call, because calling an empty std::function
    // throws. Without commands the page acts as if there were no main window.
    const bool hasMainWindow = m_mainWindowLayout.hasMainWindow && m_mainWindowLayout.hasMainWindow();
    if (m_view.restoreLastWindowLayoutCheckbox) {
        m_view.restoreLastWindowLayoutCheckbox->setChecked(MVStoredRestoresLastMainWindowLayoutOnLaunch());
    }
    if (m_view.saveCurrentWindowLayoutAsDefaultButton) {
        m_view.saveCurrentWindowLayoutAsDefaultButton->setEnabled(hasMainWindow);
    }
    if (m_view.restoreSystemDefaultWindowLayoutButton) {
        // Without a main window there may still be a stored default to clear, so this button stays
        // usable in that case, whereas saving needs a window to take the layout from.
        m_view.restoreSystemDefaultWindowLayoutButton->setEnabled(
            hasMainWindow || MVHasStoredCustomDefaultMainWindowLayout());
    }
}

void MVSettingsViewPageController::syncWaveformChannelLayoutControls()
{
    selectIndex(m_view.waveformChannelLayoutPopupButton, MVStoredWaveformChannelLayout());
}

void MVSettingsViewPageController::syncAccentColorControls()
{
    MVThemeManager& theme = MVThemeManager::sharedManager();
    const MVThemeColor stored = theme.storedAccentColor();
    if (m_view.accentColorWell) {
        m_view.accentColorWell->setColor(viewPageColor(stored));
    }
    if (m_view.accentHexField) {
        m_view.accentHexField->setText(QString::fromStdString(MVHexStringFromColor(stored)));
    }
    if (m_view.resetAccentButton) {
        // Reset is offered when the stored accent differs from the default by at least the
        // tolerance in some component. Unlike the two material colours, the accent row is not tied
        // to Custom mode.
        m_view.resetAccentButton->setEnabled(!MVColorsMatchInSRGB(MVThemeManager::defaultAccentColor(), stored));
    }
}

void MVSettingsViewPageController::syncMaterialColorControls()
{
    MVThemeManager& theme = MVThemeManager::sharedManager();
    // The material colours are looked up for the current light or dark look, so these rows can
    // show other colours when the window's appearance changes.
    const MVThemeAppearance appearance = mv_currentThemeAppearance();
    const bool editable = MVSettingsAllowsCustomThemeEditing();
    // One routine serves the background and the floating block, so both rows follow the same rules
    // for null controls and for editing.
    const auto show = [editable](MVSettingsColorWell* well, QLineEdit* field, QPushButton* reset,
                          const MVThemeColor& colour, bool stored) {
        if (well != nullptr) {
            well->setColor(viewPageColor(colour));
            well->setEnabled(editable);
        }
        if (field != nullptr) {
            field->setText(QString::fromStdString(MVHexStringFromColor(colour)));
            field->setEnabled(editable);
        }
        if (reset != nullptr) {
            // What counts here is whether a colour is stored, not whether it differs from the
            // default. A stored colour that happens to equal the default can therefore still be
            // reset.
            reset->setEnabled(editable && stored);
        }
    };
    show(m_view.backgroundSolidColorWell, m_view.backgroundSolidHexField, m_view.resetBackgroundSolidColorButton,
        theme.configuredBackgroundSolidColorForAppearance(appearance), theme.hasStoredBackgroundSolidColor());
    show(m_view.floatingBlockSolidColorWell, m_view.floatingBlockSolidHexField,
        m_view.resetFloatingBlockSolidColorButton, theme.configuredFloatingBlockSolidColorForAppearance(appearance),
        theme.hasStoredFloatingBlockSolidColor());
}

// Actions

void MVSettingsViewPageController::appearanceModeSelectionChanged(QComboBox* popup)
{
    // An index of -1 means that nothing is selected, and there is then no mode to store.
    if (popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    MVSetStoredInterfaceThemeMode(MVNormalizedInterfaceThemeMode(popup->currentIndex()));
    syncAppearanceControls();
    // The mode decides whether the text tone and the material colours can be edited and what they
    // show, so their rows are synced along with the popup. The new mode has to be stored before
    // this, because the syncs read it back.
    syncCustomTextToneControls();
    syncMaterialColorControls();
    host().refreshSettingsWindowAppearance();
}

void MVSettingsViewPageController::customTextToneSelectionChanged(QComboBox* popup)
{
    // The mode is tested again here and not left to the disabled state of the popup, which is just
    // as fresh as the last sync.
    if (popup != nullptr && popup->currentIndex() >= 0 && MVSettingsAllowsCustomThemeEditing()) {
        MVSetStoredInterfaceCustomTextTone(MVNormalizedInterfaceCustomTextTone(popup->currentIndex()));
        syncCustomTextToneControls();
        host().refreshSettingsWindowAppearance();
        return;
    }
    // A choice that was not accepted is undone on screen: the sync selects the tone that is in
    // effect.
    syncCustomTextToneControls();
}

void MVSettingsViewPageController::windowMaterialOpacitySliderChanged(MVAccentSlider* slider)
{
    if (slider == nullptr) {
        return;
    }
    // The slider's percent becomes a fraction and is normalized before it is stored; 35 is passed
    // on as 0.35. The sync then reads the preference back, so knob and label show what was kept
    // and not what was asked for.
    MVSetStoredWindowMaterialOpacity(MVNormalizedWindowMaterialOpacity(slider->doubleValue() / 100));
    syncWindowMaterialOpacityControls();
}

void MVSettingsViewPageController::floatingBlockMaterialOpacitySliderChanged(MVAccentSlider* slider)
{
    if (slider == nullptr) {
        return;
    }
    // The same path as for the window, with the normalizer of the floating blocks, whose range has
    // its own maximum.
    MVSetStoredFloatingBlockMaterialOpacity(MVNormalizedFloatingBlockMaterialOpacity(slider->doubleValue() / 100));
    syncFloatingBlockMaterialOpacityControls();
}

void MVSettingsViewPageController::floatingBlockShadowDepthSliderChanged(MVAccentSlider* slider)
{
    if (slider == nullptr) {
        return;
    }
    // The detent catches the dragged knob only: a key or wheel step (2 of 100) would never leave it.
    const double snapped = slider->isSliderDown()
        ? MVSettingsShadowDepthSliderValueSnappingToDefaultDetent(slider->doubleValue())
        : slider->doubleValue();
    // The knob is moved only if the detent changed the value. Dragged to 48.3 it jumps to 50 and
    // 0.5 is passed on; stepped to 48 with a key or the wheel it stays there and 0.48 is passed
    // on.
    if (std::fabs(slider->doubleValue() - snapped) > std::numeric_limits<double>::epsilon()) {
        slider->setDoubleValue(snapped);
    }
    MVSetStoredFloatingBlockShadowDepth(MVNormalizedFloatingBlockShadowDepth(snapped / 100));
    syncFloatingBlockShadowDepthControls();
}

void MVSettingsViewPageController::restoreLastWindowLayoutCheckboxChanged(QCheckBox* checkbox)
{
    if (checkbox == nullptr) {
        return;
    }
    MVSetStoredRestoresLastMainWindowLayoutOnLaunch(checkbox->isChecked());
    // The box is set again from the stored preference, and the two buttons are refreshed with it.
    syncStartupWindowLayoutControls();
}

void MVSettingsViewPageController::saveCurrentWindowLayoutAsStartupDefault()
{
    const bool hasMainWindow = m_mainWindowLayout.hasMainWindow && m_mainWindowLayout.hasMainWindow();
    // The button may still look enabled although the window has gone since the last sync, so the
    // condition is tested again at the click and answered with a beep.
    if (!hasMainWindow || !m_mainWindowLayout.saveCurrentWindowLayoutAsStartupDefault) {
        beep();
        return;
    }
    m_mainWindowLayout.saveCurrentWindowLayoutAsStartupDefault();
    // A newly stored default can change whether the restore button is usable without a main
    // window.
    syncStartupWindowLayoutControls();
}

// Shared by the restore actions, which change nothing unless this returns true.
bool MVSettingsViewPageController::mv_confirmRestore(const std::string& message, const std::string& informativeText)
{
    MVSettingsAlert question;
    question.style = MVSettingsAlert::Style::Warning;
    question.message = message;
    question.informativeText = informativeText;
    // The order of the buttons matters: a result of 0 is taken as consent, so Restore has to stay
    // first in the list. Any other result counts as a refusal.
    question.buttons = {MVLocalizedPair("恢复默认", "Restore"), MVLocalizedPair("取消", "Cancel")};
    return runAlert(question) == 0;
}

void MVSettingsViewPageController::restoreSystemDefaultWindowLayoutConfirmed()
{
    if (!mv_confirmRestore(MVLocalizedPair("恢复系统默认窗口大小？", "Restore the system default window size?"),
            MVLocalizedPair(
                "这会清除你保存的默认开启大小，并把当前主窗口的大小和歌单/歌曲中间分栏位置一起恢复成系统默认状态。",
                "This clears your saved startup default and restores the current main window size plus the divider "
                "position between playlists and tracks back to the built-in system default."))) {
        return;
    }
    // The window is looked up after the question has been answered, since it may have come or gone
    // while the alert was open.
    const bool hasMainWindow = m_mainWindowLayout.hasMainWindow && m_mainWindowLayout.hasMainWindow();
    if (hasMainWindow && m_mainWindowLayout.restoreSystemDefaultWindowLayout) {
        m_mainWindowLayout.restoreSystemDefaultWindowLayout();
    } else {
        // With no window to resize, or no command for it, what remains is to clear the stored
        // default, so that it no longer applies at the next start.
        MVResetStoredCustomDefaultMainWindowLayout();
    }
    syncStartupWindowLayoutControls();
}

void MVSettingsViewPageController::waveformChannelLayoutSelectionChanged(QComboBox* popup)
{
    if (popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    // The item index is the layout number; the sync afterwards shows what the preference holds.
    MVSetStoredWaveformChannelLayout(MVNormalizedWaveformChannelLayout(popup->currentIndex()));
    syncWaveformChannelLayoutControls();
}

void MVSettingsViewPageController::accentColorChanged(MVSettingsColorWell* well)
{
    if (well == nullptr) {
        return;
    }
    // The accent can be set in every theme mode, so there is no test for Custom mode here.
    MVThemeManager::sharedManager().setStoredAccentColor(themeColor(well->color()));
    syncAccentColorControls();
}

void MVSettingsViewPageController::accentHexFieldCommitted(QLineEdit* field)
{
    if (field == nullptr) {
        return;
    }
    // Accepted text is stored and then rewritten by the sync in its standard form: "ff375f" comes
    // back as "#FF375F".
    if (const std::optional<MVThemeColor> colour = MVColorFromHexString(field->text().toStdString())) {
        MVThemeManager::sharedManager().setStoredAccentColor(*colour);
    } else {
        // Text that is not a colour leaves the stored accent alone. After the beep, the sync below
        // replaces it with the code of the stored colour.
        beep();
    }
    syncAccentColorControls();
}

void MVSettingsViewPageController::resetAccentColorConfirmed()
{
    if (!mv_confirmRestore(MVLocalizedPair("恢复默认强调色？", "Restore default accent color?"),
            MVLocalizedPair("这会把当前强调色恢复成默认值。",
                "This will restore the current accent color to the default value."))) {
        return;
    }
    // The default is written as an ordinary accent value. The sync then finds it equal to the
    // default and disables the reset button.
    MVThemeManager::sharedManager().setStoredAccentColor(MVThemeManager::defaultAccentColor());
    syncAccentColorControls();
}

void MVSettingsViewPageController::backgroundSolidColorChanged(MVSettingsColorWell* well)
{
    // The background can be changed in Custom mode only. A signal that arrives in another mode is
    // dropped.
    if (well != nullptr && MVSettingsAllowsCustomThemeEditing()) {
        MVThemeManager::sharedManager().setStoredBackgroundSolidColor(themeColor(well->color()));
    }
    // The sync runs whether or not anything was stored, so that after a dropped change the well
    // and the field return to the configured colour.
    syncMaterialColorControls();
}

void MVSettingsViewPageController::backgroundSolidHexFieldCommitted(QLineEdit* field)
{
    // Outside Custom mode the text is not even parsed, so there is no beep; the sync simply puts
    // the configured colour back into the field.
    if (field != nullptr && MVSettingsAllowsCustomThemeEditing()) {
        if (const std::optional<MVThemeColor> colour = MVColorFromHexString(field->text().toStdString())) {
            MVThemeManager::sharedManager().setStoredBackgroundSolidColor(*colour);
        } else {
            beep();
        }
    }
    syncMaterialColorControls();
}

void MVSettingsViewPageController::resetBackgroundSolidColorConfirmed()
{
    // The mode is tested ahead of the question, and && stops there, so outside Custom mode no
    // alert appears.
    if (MVSettingsAllowsCustomThemeEditing()
        && mv_confirmRestore(MVLocalizedPair("恢复默认背景颜色？", "Restore default background color?"),
            MVLocalizedPair("这会把背景实心底色恢复成默认值。",
                "This will restore the background solid base color to the default value."))) {
        // This calls the theme manager's reset where the accent action writes a default colour,
        // because the button's state depends on whether a colour is stored at all.
        MVThemeManager::sharedManager().resetStoredBackgroundSolidColor();
    }
    syncMaterialColorControls();
}

void MVSettingsViewPageController::floatingBlockSolidColorChanged(MVSettingsColorWell* well)
{
    // Follows the same rule as the background well: stored in Custom mode, otherwise dropped and
    // undone by the sync.
    if (well != nullptr && MVSettingsAllowsCustomThemeEditing()) {
        MVThemeManager::sharedManager().setStoredFloatingBlockSolidColor(themeColor(well->color()));
    }
    syncMaterialColorControls();
}

void MVSettingsViewPageController::floatingBlockSolidHexFieldCommitted(QLineEdit* field)
{
    // A wrong code beeps and is replaced by the configured colour; outside Custom mode the entry
    // is put back silently.
    if (field != nullptr && MVSettingsAllowsCustomThemeEditing()) {
        if (const std::optional<MVThemeColor> colour = MVColorFromHexString(field->text().toStdString())) {
            MVThemeManager::sharedManager().setStoredFloatingBlockSolidColor(*colour);
        } else {
            beep();
        }
    }
    syncMaterialColorControls();
}

void MVSettingsViewPageController::resetFloatingBlockSolidColorConfirmed()
{
    if (MVSettingsAllowsCustomThemeEditing()
        && mv_confirmRestore(MVLocalizedPair("恢复默认悬浮块颜色？", "Restore default floating block color?"),
            MVLocalizedPair("这会把悬浮块实心底色恢复成默认值。",
                "This will restore the floating block solid base color to the default value."))) {
        // Reached only in Custom mode and after consent. The sync below runs in either case and
        // brings the row up to date.
        MVThemeManager::sharedManager().resetStoredFloatingBlockSolidColor();
    }
    syncMaterialColorControls();
}

// Presets

bool MVSettingsViewPageController::applyAppearancePresetFromURL(const MVURL& url, bool showSuccessAlert)
{
    // Import and application are one step whose result carries either the URL reported in the
    // success message or the error. Drops, the import button and the default button all come
    // through here.
    const MVResult<MVURL> applied = MVAppearancePreset::importAndApplyPresetAtURL(url);
    if (!applied.ok()) {
        MVSettingsAlert failure;
        failure.style = MVSettingsAlert::Style::Warning;
        failure.message = MVLocalizedPair("导入外观预设失败", "Failed to import appearance preset");
        // The localized sentence is handed over along with the error as the wording for a file
        // that cannot be read.
        failure.informativeText = MVSystemErrorForUser(
            applied.error(), MVLocalizedPair("预设文件无法读取。", "The preset file could not be read."))
                                      .localizedDescription;
        failure.buttons = {MVLocalizedPair("好", "OK")};
        runAlert(failure);
        // On failure the method returns before any sync or restyling.
        return false;
    }
    // A preset changes many preferences at once, so the controls of all settings pages are synced,
    // not just this page's. This comes before the success alert, so the new values are already on
    // the page while the alert is open.
    host().syncAllSettingsPageControls();
    host().refreshSettingsWindowAppearance();
    if (showSuccessAlert) {
        MVSettingsAlert report;
        report.style = MVSettingsAlert::Style::Informational;
        report.message = MVLocalizedPair("外观预设已导入", "Appearance preset imported");
        // The second line is the path. It is isolated as left-to-right text so that its parts keep
        // their order inside a right-to-left message.
        report.informativeText = MVFormatStringWith("%@\n%@",
            MVLocalizedPair("当前界面主题、透明度和颜色已经按预设更新。",
                "The current theme, transparency, and colors were updated from the preset."),
            MVLeftToRightIsolated(applied.value().path()));
        report.buttons = {MVLocalizedPair("好", "OK")};
        runAlert(report);
    }
    return true;
}

void MVSettingsViewPageController::importAppearancePreset()
{
    // The library is prepared before its folder is given to the file panel as the starting place.
    MVAppearancePreset::ensurePresetLibraryReady();
    MVSettingsFilePanel panel;
    panel.kind = MVSettingsFilePanel::Kind::Open;
    panel.title = MVLocalizedPair("导入外观预设", "Import Appearance Preset");
    panel.message = MVLocalizedPair("选择一个外观预设文件。", "Choose an appearance preset file.");
    panel.directory = MVAppearancePreset::presetLibraryDirectoryURL();
    // No URL means that the panel was closed without a choice, and nothing happens then. A chosen
    // file is applied with the success alert, which names the path.
    if (const std::optional<MVURL> chosen = runFilePanel(panel)) {
        applyAppearancePresetFromURL(*chosen, true);
    }
}

void MVSettingsViewPageController::applyDefaultAppearancePreset()
{
    // The library is prepared first because the default preset is then read from a file, through
    // the same import path as any other preset.
    MVAppearancePreset::ensurePresetLibraryReady();
    applyAppearancePresetFromURL(MVAppearancePreset::defaultPresetFileURL(), false);
}

void MVSettingsViewPageController::exportAppearancePreset()
{
    MVAppearancePreset::ensurePresetLibraryReady();
    MVSettingsFilePanel panel;
    panel.kind = MVSettingsFilePanel::Kind::Save;
    panel.title = MVLocalizedPair("导出外观预设", "Export Appearance Preset");
    panel.message = MVLocalizedPair("把当前主题、透明度和颜色导出为可分享的预设文件。",
        "Export the current theme, transparency, and colors as a shareable preset file.");
    panel.directory = MVAppearancePreset::presetLibraryDirectoryURL();
    panel.proposedName = MVFormatStringWith("Morvane Appearance.%@", "morvanetheme");
    panel.allowedExtension = "morvanetheme";
    // Not const, because a name typed without an extension is replaced below.
    std::optional<MVURL> chosen = runFilePanel(panel);
    if (!chosen) {
        return;
    }
    // Just a name without any extension gets the preset one: "My Look" is completed, while "My
    // Look.txt" keeps the extension the user typed.
    if (chosen->pathExtension().empty()) {
        chosen = MVURL::fileURLWithPath(chosen->path() + ".morvanetheme");
    }
    MVError error;
    MVSettingsAlert report;
    report.buttons = {MVLocalizedPair("好", "OK")};
    // The current settings are written out and none is changed, so no sync follows. The error
    // object is read in the failure branch alone.
    if (MVAppearancePreset::writeCurrentPresetToURL(*chosen, &error)) {
        report.style = MVSettingsAlert::Style::Informational;
        report.message = MVLocalizedPair("外观预设已导出", "Appearance preset exported");
        report.informativeText = MVLeftToRightIsolated(chosen->path());
    } else {
        report.style = MVSettingsAlert::Style::Warning;
        report.message = MVLocalizedPair("导出外观预设失败", "Failed to export appearance preset");
        report.informativeText = MVSystemErrorForUser(
            error, MVLocalizedPair("预设文件无法写入。", "The preset file could not be written."))
                                     .localizedDescription;
    }
    // Both outcomes fill the same alert, so exactly one is shown for each attempted export.
    runAlert(report);
}
