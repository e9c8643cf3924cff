#pragma once

#include "core/player/mpv_client.h"
#include "core/player/playback_options.h"
#include "core/player/player_track.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace velora {

class AppStorage;

// The player every screen plays through: the state libmpv reports, the video
// output bound to it and the playback options, over one MpvClient. Every call
// is made from the UI thread and none of them waits on the player: requests go
// out through the client and their replies come back through its event drain.
class PlayerService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A player is made by the screen that owns it")
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    // Microseconds, as the player reports them.
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(QString currentAudioTrack READ currentAudioTrack NOTIFY currentTrackChanged)
    Q_PROPERTY(QString currentSubtitleTrack READ currentSubtitleTrack NOTIFY currentTrackChanged)
    Q_PROPERTY(QVariantList audioTracks READ audioTracksVariant NOTIFY tracksChanged)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracksVariant NOTIFY tracksChanged)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY subtitleTextChanged)
    // Width over height of the picture as shown (after an aspect override); 0 without video.
    Q_PROPERTY(double videoAspect READ videoAspect NOTIFY videoAspectChanged)
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY videoAspectChanged)
    Q_PROPERTY(velora::PlaybackOptions *options READ options CONSTANT)
    Q_PROPERTY(bool videoAttached READ videoAttached NOTIFY videoAttachedChanged)
    Q_PROPERTY(bool initialised READ initialised NOTIFY initialisedChanged)

public:
    using Headers = QList<std::pair<QString, QString>>;

    ~PlayerService() override;

    // Creates the player, its video output and its playback options (which
    // load the remembered preferences at once). libmpv finishes starting on a
    // worker thread; every operation waits for that. Raises std::runtime_error
    // when libmpv cannot be created or rejects an option.
    static PlayerService *create(AppStorage *storage, QObject *parent = nullptr);

    QCoro::Task<void> open(QUrl address, std::optional<Headers> httpHeaders = std::nullopt, bool isLive = false);
    QCoro::Task<void> configureHttpProxy(std::optional<QUrl> proxy);
    QCoro::Task<void> stop();
    QCoro::Task<void> seek(qint64 positionMicroseconds);
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> playOrPause();
    QCoro::Task<void> dispose();

    // For views: the same operations without awaiting; failures are logged.
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seekTo(double seconds);
    Q_INVOKABLE void seekBy(double seconds);
    Q_INVOKABLE void changeVolume(double volume);

    bool playing() const { return _playing; }
    bool completed() const { return _completed; }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    double volume() const { return _volume; }
    bool buffering() const { return _buffering; }
    QString currentAudioTrack() const { return _currentAudio; }
    QString currentSubtitleTrack() const { return _currentSubtitle; }
    const PlayerTrackList &audioTracks() const { return _audioTracks; }
    const PlayerTrackList &subtitleTracks() const { return _subtitleTracks; }
    QVariantList audioTracksVariant() const;
    QVariantList subtitleTracksVariant() const;
    QString subtitleText() const { return _subtitleText; }
    double videoAspect() const;
    bool hasVideo() const { return _displayWidth > 0 && _displayHeight > 0; }
    PlaybackOptions *options() const { return _options; }
    bool videoAttached() const { return _videoAttached; }
    bool initialised() const { return _client->initialised(); }
    bool disposed() const { return _disposed; }
    std::optional<QString> appliedHttpProxy() const { return _appliedHttpProxy; }

    // The video output. The video item binds itself (so that open() waits for
    // it), then calls videoOutputAttached() once its render context exists.
    // None until libmpv has finished starting (and after dispose).
    MpvInstancePtr instance() const { return _client->instance(); }
    void bindVideoOutput();
    Q_INVOKABLE void videoOutputAttached();
    void unbindVideoOutput();

    // Property writes for the options backend; each waits for libmpv's reply.
    QCoro::Task<void> setMpvProperty(QString name, QString value);
    QCoro::Task<void> setMpvProperty(QString name, double value);
    QCoro::Task<void> mpvCommand(QStringList arguments);
    // Reads a property now (for tests and diagnostics); empty when unavailable.
    QString readMpvProperty(const QString &name) const;

signals:
    void playingChanged();
    void completedChanged();
    void positionChanged();
    void durationChanged();
    void volumeChanged();
    void bufferingChanged();
    void currentTrackChanged();
    void tracksChanged();
    void subtitleTextChanged();
    void videoAspectChanged();
    void videoAttachedChanged();
    void initialisedChanged();
    // libmpv reported an error while playing (an unreachable or broken stream).
    void playbackError(const QString &message);
    // A file given to open() has loaded; position and duration reported before
    // it may still be those of the file it replaced.
    void fileLoaded();

private:
    PlayerService(std::unique_ptr<MpvClient> client, AppStorage *storage, QObject *parent);

    // The table of observed properties with what each value changes, and the load hooks.
    void observeProperties();
    void addLoadHooks();
    QCoro::Task<void> waitForVideoOutput();

    void setPlaying(bool value);
    void setCompleted(bool value);
    void setPosition(qint64 value);
    void setDuration(qint64 value);
    void setVolumeValue(double value);
    void setBuffering(bool value);
    void setCurrentTracks(const QString &audio, const QString &subtitle);
    void setTracks(PlayerTrackList audio, PlayerTrackList subtitle);
    void setSubtitleText(const QString &value);
    void setDisplaySize(qint64 width, qint64 height);
    void resetState();
    void updatePlaying();

    PlaybackOptions *_options = nullptr;
    std::optional<QString> _appliedHttpProxy;

    // Headers of the file being opened, applied by the "on_load" hook.
    Headers _loadHeaders;
    bool _videoBound = false;
    bool _videoAttached = false;
    bool _disposed = false;

    // What the player reports; changed only through the setters above.
    bool _fileOpened = false;
    bool _idle = true;
    bool _paused = true;
    bool _playing = false;
    bool _completed = false;
    qint64 _position = 0;
    qint64 _duration = 0;
    double _volume = 100.0;
    bool _buffering = false;
    QString _currentAudio = QStringLiteral("auto");
    QString _currentSubtitle = QStringLiteral("auto");
    PlayerTrackList _audioTracks{PlayerTrack::automatic(), PlayerTrack::off()};
    PlayerTrackList _subtitleTracks{PlayerTrack::automatic(), PlayerTrack::off()};
    QString _subtitleText;
    qint64 _displayWidth = 0;
    qint64 _displayHeight = 0;

    // Declared last so that it goes first: its handlers reach into the state above.
    std::unique_ptr<MpvClient> _client;
};

// Releases a screen's player: disposes it, then deletes it once that has settled.
// Screens call it as they go and do not wait for it.
QCoro::Task<void> disposeAndDelete(QPointer<PlayerService> player);

// The seek position as libmpv receives it: seconds with exactly four decimals.
QString seekArgument(qint64 positionMicroseconds);

} // namespace velora
