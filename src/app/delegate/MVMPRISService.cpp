/*
 * Translates between D-Bus and the program's own now-playing and remote-command centres. Calls
 * from the bus enter through two adaptors, which forward them to the service; transport calls
 * leave it as remote commands, while raise, quit, stop and opening a file leave as signals for the
 * window. In the other direction, a notification from the now-playing centre refreshes the track
 * URL and its generation, a snapshot of the published properties is compared with the last one,
 * and the differences go out as PropertiesChanged. Construction has a fixed order: adaptors,
 * object path, bus name, then the notification connections.
 */
#include "app/delegate/MVMPRISService.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMetaMethod>
#include <QStringList>
#include <QUrl>
#include <cmath>
#include <limits>
#include <unistd.h>

#include "platform/MVRemoteCommandCenter.h"
#include "ui/controls/MVNotificationSignal.h"

namespace {

// Registration, removal and the change signal all use this one path; a signal sent from another
// path would not be matched to the exported object.
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kBaseName = QStringLiteral("org.mpris.MediaPlayer2.morvane");
// Our own track paths: MPRIS reserves /org/mpris for itself.
const QString kTrackPathPrefix = QStringLiteral("/com/morvane/Morvane/track/");
const QString kNoTrackPath = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Null both when nothing is published and when the key is absent, so callers treat the two alike.
// The pointer refers to an entry of the dictionary, so read it at once and don't keep it across a
// change.
const MVValue* infoValue(const std::string& key)
{
    const auto& info = MVNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    if (!info) {
        return nullptr;
    }
    const auto found = info->find(key);
    return found != info->end() ? &found->second : nullptr;
}

// The callers here drop the result, so a peer isn't told whether a command took effect. A
// position, in seconds, goes only with ChangePlaybackPosition.
int dispatch(MVRemoteCommand command, std::optional<double> position = std::nullopt)
{
    return MVRemoteCommandCenter::sharedCommandCenter().dispatch(MVRemoteCommandEvent{command, position});
}

} // namespace

// org.mpris.MediaPlayer2
class MVMPRISRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // The service must be the QObject parent: QtDBus finds adaptors among the children of the
    // registered object, and the parent deletes them with itself, so m_service stays valid for the
    // adaptor's whole life.
    explicit MVMPRISRootAdaptor(MVMPRISService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
    {
    }
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Morvane"); }
    QString desktopEntry() const { return QStringLiteral("com.morvane.Morvane"); }
    QStringList supportedUriSchemes() const { return m_service->supportedUriSchemes(); }
    // No type is promised: openUri tests that the file exists and is a file, not what it contains.
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() { m_service->raise(); }
    void Quit() { m_service->quit(); }

private:
    MVMPRISService* m_service;
};

// org.mpris.MediaPlayer2.Player
class MVMPRISPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canControl)
    Q_PROPERTY(bool CanGoPrevious READ canControl)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    explicit MVMPRISPlayerAdaptor(MVMPRISService* service)
        : QDBusAbstractAdaptor(service)
        , m_service(service)
    {
        // Connects the service's Seeked to the signal of the same signature below, which QtDBus
        // then sends on the bus. If the two signatures drift apart, the service still emits but no
        // peer hears it.
        setAutoRelaySignals(true);
    }
    QString playbackStatus() const { return m_service->playbackStatus(); }
    // Always 1: MPRIS forbids 0, and a stopped rate shows as "Paused".
    double rate() const { return 1.0; }
    // A write is accepted and dropped: MinimumRate and MaximumRate both read the same 1, so there
    // is no other rate to choose.
    void setRate(double) { }
    QVariantMap metadata() const { return m_service->metadata(); }
    double volume() const { return m_service->volume(); }
    void setVolume(double volume) { m_service->setVolume(volume); }
    qlonglong position() const { return m_service->position(); }
    bool canPlay() const { return m_service->canPlay(); }
    bool canSeek() const { return m_service->canSeek(); }
    // Also read for CanGoNext and CanGoPrevious, so those stay true with no track loaded.
    bool canControl() const { return true; }

signals:
    void Seeked(qlonglong Position);

