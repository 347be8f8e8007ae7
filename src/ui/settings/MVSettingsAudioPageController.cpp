// The Audio page: RuvuVAR import splitting, the loudness metrics the main window shows, what
// decodes and plays, the multichannel routing lock, and the routing itself (layout preset,
// ordering standard, the matrix of the current output device). Controls write through the
// preference setters; the page follows the stored values through their notifications and
// through the player's output topology notification. Refreshes of the multichannel block are
// coalesced into one per main-queue turn.

#include "ui/settings/MVSettingsAudioPageController.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/MVLocalization.h"
#include "foundation/MVStoredPreferences.h"
#include "media/MVDolbyStereoDownmix.h"
#include "media/MVMultichannelLayoutPreset.h"
#include "media/MVMultichannelOrderingStandard.h"
#include "media/MVStoredMultichannelPreferences.h"
#include "platform/MVDispatch.h"
#include "playback/MVAudioPlayer.h"
#include "services/MVThemeManager.h"
#include "ui/controls/MVOutputMatrixView.h"
#include "ui/controls/MVQColor.h"
#include "ui/settings/MVSettingsViews.h"

namespace {

constexpr int kRowSpacing = 10;
// The coordinates in padlockIcon() are laid out for a square of this side, so changing the value
// alone would not scale the drawing.
constexpr int kLockButtonSide = 18;
constexpr double kLockedMatrixAlpha = 0.7;

// A caption in front of a control. The fixed horizontal policy holds it at the width of its text,
// so that a tight row shrinks its neighbour instead.
QLabel* titleLabel(const std::string& text)
{
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    label->setFont(MVSettingsFont(13, QFont::Medium));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return label;
}

// An explanatory text that starts empty and is filled by syncMultichannelOutputControls(). The
// wrapping width is given here for the first layout and again after each later text change.
QLabel* detailLabel(int width)
{
    auto* label = new MVSettingsWrappingLabel(QString());
    label->setTextFormat(Qt::PlainText);
    label->setFont(MVSettingsFont(12, QFont::Normal));
    label->setForegroundRole(QPalette::PlaceholderText);
    MVSettingsGiveWrappingWidth(label, width);
    return label;
}

// Lines the views up from the left. The stretch at the end takes the spare width, which would
// otherwise be spread between the views.
QWidget* row(const std::vector<QWidget*>& views)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kRowSpacing);
    for (QWidget* view : views) {
        layout->addWidget(view, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return widget;
}

// A padlock, closed ("lock.fill") or open, in one colour. The symbol set has no lock, and its
// stand-in glyph would be a dot.
QIcon padlockIcon(bool open, const QColor& tint, double ratio)
{
    // The image is allocated in device pixels but drawn in logical ones: at a ratio of 2 it holds
    // 36 by 36 pixels, and after setDevicePixelRatio() the painter still works in an 18 by 18
    // square. The ratio must therefore be set before the painter is opened.
    QImage image(QSize(kLockButtonSide, kLockButtonSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(tint, 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The shackle: an arch over the body, its right leg lifted out when open.
    const QRectF arch(4.5, 1.5, 9, 9);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
    // this is the upper half circle. The arch spans y 1.5 to 10.5, which puts both its ends at y
    // 6, where the legs begin.
    painter.drawArc(arch, 0, 180 * 16);
    painter.drawLine(QPointF(4.5, 6), QPointF(4.5, 9));
    if (!open) {
        painter.drawLine(QPointF(13.5, 6), QPointF(13.5, 9));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    const QRectF body = open ? QRectF(1.5, 8.5, 12, 8.5) : QRectF(3, 8.5, 12, 8.5);
    painter.drawRoundedRect(open ? body.translated(1.5, 0) : body, 1.5, 1.5);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// Fades a widget or returns it to normal painting. At 1 or above the effect is removed, and Qt
// deletes it, so an unlocked matrix is not drawn through an offscreen pass. Below 1 an opacity
// effect already in place is reused, so repeated syncs do not replace it.
void setWidgetAlpha(QWidget* widget, double alpha)
{
    if (alpha >= 1) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

// Gives null when the key is absent, and callers must test for that. Treat the result as borrowed
// from the notification: use it during the handler and copy it if it is needed later.
const std::string* userInfoString(const MVNotification& notification, const std::string& key)
{
    const auto found = notification.userInfo.find(key);
    return found == notification.userInfo.end() ? nullptr : found->second.stringIf();
}

// Forwards the matrix view's callback to the controller while it lives.
class MatrixDelegate : public MVOutputMatrixViewDelegate {
public:
    explicit MatrixDelegate(MVSettingsAudioPageController* controller)
        : m_controller(controller)
    {
    }
    void outputMatrixViewDidChangeRouting(MVOutputMatrixView* view) override
    {
        if (m_controller) {
            m_controller->outputMatrixViewDidChangeRouting(view);
        }
    }

private:
    // Becomes null by itself when the controller is destroyed, so a matrix view that outlives the
    // controller can still call the delegate and nothing happens.
    QPointer<MVSettingsAudioPageController> m_controller;
};

} // namespace

// Registers the syncs by name without running them, as no control exists yet. Each one also
// tolerates that state: the pointers in `m_audio` are null and the checkbox map is empty until
// buildView() has run.
MVSettingsAudioPageController::MVSettingsAudioPageController(MVSettingsPageHost& host)
    : MVSettingsPageController(MVSettingsSection::Audio, host)
{
    addSyncOperation("syncRuvuVARImportPreferenceControls", [this] { syncRuvuVARImportPreferenceControls(); });
    addSyncOperation("syncLoudnessDisplayPreferenceControls", [this] { syncLoudnessDisplayPreferenceControls(); });
    addSyncOperation("syncMultichannelOutputControls", [this] { syncMultichannelOutputControls(); });
}

// Stops the timer in the destructor body, while the members that a tick could use still exist.
MVSettingsAudioPageController::~MVSettingsAudioPageController()
{
    stopMultichannelMeterTimer();
}

// The two simple preferences are synced directly in their handlers. Routing and topology changes
// can arrive in bursts and cost a full rebuild of the matrix, so their handlers schedule a
// coalesced refresh instead.
void MVSettingsAudioPageController::observePreferenceNotifications()
{
    observe(MVRuvuVARImportPreferencesDidChangeNotification,
        [this](const MVNotification&) { syncRuvuVARImportPreferenceControls(); });
    observe(MVLoudnessDisplayPreferencesDidChangeNotification,
        [this](const MVNotification&) { syncLoudnessDisplayPreferenceControls(); });
    // The routing handler reads the change's kind, device and namespace.
    observe(MVMultichannelOutputRoutingPreferencesDidChangeNotification,
        [this](const MVNotification& notification) { multichannelOutputRoutingPreferencesDidChange(notification); });
    observe(MVAudioPlayerOutputTopologyDidChangeNotification,
        [this](const MVNotification&) { audioPlayerOutputTopologyDidChange(); });
}

// Syncs at once instead of scheduling, so that the page does not first appear with old values and
// change a main-queue turn later.
void MVSettingsAudioPageController::pageWillAppear()
{
    syncMultichannelOutputControls();
}

void MVSettingsAudioPageController::windowDidShow()
{
    ensureMultichannelMeterTimerRunning();
    // Draws the meters now, without waiting for the first tick of the timer just started.
    refreshMultichannelMeterDisplay();
}

void MVSettingsAudioPageController::windowWillClose()
{
    // Nothing is saved or dropped: every setting was stored when it changed.
    stopMultichannelMeterTimer();
    // With the timer stopped nothing would update the levels any more, so an empty map clears
    // them. Otherwise the last levels would still stand there when the window opens again. The
    // view is null if the page was never built.
    if (m_audio.multichannelMatrixView) {
        m_audio.multichannelMatrixView->setRowMeterLevelsByRoleKey(std::map<std::string, float>{});
    }
}

void MVSettingsAudioPageController::viewportWillLayOutPage(QSizeF viewportSize)
{
    updateResponsiveAudioMatrixWidthForViewportSize(viewportSize);
}

// Takes the player over, possibly after the page was built. The output label tells whether that
// happened: buildView() reads the backend only once, for that label's text, so an existing page is
// rebuilt to name the player's backend. Without a page there is nothing to do, as the next build
// reads the new service.
void MVSettingsAudioPageController::setPlayerService(std::shared_ptr<const MVSettingsPlayerService> player)
{
    m_playerService = std::move(player);
    if (m_audio.outputVersionLabel) {
        host().rebuildSettingsPages();
    }
}

QCheckBox* MVSettingsAudioPageController::loudnessDisplayMetricCheckboxWithTitle(
    const std::optional<std::string>& title, uint64_t metric)
{
    auto* checkbox = new QCheckBox(QString::fromStdString(title.value_or("")));
    checkbox->setObjectName(QString::number(metric));
    // `clicked` is sent for the user's action but not for setChecked(). The syncs can therefore
    // set the box from the stored value without that counting as an edit and being written back.
    connect(checkbox, &QCheckBox::clicked, this, [this, checkbox] { loudnessDisplayMetricCheckboxChanged(checkbox); });
    return checkbox;
}

// Creates fresh controls with placeholder contents and records them in `m_audio`. Checked states,
// selections, device texts and the matrix are not filled in here: they come from the sync methods,
// which must run after each build. The widgets belong to the returned page through their layouts,
// and `m_audio` only watches them.
QWidget* MVSettingsAudioPageController::buildView()
{
    // Drops everything remembered of an earlier build in one go, including the checkbox map and
    // the cached viewport size, so that no sync mixes old controls with new ones.
    m_audio = MVSettingsAudioPageControls{};
    // One delegate serves all builds: it points to the controller and not to a view, so each new
    // matrix view can take the same one.
    if (!m_audioMatrixDelegate) {
        m_audioMatrixDelegate = std::make_shared<MatrixDelegate>(this);
    }

    // 1. RuvuVAR splitting.
    auto* split = new QCheckBox(
        QString::fromStdString(MVLocalizedPair("默认自动拆分 RuvuVAR", "Automatically split RuvuVAR by default")));
    m_audio.automaticallySplitRuvuVARCheckbox = split;
    connect(split, &QCheckBox::clicked, this, [this, split] { automaticallySplitRuvuVARCheckboxChanged(split); });

    // 5. The loudness metrics, 520 wide.
    auto* metrics = new QWidget;
    metrics->setFixedWidth(520);
    auto* metricsLayout = new QVBoxLayout(metrics);
    metricsLayout->setContentsMargins(0, 0, 0, 0);
    metricsLayout->setSpacing(6);
    metricsLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (const auto& [metric, title] : MVSettingsLoudnessDisplayMetricTitles()) {
        QCheckBox* checkbox = loudnessDisplayMetricCheckboxWithTitle(title, metric);
        metricsLayout->addWidget(checkbox, 0, Qt::AlignLeft);
        m_audio.loudnessDisplayMetricCheckboxesByMetric[metric] = checkbox;
    }

    // 8, 9. What runs.
    const MVAudioBackend backend = m_playerService ? m_playerService->outputBackend() : MVResolvedAudioBackend();
    m_audio.decodingVersionLabel
        = keyValueLabelWithTitle(MVLocalizedPair("解码", "Decoding"), MVSettingsDecodingVersionText(), false);
    m_audio.outputVersionLabel
        = keyValueLabelWithTitle(MVLocalizedPair("输出", "Output"), MVSettingsOutputVersionText(backend), false);

    // 11. The lock.
    auto* lock = new QToolButton;
    lock->setAutoRaise(true);
    lock->setToolButtonStyle(Qt::ToolButtonIconOnly);
    lock->setFixedSize(kLockButtonSide, kLockButtonSide);
    lock->setIconSize(QSize(kLockButtonSide, kLockButtonSide));
    lock->setStyleSheet("QToolButton { border: none; padding: 0; }");
    connect(lock, &QToolButton::clicked, this, [this] { toggleMultichannelOutputLock(); });
    m_audio.multichannelOutputLockButton = lock;
    QWidget* lockRow = row({titleLabel(MVLocalizedPair("多声道路由锁：", "Multichannel routing lock:")), lock});

    // 12. Lock status.
    m_audio.multichannelOutputLockStatusLabel = detailLabel(420);
    // Remembers the wrapping width on the label itself. The sync reads it back after each text
    // change, and updateResponsiveAudioMatrixWidthForViewportSize() replaces 420 with the width of
    // the matrix viewport.
    m_audio.multichannelOutputLockStatusLabel->setProperty("wrapWidth", 420);

    // 14.1 Device row.
    auto* device = new QLabel(QStringLiteral("-"));
    device->setTextFormat(Qt::PlainText);
    device->setFont(MVSettingsFont(13, QFont::DemiBold));
    // Gives way first: a long name is cut at its end, the buttons keep their size.
    device->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    device->setMinimumWidth(40);
    // Also the limit to which the sync shortens the device name, so raising or lowering it changes
    // where the name is cut.
    device->setMaximumWidth(300);
    m_audio.multichannelOutputDeviceLabel = device;
    auto* refresh = new QPushButton(QString::fromStdString(MVLocalizedPair("刷新设备", "Refresh Device")));
    refresh->setFont(MVSettingsFont(11, QFont::Normal));
    connect(refresh, &QPushButton::clicked, this, [this] { refreshCurrentOutputDeviceAndMatrix(); });
    m_audio.refreshMultichannelOutputDeviceButton = refresh;
    QWidget* deviceRow
        = row({titleLabel(MVLocalizedPair("当前输出设备：", "Current output device:")), device, refresh});
    m_audio.multichannelOutputDeviceDetailLabel = detailLabel(static_cast<int>(MVSettingsBodyLabelPreferredMaxWidth));

    // 14.3 Layout.
    auto* layoutPopup = new QComboBox;
    layoutPopup->setFixedWidth(84);
    for (const MVMultichannelLayoutPresetPtr& preset : MVSupportedMultichannelLayoutPresets()) {
        // The name is what the user sees, the identifier travels along as item data. The sync
        // finds the entry by that data, so display names may change without breaking the
        // selection.
        layoutPopup->addItem(
            QString::fromStdString(preset->displayName()), QString::fromStdString(preset->identifier()));
    }
    // `activated` is sent only when the user picks an entry. With `currentIndexChanged` the
    // setCurrentIndex() in the sync would write a preference, whose notification would start
    // another sync.
    connect(layoutPopup, &QComboBox::activated, this,
        [this, layoutPopup] { multichannelLayoutSelectionChanged(layoutPopup); });
    m_audio.multichannelLayoutPopupButton = layoutPopup;

    // 14.4 Ordering and reset.
    auto* orderingPopup = new QComboBox;
    orderingPopup->setFixedWidth(240);
    for (const MVMultichannelOrderingStandardPtr& standard : MVSupportedMultichannelOrderingStandards()) {
        QString identifier = QString::fromStdString(standard->identifier());
        // The upper-case identifier is a provisional text that the sync replaces with the display
        // name. The item data keeps the identifier unchanged, because it is compared with the
        // stored value exactly, letter case included.
        orderingPopup->addItem(identifier.toUpper(), identifier);
    }
    connect(orderingPopup, &QComboBox::activated, this,
        [this, orderingPopup] { multichannelOrderingStandardSelectionChanged(orderingPopup); });
    m_audio.multichannelOrderingStandardPopupButton = orderingPopup;
    auto* reset = new QPushButton(QString::fromStdString(MVLocalizedPair("恢复默认路由", "Restore Default Routing")));
    reset->setFont(MVSettingsFont(11, QFont::Normal));
    connect(reset, &QPushButton::clicked, this, [this] { resetStoredMultichannelRoutingConfirmed(); });
    m_audio.resetMultichannelRoutingButton = reset;
    m_audio.multichannelOrderingStandardDetailLabel
        = detailLabel(static_cast<int>(MVSettingsBodyLabelPreferredMaxWidth));

    // 14.6 The matrix in a sideways viewport.
    auto* matrix = new MVOutputMatrixView;
    matrix->setInterfaceClock(host().settingsInterfaceClock());
    matrix->resize(520, 320);
    matrix->setDelegate(m_audioMatrixDelegate);
    m_audio.multichannelMatrixView = matrix;
    auto* viewport = new MVSettingsHorizontalOnlyScrollView;
    viewport->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport->setFrameShape(QFrame::StyledPanel);
    // The matrix keeps its own size, which the sync sets from its size hint. A matrix wider than
    // the viewport is thus scrolled sideways and not squeezed.
    viewport->setWidgetResizable(false);
    viewport->setWidget(matrix);
    // Locked, the box is drawn see-through (a 0.7 opacity effect): nothing inside it may claim to
    // paint its area opaquely, or the page behind it is never painted there and the box shows
    // whatever the window held before (the previous page's text). The viewport and the matrix
    // (which the scroll view set to fill itself) leave their backgrounds to the page.
    viewport->viewport()->setAutoFillBackground(false);
    matrix->setAutoFillBackground(false);
    // A starting size only. The width is replaced when the window lays out the page, the height
    // when the first sync knows the rows. The copies in `m_audio` must change together with the
    // widget's size.
    viewport->setFixedSize(520, 320);
    m_audio.multichannelMatrixScrollView = viewport;
    m_audio.multichannelMatrixScrollViewWidth = 520;
    m_audio.multichannelMatrixScrollViewHeight = 320;

    auto* container = new QWidget;
    auto* containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(12);
    containerLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QWidget* view : std::vector<QWidget*>{deviceRow, m_audio.multichannelOutputDeviceDetailLabel.data(),
             row({titleLabel(MVLocalizedPair("布局预设：", "Layout preset:")), layoutPopup}),
             row({titleLabel(MVLocalizedPair("排序标准：", "Order standard:")), orderingPopup, reset}),
             m_audio.multichannelOrderingStandardDetailLabel.data(), viewport,
             bodyLabelWithString(MVLocalizedPair(
                 "左侧是源声道角色，顶部是当前系统默认输出设备的实际输出通道。单击会把该源声道直接指向一个输出；按住 "
                 "Alt / Ctrl / Shift 可给同一声道叠加多个输出。",
                 "Rows are source-channel roles and columns are the actual channels of the current system output "
                 "device. Click to route a source directly to one output; hold Alt / Ctrl / Shift to fan a source out "
                 "to multiple outputs."))}) {
        containerLayout->addWidget(view, 0, Qt::AlignLeft);
    }
    // Groups the device, layout, ordering and matrix rows, so that they can be handled as one
    // block below the lock.
    m_audio.multichannelOutputControlsContainer = container;

    return pageContainerWithArrangedSubviews({
        split,
        bodyLabelWithString(MVLocalizedPair(
            "新安装默认关闭。开启后，带多轨 iXML 的 RuvuVAR 会自动拆分；带明确声道角色信息的 2.1 / 5.1 / 7.1.4 / 9.1.6 "
            "等布局文件除外，默认保持为一个完整文件，可右键手动拆开。关闭时逐次询问。",
            "Disabled by default. When enabled, RuvuVAR files with multi-track iXML metadata split automatically. "
            "Files with explicit channel-role layouts such as 2.1 / 5.1 / 7.1.4 / 9.1.6 are excluded and stay as one "
            "file by default; you can still split them manually from the context menu. When disabled, the app asks "
            "each time.")),
        separatorLine(),
        titleLabel(MVLocalizedPair("响度显示项目：", "Loudness metrics:")),
        metrics,
        bodyLabelWithString(MVLocalizedPair("响度分析会一次算完整结果；这里仅控制主窗口 Loudness "
                                            "按钮显示哪些项目。默认显示 Integrated LUFS 和 True Peak。",
            "Loudness analysis always computes the full result; this only controls which metrics the main-window "
            "Loudness button displays. By default it shows Integrated LUFS and True Peak.")),
        separatorLine(),
        m_audio.decodingVersionLabel,
        m_audio.outputVersionLabel,
        separatorLine(),
        lockRow,
        m_audio.multichannelOutputLockStatusLabel,
        bodyLabelWithString(MVLocalizedPair("默认锁定。锁关上时，播放器会完全退回多声道功能接入之前的安全输出路径；"
                                            "只有手动解锁后，才允许改布局和矩阵路由。",
            "Locked by default. When the lock is closed, the player falls back to the exact safe output path used "
            "before multichannel routing was added. Layout and matrix editing are enabled only after you unlock it "
            "manually.")),
        container,
    });
}

// Viewport

void MVSettingsAudioPageController::updateResponsiveAudioMatrixWidthForViewportSize(QSizeF size)
{
    if (!m_audio.multichannelMatrixScrollView) {
        return;
    }
    const double width = MVSettingsAudioMatrixViewportWidthForViewportWidth(size.width());
    m_audio.multichannelMatrixScrollViewWidth = width;
    m_audio.multichannelMatrixScrollView->setFixedWidth(static_cast<int>(width));
    if (m_audio.multichannelOutputLockStatusLabel) {
        m_audio.multichannelOutputLockStatusLabel->setProperty("wrapWidth", static_cast<int>(width));
        MVSettingsGiveWrappingWidth(m_audio.multichannelOutputLockStatusLabel, static_cast<int>(width));
    }
}

// Makes the viewport as high as the matrix needs, since it has no vertical scroll bar and rows
// beyond its height could not be reached. A content height of 300.2 gives 301 + 4 = 305, and an
// empty matrix of height 0 gives 320 + 4 = 324.
void MVSettingsAudioPageController::updateAudioMatrixViewportHeightForContentSize(QSizeF size)
{
    if (!m_audio.multichannelMatrixScrollView) {
        return;
    }
    const double height = MVSettingsAudioMatrixViewportHeightForContentHeight(size.height());
    m_audio.multichannelMatrixScrollViewHeight = height;
    m_audio.multichannelMatrixScrollView->setFixedHeight(static_cast<int>(height));
}

// Synchronisation

void MVSettingsAudioPageController::syncRuvuVARImportPreferenceControls()
{
    if (m_audio.automaticallySplitRuvuVARCheckbox) {
        m_audio.automaticallySplitRuvuVARCheckbox->setChecked(MVStoredAutomaticallySplitRuvuVAR());
    }
}

// Each checkbox stands for one bit of the stored mask. With 5 stored, the boxes for 1 and 4 are
// checked and one for 2 is cleared.
void MVSettingsAudioPageController::syncLoudnessDisplayPreferenceControls()
{
    const uint64_t stored = MVStoredLoudnessDisplayMetrics();
    for (const auto& [metric, checkbox] : m_audio.loudnessDisplayMetricCheckboxesByMetric) {
        if (checkbox) {
            checkbox->setChecked((stored & metric) != 0);
        }
    }
}

// Brings the whole multichannel block in line with the stored preferences and the current device:
// first the lock, then the popups, the device texts and the matrix, and last which controls are
// enabled. It writes no preference, so it may run at any time and as often as needed. Before the
// page is built it returns without counting a run.
void MVSettingsAudioPageController::syncMultichannelOutputControls()
{
    MVSettingsAudioPageControls& c = m_audio;
    if (!c.multichannelMatrixView) {
        return;
    }
    ++m_multichannelSyncCount;
    const bool unlocked = MVStoredMultichannelOutputUnlocked();

    // Lock button and status.
    c.lockSymbolName = unlocked ? "lock.open.fill" : "lock.fill";
    c.lockTintIsAccent = unlocked;
    if (c.multichannelOutputLockButton) {
        // The closed lock takes its colour from the button's own palette and the open one from the
        // theme. Both are painted into the icon, so a changed colour shows only after another
        // sync.
        const QColor tint = unlocked ? MVQColor(MVThemeManager::sharedManager().accentColor())
                                     : c.multichannelOutputLockButton->palette().color(QPalette::PlaceholderText);
        c.multichannelOutputLockButton->setIcon(
            padlockIcon(unlocked, tint, c.multichannelOutputLockButton->devicePixelRatioF()));
        c.multichannelOutputLockButton->setProperty("symbolName", QString::fromStdString(c.lockSymbolName));
        c.multichannelOutputLockButton->setToolTip(QString::fromStdString(unlocked
                ? MVLocalizedPair("点击锁定多声道路由，并恢复旧的安全输出路径。",
                    "Click to lock multichannel routing and restore the legacy safe output path.")
                : MVLocalizedPair("点击解锁多声道路由，允许修改布局和矩阵。",
                    "Click to unlock multichannel routing and allow layout and matrix edits.")));
    }
    if (c.multichannelOutputLockStatusLabel) {
        c.multichannelOutputLockStatusLabel->setText(QString::fromStdString(unlocked
                ? MVLocalizedPair(
                    "已解锁，可修改布局与矩阵路由。", "Unlocked. Layout and matrix routing can now be edited.")
                : MVLocalizedPair("已锁定，当前播放链路保持旧的安全输出路径。",
                    "Locked. The current playback path stays on the legacy safe output route.")));
        // The new text may need more or fewer lines, so the label is measured again at the width
        // it remembers.
        MVSettingsGiveWrappingWidth(
            c.multichannelOutputLockStatusLabel, c.multichannelOutputLockStatusLabel->property("wrapWidth").toInt());
    }
    c.matrixViewportAlpha = unlocked ? 1.0 : kLockedMatrixAlpha;
    if (c.multichannelMatrixScrollView) {
        setWidgetAlpha(c.multichannelMatrixScrollView, c.matrixViewportAlpha);
    }

    // Preset and standard.
    MVMultichannelLayoutPresetPtr preset
        = MVMultichannelLayoutPresetWithIdentifier(MVStoredPreferredMultichannelLayoutIdentifier());
    if (!preset) {
        // Covers an unknown or outdated stored identifier. The code below uses the preset without
        // a null check, so the default must exist.
        preset = MVDefaultMultichannelLayoutPreset();
    }
    const std::string standard = MVStoredPreferredMultichannelOrderingStandardIdentifier();
    const bool downmix = MVMultichannelOrderingStandardIsDolbyStereoDownmix(standard);
    if (QComboBox* popup = c.multichannelLayoutPopupButton) {
        // findData() gives -1 for a preset the popup does not offer. The first entry is then
        // shown, but the stored identifier is left as it is.
        const int index = popup->findData(QString::fromStdString(preset->identifier()));
        if (index >= 0) {
            popup->setCurrentIndex(index);
        } else if (popup->count() > 0) {
            popup->setCurrentIndex(0);
        }
    }
    if (QComboBox* popup = c.multichannelOrderingStandardPopupButton) {
        int selected = -1;
        for (int index = 0; index < popup->count(); ++index) {
            const QVariant data = popup->itemData(index);
            if (data.typeId() == QMetaType::QString) {
                const std::string identifier = data.toString().toStdString();
                // The texts are set again at every sync, so the names follow the interface
                // language while the identifiers in the item data stay the same.
                popup->setItemText(
                    index, QString::fromStdString(MVSettingsDisplayNameForMultichannelOrderingStandard(identifier)));
                if (selected < 0 && identifier == standard) {
                    selected = index;
                }
            }
        }
        if (popup->count() > 0) {
            // Without a match the first entry is shown, although the texts and the matrix below
            // still use the stored standard.
            popup->setCurrentIndex(selected >= 0 ? selected : 0);
        }
    }
    if (c.multichannelOrderingStandardDetailLabel) {
        c.multichannelOrderingStandardDetailLabel->setText(
            QString::fromStdString(MVSettingsDetailTextForMultichannelOrderingStandard(standard)));
        MVSettingsGiveWrappingWidth(
            c.multichannelOrderingStandardDetailLabel, static_cast<int>(MVSettingsBodyLabelPreferredMaxWidth));
    }

    // The device the page shows.
    const MVPlaybackOutputDevicePtr realDevice = MVSettingsResolvedCurrentPlaybackOutputDevice(m_playerService.get());
    // Two devices are kept apart from here on. The real one only supplies the device texts, while
    // `device` decides the columns, the channel count and the UID under which a matrix is stored.
    // In downmix mode `device` is the virtual one of the preset.
    const MVPlaybackOutputDevicePtr device
        = downmix ? MVSettingsVirtualDownmixOutputDevice(preset->identifier()) : realDevice;
    // Recorded before the matrix is read, because the reset action and the notification handler
    // later work out the active UID from this state and must reach the same device.
    m_audioPageState.updateCurrentMultichannelOutputDevice(device);
    std::string deviceText;
    std::string detailText;
    if (realDevice) {
        const std::string name = realDevice->displayName().empty() ? "-" : realDevice->displayName();
        if (downmix) {
            deviceText = MVLocalizedFormat("%@ → 默认 L/R", "%@ → Default L/R", name);
            detailText = MVLocalizedFormat("Downmix 模式：矩阵列使用 %@ 的 Dolby "
                                           "顺序虚拟通道，实际输出只写入当前设备的默认 L / R。你可以用矩阵打点先"
                                           "修正源文件声道顺序，再由播放器折叠到立体声。",
                "Downmix mode: matrix columns use the %@ Dolby-ordered virtual channels, while physical playback "
                "writes "
                "only to the current device's default L / R. Patch the source order in the matrix first, then the "
                "player folds it down to stereo.",
                preset->displayName().empty() ? preset->identifier() : preset->displayName());
        } else {
            deviceText = name;
            // The format expects an unsigned long for `%lu`, hence the cast of the channel count.
            detailText = MVLocalizedFormat(
                "共检测到 %lu 个输出通道。矩阵列头会优先显示设备自己提供的输出名称；若某一路没有名字，才会回退为 Ch 1 "
                "/ Ch 2 / …。当前布局预设会解释已知声道布局，并为普通 mono/stereo 素材提供安全回退；未知多声道素材会"
                "继续保留原始 Ch 1 / Ch 2 / … 输入行。",
                "Detected %lu output channels. Matrix columns prefer the device's own output names; only unnamed "
                "outputs fall back to Ch 1 / Ch 2 / .... The selected layout preset interprets known channel layouts "
                "and provides a safe fallback for ordinary mono/stereo sources; unknown multichannel sources keep "
                "their raw Ch 1 / Ch 2 / ... input rows.",
                static_cast<unsigned long>(realDevice->channelCount()));
        }
    } else {
        deviceText = MVLocalizedPair("未检测到", "Unavailable");
        detailText = MVLocalizedPair("当前没有拿到系统默认输出设备，矩阵暂时只保留布局行标题。",
            "The current system output device could not be resolved, so the matrix keeps only the source-layout rows "
            "for now.");
    }
    if (c.multichannelOutputDeviceLabel) {
        QLabel* label = c.multichannelOutputDeviceLabel;
        // Cut to the maximum width and not to the current one, which may be out of date before the
        // page is laid out. The tooltip keeps the whole text.
        label->setText(
            label->fontMetrics().elidedText(QString::fromStdString(deviceText), Qt::ElideRight, label->maximumWidth()));
        label->setToolTip(QString::fromStdString(deviceText));
    }
    if (c.multichannelOutputDeviceDetailLabel) {
        c.multichannelOutputDeviceDetailLabel->setText(QString::fromStdString(detailText));
        MVSettingsGiveWrappingWidth(
            c.multichannelOutputDeviceDetailLabel, static_cast<int>(MVSettingsBodyLabelPreferredMaxWidth));
    }

    // Rows, stored and shown matrix.
    const std::vector<std::string> deviceRoleKeys = MVSettingsOutputDeviceRoleKeys(device);
    const size_t channelCount = device ? device->channelCount() : 0;
    const MVMultichannelMatrixContextPtr context
        = MVSettingsResolvedCurrentMultichannelMatrixContext(m_playerService.get());
    // The context describes the rows for what the player has now. If it names none, the preset's
    // roles in the order of the chosen standard take their place, so the matrix still has row
    // titles.
    std::vector<std::string> rows = context ? context->matrixRowRoleKeys() : std::vector<std::string>{};
    if (rows.empty()) {
        rows = MVOrderedRoleKeysForMultichannelLayout(preset->roleKeys(), standard);
    }
    const std::string routingNamespace = MVSettingsRoutingNamespace(context);
    std::optional<MVMultichannelRoutingMatrix> stored;
    // Matrices are stored per device UID and routing namespace. A device without a UID has no key
    // to look under, so it shows the default routing.
    if (device && !device->uid().empty()) {
        stored = MVStoredMultichannelRoutingMatrixForDeviceUID(device->uid(), routingNamespace);
    }
    std::optional<MVMultichannelRoutingMatrix> shown;
    if (stored) {
        // A saved matrix may have been made for other rows or another number of channels, so it is
        // fitted to the present ones before it is shown.
        shown
            = MVNormalizedMultichannelRoutingMatrix(MVValueFromMultichannelRoutingMatrix(*stored), rows, channelCount);
    }
    // Reached both when nothing was stored and when the stored matrix could not be fitted. In the
    // second case `stored` remains set, so the reset button below still lets the user clear it.
    if (!shown) {
        shown = MVDefaultMultichannelRoutingMatrix(rows, deviceRoleKeys, channelCount);
    }

    MVOutputMatrixView* matrix = c.multichannelMatrixView;
    // Rows and columns go in before the matrix, which was made for exactly these rows and this
    // channel count.
    matrix->setRowRoleKeys(rows);
    matrix->setRowLabels(MVDisplayNamesForMultichannelRoleKeysInContext(rows, standard));
    matrix->setColumnLabels(MVSettingsOutputDeviceChannelLabels(device));
    matrix->setRoutingMatrix(shown.value_or(MVMultichannelRoutingMatrix{}));
    matrix->setEnabled(unlocked);
    // Asked for only now, because the size follows from the rows and columns just set. The scroll
    // view does not resize its widget, so the matrix is given its size by hand, and only when it
    // differs.
    const QSize intrinsic = matrix->sizeHint();
    if (matrix->size() != intrinsic) {
        matrix->setGeometry(QRect(QPoint(0, 0), intrinsic));
    }
    // The viewport follows the matrix, so a preset with more rows makes the page longer. That is
    // why callers that expect such a change also ask for a relayout.
    updateAudioMatrixViewportHeightForContentSize(QSizeF(intrinsic));

    // These controls follow the lock alone. The null check covers controls that were already
    // destroyed with their page.
    for (QWidget* control : std::vector<QWidget*>{c.multichannelLayoutPopupButton,
             c.multichannelOrderingStandardPopupButton, c.refreshMultichannelOutputDeviceButton}) {
        if (control != nullptr) {
            control->setEnabled(unlocked);
        }
    }
    // Needs more than an open lock: without a stored matrix and a device UID there would be
    // nothing to clear. The test looks at `stored` and not at `shown`, which may hold the default.
    if (c.resetMultichannelRoutingButton) {
        c.resetMultichannelRoutingButton->setEnabled(
            unlocked && stored.has_value() && device && !device->uid().empty());
    }
}

// Scheduled refresh

void MVSettingsAudioPageController::scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(
    bool preserve, bool relayoutVisiblePage)
{
    QPointer<MVSettingsAudioPageController> self = this;
    if (!MVIsMainThread()) {
        MVDispatchQueue::main()->async([self, preserve, relayoutVisiblePage] {
            if (self) {
                self->scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(preserve, relayoutVisiblePage);
            }
        });
        return;
    }
    // Only the first request of a batch posts the flush; later ones merely add their flags. The
    // posted block checks `self`, since the controller may be gone when its turn comes.
    if (m_audioPageState.enqueueMultichannelOutputControlsRefresh(preserve, relayoutVisiblePage)) {
        MVDispatchQueue::main()->async([self] {
            if (self) {
                self->flushScheduledMultichannelOutputControlsRefresh();
            }
        });
    }
}

void MVSettingsAudioPageController::flushScheduledMultichannelOutputControlsRefresh()
{
    if (!MVIsMainThread()) {
        QPointer<MVSettingsAudioPageController> self = this;
        MVDispatchQueue::main()->async([self] {
            if (self) {
                self->flushScheduledMultichannelOutputControlsRefresh();
            }
        });
        return;
    }
    bool preserve = false;
    bool relayout = false;
    // Taken and cleared before the sync, so that a change announced while it runs queues a new
    // flush instead of being lost in the current one.
    m_audioPageState.consumeMultichannelOutputControlsRefresh(&preserve, &relayout);
    syncMultichannelOutputControls();
    // Follows the sync, which settles the matrix height and the text wrapping that the layout
    // depends on.
    if (relayout) {
        refreshVisibleSelectedPageLayoutPreservingScrollPosition(preserve);
    }
}

void MVSettingsAudioPageController::refreshVisibleSelectedPageLayoutPreservingScrollPosition(bool preserve)
{
    host().relayoutSettingsPage(MVSettingsSection::Audio, preserve);
}

// Actions

void MVSettingsAudioPageController::automaticallySplitRuvuVARCheckboxChanged(QCheckBox* checkbox)
{
    if (checkbox == nullptr) {
        return;
    }
    MVSetStoredAutomaticallySplitRuvuVAR(checkbox->isChecked());
    // Reads the value back, so the box shows what is stored and not merely what was clicked.
    syncRuvuVARImportPreferenceControls();
}

// Rebuilds the mask from all boxes, so it does not matter which one was clicked. Checked boxes for
// 1 and 4 give 5. An empty selection is refused: it beeps and stores nothing, and the sync at the
// end checks the last box again from the stored mask.
void MVSettingsAudioPageController::loudnessDisplayMetricCheckboxChanged(QCheckBox* /*checkbox*/)
{
    uint64_t metrics = 0;
    for (const auto& [metric, checkbox] : m_audio.loudnessDisplayMetricCheckboxesByMetric) {
        if (checkbox && checkbox->isChecked()) {
            metrics |= metric;
        }
    }
    if (metrics == 0) {
        beep();
    } else {
        MVSetStoredLoudnessDisplayMetrics(metrics);
    }
    syncLoudnessDisplayPreferenceControls();
}

// Only flips the stored value. The button, the status text and the matrix follow when the change
// is announced, so locking from elsewhere looks the same.
void MVSettingsAudioPageController::toggleMultichannelOutputLock()
{
    MVSetStoredMultichannelOutputUnlocked(!MVStoredMultichannelOutputUnlocked());
}

// Reads the device again even if no topology change was announced. It goes through the scheduler,
// so several quick clicks cost one refresh.
void MVSettingsAudioPageController::refreshCurrentOutputDeviceAndMatrix()
{
    if (MVStoredMultichannelOutputUnlocked()) {
        scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(true, true);
    }
}

// Stores the choice and leaves the refresh to the notification. The lock is checked here too,
// though the popup is disabled while locked, because the stored lock may have changed before the
// controls were refreshed.
void MVSettingsAudioPageController::multichannelLayoutSelectionChanged(QComboBox* popup)
{
    if (!MVStoredMultichannelOutputUnlocked() || popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    MVSetStoredPreferredMultichannelLayoutIdentifier(MVSettingsSelectedMultichannelLayoutIdentifier(popup));
}

// Works like the layout selection. A new standard can reorder the rows and can also switch the
// page between the real device and the virtual downmix device.
void MVSettingsAudioPageController::multichannelOrderingStandardSelectionChanged(QComboBox* popup)
{
    if (!MVStoredMultichannelOutputUnlocked() || popup == nullptr || popup->currentIndex() < 0) {
        return;
    }
    MVSetStoredPreferredMultichannelOrderingStandardIdentifier(
        MVSettingsSelectedMultichannelOrderingStandardIdentifier(popup));
}

// Asks the user, then clears the saved matrix of one device in one routing namespace; matrices
// saved under other keys stay. The default routing is not written in its place: the next sync
// finds nothing stored and works it out.
void MVSettingsAudioPageController::resetStoredMultichannelRoutingConfirmed()
{
    if (!MVStoredMultichannelOutputUnlocked()) {
        return;
    }
    const MVMultichannelMatrixContextPtr context
        = MVSettingsResolvedCurrentMultichannelMatrixContext(m_playerService.get());
    const std::string routingNamespace = MVSettingsRoutingNamespace(context);
    std::string namespaceName
        = MVSettingsRoutingNamespaceDisplayName(context, MVStoredPreferredMultichannelOrderingStandardIdentifier());
    // The question must name something, so the raw namespace identifier is used when there is no
    // display name.
    if (namespaceName.empty()) {
        namespaceName = routingNamespace;
    }
    // Copied, as is the namespace, because events are still handled while the alert is open. If
    // the output device changes meanwhile, the matrix cleared is still the one the question named.
    const std::string deviceUID = MVSettingsActiveMatrixDeviceUID(m_audioPageState);
    // A reference into the page state, which a refresh during the alert may replace, so it is used
    // only before the alert runs.
    const MVPlaybackOutputDevicePtr& device = m_audioPageState.currentMultichannelOutputDevice();
    const std::string deviceName = device && !device->displayName().empty()
        ? device->displayName()
        : MVLocalizedPair("当前输出设备", "Current output device");
    // Without a UID there is no stored matrix to address, so the action ends before asking a
    // pointless question.
    if (deviceUID.empty()) {
        beep();
        return;
    }
    MVSettingsAlert alert;
    alert.style = MVSettingsAlert::Style::Warning;
    alert.message = MVLocalizedPair("恢复多声道路由默认值？", "Restore the default multichannel routing?");
    alert.informativeText = MVLocalizedFormat("这会清除 %@ 在 %@ 预设下保存的自定义矩阵，并重新回到系统默认路由。",
        "This clears the saved custom matrix for %@ under the %@ preset and restores the default routing.", deviceName,
        namespaceName);
    alert.buttons = {MVLocalizedPair("恢复默认", "Restore Defaults"), MVLocalizedPair("取消", "Cancel")};
    // Only the first button has index 0. Cancel gives 1 and any other dismissal -1, and both leave
    // the matrix untouched.
    if (runAlert(alert) == 0) {
        MVResetStoredMultichannelRoutingMatrixForDeviceUID(deviceUID, routingNamespace);
    }
}

// Notifications

void MVSettingsAudioPageController::multichannelOutputRoutingPreferencesDidChange(const MVNotification& notification)
{
    const std::string* kind = userInfoString(
        notification, MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoChangeKindKey);
    if (kind != nullptr && *kind == "lock") {
        scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(true, false);
        return;
    }
    if (kind == nullptr || *kind != "matrix") {
        scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(true, true);
        return;
    }
    const std::string* deviceUID
        = userInfoString(notification, MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoDeviceUIDKey);
    const std::string* layout = userInfoString(
        notification, MVMultichannelOutputRoutingPreferencesDidChangeNotificationUserInfoLayoutIdentifierKey);
    const std::string activeUID = MVSettingsActiveMatrixDeviceUID(m_audioPageState);
    // An unknown UID on either side counts as a match, so doubt leads to one refresh too many and
    // not to an outdated matrix. With "A" active, a note for "B" is ignored, while a note without
    // a UID is followed.
    const bool deviceMatches
        = activeUID.empty() || deviceUID == nullptr || deviceUID->empty() || *deviceUID == activeUID;
    const MVMultichannelMatrixContextPtr context
        = MVSettingsResolvedCurrentMultichannelMatrixContext(m_playerService.get());
    // Both identifiers pass through the same normalisation before they are compared, and again an
    // empty one matches everything.
    const std::string pageNamespace
        = MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(context ? context->layoutIdentifier() : "");
    const std::string noteNamespace
        = MVNormalizedMultichannelRoutingMatrixNamespaceIdentifier(layout != nullptr ? *layout : "");
    const bool namespaceMatches = pageNamespace.empty() || noteNamespace.empty() || pageNamespace == noteNamespace;
    if (!deviceMatches || !namespaceMatches) {
        return;
    }
    // The page is storing its own edit, so the matrix view already shows the new routing and need
    // not be rebuilt. Only the reset button has to change, since there is now a stored matrix to
    // clear.
    if (m_audioPageState.multichannelOutputRoutingWritebackInProgress()) {
        if (m_audio.resetMultichannelRoutingButton) {
            m_audio.resetMultichannelRoutingButton->setEnabled(true);
        }
        return;
    }
    scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(true, false);
}

// Another device can bring other names and another number of columns, so the page is laid out
// again as well, at the same scroll position.
void MVSettingsAudioPageController::audioPlayerOutputTopologyDidChange()
{
    scheduleMultichannelOutputControlsRefreshPreservingScrollPosition(true, true);
}
