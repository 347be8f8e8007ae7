#pragma once

// The program on the session bus as a media player (MPRIS 2.2), so the desktop's media keys,
// its sound menu and other controllers can see and drive it: the bus name
// "org.mpris.MediaPlayer2.morvane" (".instance<pid>" added when another instance holds it),
// the object /org/mpris/MediaPlayer2 with the root and Player interfaces. Commands go to the
// remote command centre; the properties come from the now-playing centre. Only values that
// changed are announced; the position is read on demand and never announced; `Seeked`
// follows every seek the program reports. What a peer sends is checked first: a position for
// another track, outside the track or not finite does nothing. Main thread only.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>

class MVMPRISService : public QObject {
    Q_OBJECT

public:
    // The process's service on the session bus, made on the first call; null when the bus
    // does not answer or no name could be taken (then nothing is registered).
    static MVMPRISService* shared();

    // On the given connection; `isRegistered` says whether the name and object were taken.
    explicit MVMPRISService(QDBusConnection connection, const QString& preferredName = {});
    ~MVMPRISService() override;

    bool isRegistered() const { return m_registered; }
    QString busName() const { return m_busName; }
    QDBusConnection connection() const { return m_connection; }

    // A Raise or Quit that came while nothing was connected to its signal (the window's launch
    // work still running) is kept and announced, once, from the event loop after the first
    // receiver connects.
    bool hasPendingRaise() const { return m_raisePending; }
    bool hasPendingQuit() const { return m_quitPending; }
    // How the volume is read and set: the player's, given by the window (1 and nothing without).
    void setVolumeAccessors(std::function<double()> getter, std::function<void(double)> setter);

    // ---- The interfaces' members (the adaptors forward here) ----
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong position() const;
    double volume() const;
    void setVolume(double volume);
    bool canSeek() const;
    bool canPlay() const;
    QDBusObjectPath currentTrackId() const;

    void raise();
    void quit();
    // Why a URI was not handed to the window (the peer's error); none when it was.
    struct OpenUriRefusal {
        QString name; // the D-Bus error name
        QString message;
    };
    // Hands a local file named by a "file:" URI to the window; a URI of another scheme, a file
    // that does not exist or a folder is refused with its own reason.
    std::optional<OpenUriRefusal> openUri(const QString& uri);
    // "file" while a window takes files, else none.
    QStringList supportedUriSchemes() const;
    void next();
    void previous();
    void pause();
    void playPause();
    void stop();
    void play();
    void seek(qlonglong offset);
    void setPosition(const QDBusObjectPath& trackId, qlonglong position);

    // Seconds to microseconds: not finite or negative → 0, saturating at the largest value.
    static qlonglong microsecondsForSeconds(double seconds);

signals:
    void Seeked(qlonglong position);
    // What a peer asks of the window.
    void raiseRequested();
    void quitRequested();
    void stopRequested();
    // A "file:" URI naming a local file that exists; while nothing is connected, files are
    // refused and no URI scheme is offered.
    void fileOpenRequested(const QString& uri);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    struct Published {
        QString playbackStatus;
        QVariantMap metadata;
        bool canSeek = false;
        bool canPlay = false;
        bool operator==(const Published&) const = default;
    };

    Published mv_currentPublished() const;
    void mv_nowPlayingDidChange();
    void mv_emitPropertiesChanged(const QString& interface, const QVariantMap& changed);
    double mv_lengthSeconds() const;
    using Request = void (MVMPRISService::*)();
    // Announces `request` (or keeps it pending while nothing is connected to it).
    void mv_announceOrKeep(Request request, bool& pending);
    // Announces a kept request to a receiver just connected, from the event loop.
    void mv_announcePending(Request request, bool& pending);
    bool mv_isConnected(Request request) const;

    QDBusConnection m_connection;
    QString m_busName;
    bool m_registered = false;
    Published m_published;
    // The track identity: a new one whenever another file (or the same file again) is loaded.
    uint64_t m_trackGeneration = 0;
    std::optional<std::string> m_trackURL;
    bool m_raisePending = false;
    bool m_quitPending = false;
    std::function<double()> m_volumeGetter;
    std::function<void(double)> m_volumeSetter;
    QMetaObject::Connection m_changeConnection;
    QMetaObject::Connection m_seekConnection;
};