public slots:
    void Next() { m_service->next(); }
    void Previous() { m_service->previous(); }
    void Pause() { m_service->pause(); }
    void PlayPause() { m_service->playPause(); }
    void Stop() { m_service->stop(); }
    void Play() { m_service->play(); }
    void Seek(qlonglong Offset) { m_service->seek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) { m_service->setPosition(TrackId, Position); }
    // A URI that names no local file is answered with an error that says why, never silently
    // dropped.
    void OpenUri(const QString& uri, const QDBusMessage& message)
    {
        // QtDBus sends an empty reply by itself when the slot returns. Marking the reply as
        // delayed stops that, so a refused call gets the error alone and not two answers; an
        // accepted one needs nothing here.
        if (const auto refusal = m_service->openUri(uri)) {
            message.setDelayedReply(true);
            m_service->connection().send(message.createErrorReply(refusal->name, refusal->message));
        }
    }

private:
    MVMPRISService* m_service;
};

// The static is set once, so the first call decides for good: without a bus or a QCoreApplication
// at that moment, later calls return null too. Call it after the application object exists. A
// service that registered is not deleted here and keeps its name while the process runs.
MVMPRISService* MVMPRISService::shared()
{
    static MVMPRISService* service = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || QCoreApplication::instance() == nullptr) {
            return static_cast<MVMPRISService*>(nullptr);
        }
        auto* created = new MVMPRISService(bus);
        // Deleting it leaves the bus alone, because the destructor unregisters only when
        // m_registered is set.
        if (!created->isRegistered()) {
            delete created;
            return static_cast<MVMPRISService*>(nullptr);
        }
        return created;
    }();
    return service;
}

MVMPRISService::MVMPRISService(QDBusConnection connection, const QString& preferredName)
    : m_connection(std::move(connection))
{
    // Both belong to this object through Qt's parent link. They exist before the object is
    // registered, so the first caller already finds both interfaces.
    new MVMPRISRootAdaptor(this);
    new MVMPRISPlayerAdaptor(this);
    if (!m_connection.isConnected() || m_connection.interface() == nullptr) {
        return;
    }
    // The starting point for the first comparison. No track URL is known yet, so it holds the
    // metadata for no track, and the first notification that brings a URL reports the difference.
    m_published = mv_currentPublished();
    // The object goes before the name: a controller that sees the name appear may call at once and
    // must find something at the path.
    if (!m_connection.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        return;
    }
    const QString base = preferredName.isEmpty() ? kBaseName : preferredName;
    for (const QString& name : {base, base + QStringLiteral(".instance") + QString::number(::getpid())}) {
        // Without queueing, a taken name is refused at once and the loop goes on to the name with
        // the process id. A queued request would leave the service waiting for a name it doesn't
        // hold.
        const auto reply = m_connection.interface()->registerService(
            name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_busName = name;
            m_registered = true;
            break;
        }
    }
    // With no name the object is taken back as well, so nothing stays exported and no notification
    // is connected.
    if (!m_registered) {
        m_connection.unregisterObject(kObjectPath);
        return;
    }
    // Notifications are told apart by name and not by sender, so the address picks out those of
    // the default centre. It is only compared, not dereferenced.
    const void* nowPlaying = &MVNowPlayingInfoCenter::defaultCenter();
    m_changeConnection = connect(&MVNotificationSignal::named(MVNowPlayingInfoCenterDidChangeNotification),
        &MVNotificationSignal::posted, this, [this, nowPlaying](const MVNotification& note) {
            if (note.object == nowPlaying) {
                mv_nowPlayingDidChange();
            }
        });
    m_seekConnection = connect(&MVNotificationSignal::named(MVNowPlayingInfoCenterDidSeekNotification),
        &MVNotificationSignal::posted, this, [this, nowPlaying](const MVNotification& note) {
            if (note.object != nowPlaying) {
                return;
            }
            // A notification without a position counts as 0 seconds, so peers go to the start.
            // With 2.5 seconds, Seeked carries 2500000.
            const auto found = note.userInfo.find("position");
            const double seconds = found != note.userInfo.end() ? found->second.doubleValue() : 0;
            emit Seeked(microsecondsForSeconds(seconds));
        });
}

MVMPRISService::~MVMPRISService()
{
    disconnect(m_changeConnection);
    disconnect(m_seekConnection);
    // A service that found no free name has nothing to undo here, as the constructor already
    // removed its object.
    if (m_registered) {
        m_connection.unregisterObject(kObjectPath);
        m_connection.interface()->unregisterService(m_busName);
    }
}

