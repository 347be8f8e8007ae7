#pragma once

// The desktop's own light or dark preference and its title-bar double-click setting, read from
// the XDG desktop portal (org.freedesktop.portal.Settings) on the session bus and followed
// through its SettingChanged signal. Where no portal answers (within a short timeout), the
// colour scheme falls back to the application palette's lightness and the double click to
// zoom. `install()` makes the theme manager and the title-bar action ask this object.
// GUI thread only.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <optional>
#include <string>

class MVDesktopSettingsPortal : public QObject {
    Q_OBJECT

public:
    // Reads both settings now (each call waits at most `timeoutMilliseconds`).
    explicit MVDesktopSettingsPortal(
        QDBusConnection connection = QDBusConnection::sessionBus(), int timeoutMilliseconds = 250);
    // Takes back the providers it installed.
    ~MVDesktopSettingsPortal() override;

    // 0 no preference, 1 dark, 2 light; none when the portal gave no answer.
    std::optional<uint32_t> colorScheme() const { return m_colorScheme; }
    // The desktop's setting text ("toggle-maximize", "minimize", "none", …), if any.
    std::optional<std::string> titlebarDoubleClickSetting() const { return m_titlebarAction; }
    // Dark by the portal when it prefers one, else by the palette's window colour.
    bool prefersDark(const QPalette& fallbackPalette) const;

    // Installs the theme manager's system-appearance provider (with `fallbackPalette`, the
    // desktop's own palette, for when the portal has no preference) and the title-bar
    // double-click action provider.
    void install(const QPalette& fallbackPalette);

    static std::optional<uint32_t> readColorScheme(QDBusConnection connection, int timeoutMilliseconds);
    static std::optional<std::string> readTitlebarDoubleClickSetting(
        QDBusConnection connection, int timeoutMilliseconds);

signals:
    void colorSchemeChanged();

private slots:
    void mv_settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    std::optional<uint32_t> m_colorScheme;
    std::optional<std::string> m_titlebarAction;
    QPalette m_fallbackPalette;
    bool m_installed = false;
};
