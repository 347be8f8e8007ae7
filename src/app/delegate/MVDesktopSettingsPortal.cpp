/*
 * Keeps two desktop settings in step with the XDG portal and hands them to the rest of the program
 * on request. The constructor reads both with blocking calls and subscribes to later changes;
 * install() then registers providers that read this object's fields each time they are asked. A
 * change signal therefore only has to update a field, and the colour scheme also emits a signal of
 * its own.
 */
#include "app/delegate/MVDesktopSettingsPortal.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>

#include "app/mainwindow/chrome/MVMainWindowChrome.h"
#include "services/MVThemeManager.h"

namespace {

const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kInterface = "org.freedesktop.portal.Settings";
const char* const kAppearanceNamespace = "org.freedesktop.appearance";
const char* const kColorSchemeKey = "color-scheme";
const char* const kWindowManagerNamespace = "org.gnome.desktop.wm.preferences";
const char* const kDoubleClickKey = "action-double-click-titlebar";

// Read answers a variant that older portals wrap once more.
QVariant unwrapped(QVariant value)
{
    // Each pass removes one layer, and four bound the work: a variant holding a variant holding 1
    // ends as plain 1 after two passes, and the third stops the loop.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            // A value that Qt has not decoded arrives as a QDBusArgument and must be read out as a
            // variant first.
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}

std::optional<QVariant> readSetting(QDBusConnection connection, const char* nameSpace, const char* key, int timeout)
{
    if (!connection.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    call << QString::fromLatin1(nameSpace) << QString::fromLatin1(key);
    // Blocks the caller for up to the timeout. The constructor makes two such calls, so 250
    // milliseconds can add up to 500.
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return unwrapped(reply.arguments().constFirst());
}

std::optional<uint32_t> schemeFromVariant(const QVariant& value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // Numbers above 2 count as no answer, so 3 leads to the palette just as a missing portal does.
    if (!ok || number > 2) {
        return std::nullopt;
    }
    return number;
}

} // namespace

MVDesktopSettingsPortal::MVDesktopSettingsPortal(QDBusConnection connection, int timeoutMilliseconds)
    : m_colorScheme(readColorScheme(connection, timeoutMilliseconds))
    , m_titlebarAction(readTitlebarDoubleClickSetting(connection, timeoutMilliseconds))
    , m_fallbackPalette(QApplication::palette())
{
    if (connection.isConnected()) {
        connection.connect(kService, kPath, kInterface, "SettingChanged", this,
            SLOT(mv_settingChanged(QString, QString, QDBusVariant)));
    }
}

MVDesktopSettingsPortal::~MVDesktopSettingsPortal()
{
    // The providers capture this object and must go before it does. An object that was never
    // installed leaves them alone, as they may belong to another.
    if (m_installed) {
        MVThemeManager::setSystemAppearanceIsDarkProvider(nullptr);
        MVSetTitlebarDoubleClickActionProvider(nullptr);
    }
}

std::optional<uint32_t> MVDesktopSettingsPortal::readColorScheme(QDBusConnection connection, int timeoutMilliseconds)
{
    const std::optional<QVariant> value
        = readSetting(connection, kAppearanceNamespace, kColorSchemeKey, timeoutMilliseconds);
    return value ? schemeFromVariant(*value) : std::nullopt;
}

std::optional<std::string> MVDesktopSettingsPortal::readTitlebarDoubleClickSetting(
    QDBusConnection connection, int timeoutMilliseconds)
{
    const std::optional<QVariant> value
        = readSetting(connection, kWindowManagerNamespace, kDoubleClickKey, timeoutMilliseconds);
    if (!value || value->userType() != QMetaType::QString) {
        return std::nullopt;
    }
    return value->toString().toStdString();
}

bool MVDesktopSettingsPortal::prefersDark(const QPalette& fallbackPalette) const
{
    if (m_colorScheme == 1u) {
        return true;
    }
    if (m_colorScheme == 2u) {
        return false;
    }
    // Reached for 0 and for no answer. A window colour of #202020 has a lightness of about 0.13
    // and counts as dark.
    return fallbackPalette.color(QPalette::Window).lightnessF() < 0.5;
}

void MVDesktopSettingsPortal::install(const QPalette& fallbackPalette)
{
    m_fallbackPalette = fallbackPalette;
    m_installed = true;
    // The lambda reads the fields when called, so later changes need no second install().
    MVThemeManager::setSystemAppearanceIsDarkProvider([this] { return prefersDark(m_fallbackPalette); });
    MVSetTitlebarDoubleClickActionProvider([this] {
        return m_titlebarAction ? MVTitlebarDoubleClickActionFromDesktopSetting(*m_titlebarAction) : std::string();
    });
}

void MVDesktopSettingsPortal::mv_settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    const QVariant plain = unwrapped(value.variant());
    if (nameSpace == kAppearanceNamespace && key == kColorSchemeKey) {
        const std::optional<uint32_t> scheme = schemeFromVariant(plain);
        // A repeated value emits nothing; an unusable one clears the scheme and does emit if one
        // was known.
        if (scheme != m_colorScheme) {
            m_colorScheme = scheme;
            emit colorSchemeChanged();
        }
    } else if (nameSpace == kWindowManagerNamespace && key == kDoubleClickKey
        && plain.userType() == QMetaType::QString) {
        // No signal is needed, as the provider reads this at the next double click.
        m_titlebarAction = plain.toString().toStdString();
    }
}