// Both functions are called from the bus's property reads and writes, so what they capture must
// outlive this service, or empty functions must be set first.
void MVMPRISService::setVolumeAccessors(std::function<double()> getter, std::function<void(double)> setter)
{
    m_volumeGetter = std::move(getter);
    m_volumeSetter = std::move(setter);
}

qlonglong MVMPRISService::microsecondsForSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        return 0;
    }
    const double micro = seconds * 1e6;
    // As a double the largest qlonglong, 9223372036854775807, rounds up to 9223372036854775808,
    // which no longer fits. The test below therefore needs >= and not >, or llround would get a
    // value it can't represent. An ordinary value such as 1.5 seconds gives 1500000.
    constexpr double largest = static_cast<double>(std::numeric_limits<qlonglong>::max());
    return micro >= largest ? std::numeric_limits<qlonglong>::max() : static_cast<qlonglong>(std::llround(micro));
}

// A playing state with a published rate of 0 reads as "Paused", while a missing rate counts as
// normal play. A state that is neither playing nor paused reads as "Stopped".
QString MVMPRISService::playbackStatus() const
{
    const int state = MVNowPlayingInfoCenter::defaultCenter().playbackState();
    if (state == MVNowPlayingPlaybackStatePlaying) {
        const MVValue* rate = infoValue(MVNowPlayingPlaybackRateKey);
        return rate != nullptr && rate->doubleValue() == 0 ? QStringLiteral("Paused") : QStringLiteral("Playing");
    }
    return state == MVNowPlayingPlaybackStatePaused ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

// The path is built from the generation and not from the URL, which may hold characters a D-Bus
// path forbids. The first track loaded gets a path ending in "track/1". An id a peer kept from an
// earlier track no longer matches, so setPosition ignores it.
QDBusObjectPath MVMPRISService::currentTrackId() const
{
    if (!m_trackURL) {
        return QDBusObjectPath(kNoTrackPath);
    }
    return QDBusObjectPath(kTrackPathPrefix + QString::number(m_trackGeneration));
}

// Here 0 means that the length is unknown: a missing, negative or non-finite duration ends there,
// canSeek is then false, and seek has no end to compare with.
double MVMPRISService::mv_lengthSeconds() const
{
    const MVValue* duration = infoValue(MVNowPlayingPlaybackDurationKey);
    const double seconds = duration != nullptr ? duration->doubleValue() : 0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

QVariantMap MVMPRISService::metadata() const
{
    QVariantMap map;
    // Without a track the map holds the NoTrack id alone, even if the centre still has a title or
    // a duration.
    if (!m_trackURL) {
        map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrackPath)));
        return map;
    }
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(currentTrackId()));
    // Stored as a qlonglong, which D-Bus carries as the signed 64-bit integer MPRIS expects. An
    // unknown length is sent as 0.
    map.insert(QStringLiteral("mpris:length"), microsecondsForSeconds(mv_lengthSeconds()));
    const MVValue* title = infoValue(MVNowPlayingTitleKey);
    map.insert(QStringLiteral("xesam:title"), QString::fromStdString(title != nullptr ? title->stringValue() : ""));
    const MVValue* artist = infoValue(MVNowPlayingArtistKey);
    // MPRIS defines the artist as a list of strings, so even a single name has to go into a list.
    map.insert(QStringLiteral("xesam:artist"),
        QStringList{QString::fromStdString(artist != nullptr ? artist->stringValue() : "")});
    map.insert(QStringLiteral("xesam:url"), QString::fromStdString(*m_trackURL));
    return map;
}

qlonglong MVMPRISService::position() const
{
    if (!m_trackURL) {
        return 0;
    }
    return microsecondsForSeconds(MVNowPlayingInfoCenter::defaultCenter().currentElapsedTime());
}

double MVMPRISService::volume() const
{
    return m_volumeGetter ? m_volumeGetter() : 1.0;
}

void MVMPRISService::setVolume(double volume)
{
    // The finite test has to come before the clamp, which lets NaN through because comparisons
    // with it are false. A volume of 1.4 becomes 1.0 and -0.2 becomes 0.0.
    if (m_volumeSetter && std::isfinite(volume)) {
        m_volumeSetter(std::clamp(volume, 0.0, 1.0));
    }
}

bool MVMPRISService::canSeek() const
{
    return m_trackURL.has_value() && mv_lengthSeconds() > 0;
}

bool MVMPRISService::canPlay() const
{
    return m_trackURL.has_value();
}

// These are the values whose changes are announced. A property added here must also be compared in
// mv_nowPlayingDidChange, or its change would be stored without being sent. Volume and position
// are not part of it.
MVMPRISService::Published MVMPRISService::mv_currentPublished() const
{
    return Published{playbackStatus(), metadata(), canSeek(), canPlay()};
}

void MVMPRISService::mv_nowPlayingDidChange()
{
    const MVValue* url = infoValue(MVNowPlayingMediaURLKey);
    const std::optional<std::string> newURL
        = url != nullptr ? std::optional<std::string>(url->stringValue()) : std::nullopt;
    // This must come before the snapshot, whose metadata contains the track id. The generation
    // rises with each new URL, also when the same one returns after a spell without any: loading
    // A, clearing it and loading A again gives 1, 1, 2.
    if (newURL != m_trackURL) {
        m_trackURL = newURL;
        if (m_trackURL) {
            ++m_trackGeneration;
        }
    }
    const Published now = mv_currentPublished();
    // A change of the elapsed time alone ends here, since the snapshot doesn't hold it.
    if (now == m_published) {
        return;
    }
    QVariantMap changed;
    if (now.playbackStatus != m_published.playbackStatus) {
        changed.insert(QStringLiteral("PlaybackStatus"), now.playbackStatus);
    }
    if (now.metadata != m_published.metadata) {
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    }
    if (now.canSeek != m_published.canSeek) {
        changed.insert(QStringLiteral("CanSeek"), now.canSeek);
    }
    if (now.canPlay != m_published.canPlay) {
        // The adaptor reads CanPlay and CanPause from the same getter, so the two are announced
        // together.
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
        changed.insert(QStringLiteral("CanPause"), now.canPlay);
    }
    m_published = now;
    mv_emitPropertiesChanged(kPlayerInterface, changed);
}

// Built by hand because QtDBus doesn't send PropertiesChanged for an adaptor's properties. The
// last argument lists properties that changed without a value; it is empty because the new values
// are sent along.
void MVMPRISService::mv_emitPropertiesChanged(const QString& interface, const QVariantMap& changed)
{
    if (!m_registered || changed.isEmpty()) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(
        kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << interface << changed << QStringList();
    m_connection.send(signal);
}

bool MVMPRISService::mv_isConnected(Request request) const
{
    return isSignalConnected(QMetaMethod::fromSignal(request));
}

// The bus name is taken before the window can act on a request; a Raise or Quit accepted then
// must still be carried out, so it waits for a receiver.
void MVMPRISService::mv_announceOrKeep(Request request, bool& pending)
{
    if (mv_isConnected(request)) {
        emit(this->*request)();
    } else {
        // A flag and not a count: several requests made before a receiver connects end in one
        // announcement.
        pending = true;
    }
}

void MVMPRISService::mv_announcePending(Request request, bool& pending)
{
    if (!pending) {
        return;
    }
    // Cleared before the call is queued, so a second receiver connecting meanwhile doesn't queue
    // another. If the receiver has gone when the call runs, mv_announceOrKeep sets the flag again.
    pending = false;
    // Not from inside the receiver's own set-up: the window finishes what it is configuring first.
    // The flag is a member: it lives as long as this object, the context of the call.
    QMetaObject::invokeMethod(
        this, [this, request, &pending] { mv_announceOrKeep(request, pending); }, Qt::QueuedConnection);
}

// Qt calls this when something connects to a signal of this object. Only the two signals whose
// requests are kept need action.
void MVMPRISService::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&MVMPRISService::raiseRequested)) {
        mv_announcePending(&MVMPRISService::raiseRequested, m_raisePending);
    } else if (signal == QMetaMethod::fromSignal(&MVMPRISService::quitRequested)) {
        mv_announcePending(&MVMPRISService::quitRequested, m_quitPending);
    }
}

void MVMPRISService::raise()
{
    mv_announceOrKeep(&MVMPRISService::raiseRequested, m_raisePending);
}

void MVMPRISService::quit()
{
    mv_announceOrKeep(&MVMPRISService::quitRequested, m_quitPending);
}

// The order of the tests decides which reason the peer gets: first whether a receiver exists, then
// the form of the URI, then the file system. An "http:" URI gives InvalidArgs, and a well-formed
// path with nothing there gives FileNotFound.
std::optional<MVMPRISService::OpenUriRefusal> MVMPRISService::openUri(const QString& uri)
{
    const bool taken = isSignalConnected(QMetaMethod::fromSignal(&MVMPRISService::fileOpenRequested));
    if (!taken) {
        return OpenUriRefusal{QDBusError::errorString(QDBusError::NotSupported),
            QStringLiteral("No window is open to take files: ") + uri};
    }
    // Tolerant: a file manager may send a path with its spaces unencoded.
    const QUrl url(uri);
    if (!url.isValid() || url.scheme() != QStringLiteral("file")) {
        return OpenUriRefusal{QDBusError::errorString(QDBusError::InvalidArgs),
            QStringLiteral("Only local files (file: URIs) can be opened: ") + uri};
    }
    const QString path = url.toLocalFile();
    // For a URI with a foreign host, toLocalFile gives a path such as "//server/song.flac" and not
    // an empty one, so the host needs its own test.
    if (path.isEmpty() || (!url.host().isEmpty() && url.host() != QStringLiteral("localhost"))) {
        return OpenUriRefusal{
            QDBusError::errorString(QDBusError::InvalidArgs), QStringLiteral("The URI names no local file: ") + uri};
    }
    const QFileInfo file(path);
    if (!file.exists()) {
        return OpenUriRefusal{QStringLiteral("org.freedesktop.DBus.Error.FileNotFound"),
            QStringLiteral("The file does not exist: ") + path};
    }
    // QFileInfo follows links, so a link to a regular file passes and a folder doesn't.
    if (!file.isFile()) {
        return OpenUriRefusal{QDBusError::errorString(QDBusError::InvalidArgs), QStringLiteral("Not a file: ") + path};
    }
    // The receiver gets the URI as the peer wrote it, not the path tested here, so it must parse
    // it as tolerantly.
    emit fileOpenRequested(uri);
    return std::nullopt;
}

QStringList MVMPRISService::supportedUriSchemes() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&MVMPRISService::fileOpenRequested))
        ? QStringList{QStringLiteral("file")}
        : QStringList{};
}

void MVMPRISService::next()
{
    dispatch(MVRemoteCommand::NextTrack);
}

void MVMPRISService::previous()
{
    dispatch(MVRemoteCommand::PreviousTrack);
}

void MVMPRISService::pause()
{
    dispatch(MVRemoteCommand::Pause);
}

void MVMPRISService::playPause()
{
    dispatch(MVRemoteCommand::TogglePlayPause);
}

void MVMPRISService::stop()
{
    // Not kept as Raise and Quit are: with nothing connected, a Stop is lost.
    emit stopRequested();
}

void MVMPRISService::play()
{
    dispatch(MVRemoteCommand::Play);
}

void MVMPRISService::seek(qlonglong offset)
{
    if (!m_trackURL) {
        return;
    }
    // Whole microseconds in double precision: no overflow whatever a peer sends.
    const double length = mv_lengthSeconds();
    const double target
        = MVNowPlayingInfoCenter::defaultCenter().currentElapsedTime() + static_cast<double>(offset) / 1e6;
    if (!std::isfinite(target)) {
        return;
    }
    // At 170 s of a 180 s track, an offset of 15000000 gives 185, which is past the end and
    // becomes Next. An offset of -200000000 gives -30, which is raised to 0 below. With an unknown
    // length there is no end to pass, and the target goes on as it is.
    if (length > 0 && target > length) {
        next();
        return;
    }
    dispatch(MVRemoteCommand::ChangePlaybackPosition, std::max(target, 0.0));
}

void MVMPRISService::setPosition(const QDBusObjectPath& trackId, qlonglong position)
{
    // Only for the track playing now and only inside it.
    if (!m_trackURL || trackId != currentTrackId() || position < 0) {
        return;
    }
    // Compared in the same whole microseconds as the published mpris:length, so a peer that sends
    // back exactly that length is accepted. With an unknown length only position 0 passes.
    const qlonglong length = microsecondsForSeconds(mv_lengthSeconds());
    if (position > length) {
        return;
    }
    dispatch(MVRemoteCommand::ChangePlaybackPosition, static_cast<double>(position) / 1e6);
}

#include "MVMPRISService.moc"
