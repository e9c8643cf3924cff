/*
 * Runs one libmpv client on behalf of the UI. Reports come in through the handlers of
 * observeProperties(), which pass them to setters that store the value and signal only a change;
 * requests go out as coroutines that await the client. open() and stop() switch _idle and
 * _fileOpened, which decide whether track reports are accepted and whether the player counts as
 * playing. Coroutines that use members after an await hold a QPointer to the player, because it
 * may be deleted while they are suspended.
 */
#include "core/player/player_service.h"

#include "core/async/task.h"
#include "core/player/mpv_names.h"
#include "core/player/playback_options.h"

#include <QCoroSignal>
#include <QPointer>

#include <cmath>
#include <stdexcept>

namespace velora {

namespace {

// How long open() waits for a video item that is bound but has not made its
// render context yet (a window that is not shown never renders).
constexpr std::chrono::milliseconds kVideoOutputWait{3000};

qint64 toMicroseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return qint64(std::llround(seconds * 1'000'000.0));
}

// Stores value in field; true when that changed it.
template<typename T>
bool changed(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

QVariantList toVariantList(const PlayerTrackList &tracks)
{
    QVariantList list;
    for (const PlayerTrack &track : tracks)
        list.append(track.toVariant());
    return list;
}

// Requests the view starts and nobody awaits: a failure is worth a log line.
auto logFailure(const char *what)
{
    // The lambda keeps the bare pointer and may run long after this call, so what must be a string
    // literal or live as long.
    return [what](const std::exception &error) { qCWarning(lcPlayer) << what << "failed:" << error.what(); };
}

} // namespace

QCoro::Task<void> disposeAndDelete(QPointer<PlayerService> player)
{
    if (!player)
        co_return;
    try {
        // The await sits inside the try block, so a failure raised after dispose() has suspended
        // is caught here too.
        QCoro::Task<void> disposed = player->dispose();
        co_await std::move(disposed);
    } catch (const std::exception &error) {
        // Deleted all the same: a player that failed to settle is still done with.
        qCWarning(lcPlayer, "Closing the player failed: %s", error.what());
    }
    // Checked again because the player's parent may have deleted it during the await.
    // deleteLater() leaves the deletion to the event loop, so code of the player still on the
    // stack can finish.
    if (player)
        player->deleteLater();
}

QString seekArgument(qint64 positionMicroseconds)
{
    // QString::number() writes a point whatever the locale. 1234567 microseconds become "1.2346",
    // rounded to a tenth of a millisecond.
    return QString::number(double(positionMicroseconds) / 1'000'000.0, 'f', 4);
}

PlayerService *PlayerService::create(AppStorage *storage, QObject *parent)
{
    auto *service = new PlayerService(MpvClient::create(), storage, parent);
    // Started only after the constructor has registered the observers, hooks and signal
    // connections, so they are in place before libmpv has anything to report.
    service->_client->start();
    return service;
}

PlayerService::PlayerService(std::unique_ptr<MpvClient> client, AppStorage *storage, QObject *parent)
    : QObject(parent)
    , _client(std::move(client))
{
    observeProperties();
    addLoadHooks();
    // The options are a child object, so QObject's destructor deletes them after the members,
    // _client included, are gone. dispose() is where they are closed while the client still
    // exists.
    _options = new PlaybackOptions(std::make_unique<MpvOptionsBackend>(this), storage, this);
    connect(_client.get(), &MpvClient::initialisedChanged, this, &PlayerService::initialisedChanged);
    connect(_client.get(), &MpvClient::fileFailed, this, &PlayerService::playbackError);
    connect(_client.get(), &MpvClient::fileLoaded, this, &PlayerService::fileLoaded);
}

PlayerService::~PlayerService() = default;

void PlayerService::observeProperties()
{
    using Value = const MpvValue &;
    _client->observe({
        {mpv::kPause, MpvFormat::Flag, [this](Value value) {
             // No value counts as paused, so the player does not claim to be playing before libmpv
             // has said so.
             _paused = value.none() || value.flag();
             updatePlaying();
         }},
        {mpv::kEofReached, MpvFormat::Flag, [this](Value value) { setCompleted(value.flag()); }},
        {mpv::kTimePos, MpvFormat::Number, [this](Value value) { setPosition(toMicroseconds(value.number())); }},
        {mpv::kDuration, MpvFormat::Number, [this](Value value) { setDuration(toMicroseconds(value.number())); }},
        {mpv::kVolume, MpvFormat::Number, [this](Value value) {
             // Without a value the last known volume stays.
             if (!value.none())
                 setVolumeValue(value.number());
         }},
        {mpv::kPausedForCache, MpvFormat::Flag, [this](Value value) {
             if (!value.none())
                 setBuffering(value.flag());
         }},
        {mpv::kCoreIdle, MpvFormat::Flag, [this](Value value) {
             // Only ever clears the flag. An idle core may simply be paused, so idleness is no
             // proof of buffering; a running core does prove that buffering is over.
             if (!value.none() && !value.flag())
                 setBuffering(false);
         }},
        // While stopped, the track selection and the track lists stay at the reset values.
        {mpv::kAid, MpvFormat::Text, [this](Value value) {
             // Audio and subtitle selections arrive separately but share one setter and signal, so
             // the other half is passed on unchanged.
             if (!_idle && !value.none())
                 setCurrentTracks(value.text(), _currentSubtitle);
         }},
        {mpv::kSid, MpvFormat::Text, [this](Value value) {
             if (!_idle && !value.none())
                 setCurrentTracks(_currentAudio, value.text());
         }},
        {mpv::kTrackList, MpvFormat::Node, [this](Value value) {
             if (_idle)
                 return;
             // A report that cannot be read as tracks leaves the present lists alone.
             if (auto tracks = value.tracks())
                 setTracks(std::move(tracks->audio), std::move(tracks->subtitle));
         }},
        {mpv::kSubText, MpvFormat::Text, [this](Value value) { setSubtitleText(value.text()); }},
        {mpv::kDisplayWidth, MpvFormat::Integer, [this](Value value) { setDisplaySize(value.integer(), _displayHeight); }},
        {mpv::kDisplayHeight, MpvFormat::Integer, [this](Value value) { setDisplaySize(_displayWidth, value.integer()); }},
    });
}

void PlayerService::addLoadHooks()
{
    // The headers belong to the one load they were given for.
    _client->addHook(mpv::kOnLoad, [this] {
        // Nothing needs clearing here, since the unload hook has emptied the option after the
        // previous file.
        if (_loadHeaders.isEmpty())
            return;
        QStringList entries;
        for (const auto &[header, value] : std::as_const(_loadHeaders))
            entries << header + QStringLiteral(": ") + value;
        _client->writeNow(mpv::kHttpHeaderFields, entries);
    });
    // These options outlast a file in libmpv. Without this reset the next file would inherit the
    // headers and the start and end limits of the one before.
    _client->addHook(mpv::kOnUnload, [this] {
        _client->writeNow(mpv::kHttpHeaderFields, QStringList());
        _client->writeNow(mpv::kStart, QStringLiteral("none"));
        _client->writeNow(mpv::kEnd, QStringLiteral("none"));
    });
}

QCoro::Task<void> PlayerService::mpvCommand(QStringList arguments)
{
    return _client->command(std::move(arguments));
}

QCoro::Task<void> PlayerService::setMpvProperty(QString name, QString value)
{
    return _client->write(std::move(name), std::move(value));
}

QCoro::Task<void> PlayerService::setMpvProperty(QString name, double value)
{
    return _client->write(std::move(name), value);
}

QString PlayerService::readMpvProperty(const QString &name) const
{
    return _client->read(name);
}

QCoro::Task<void> PlayerService::waitForVideoOutput()
{
    // Returns at once when no video item is bound or its output already exists. Otherwise the wait
    // ends with the signal or the timeout, and the outcome is not examined: open() goes on either
    // way.
    if (!_videoBound || _videoAttached)
        co_return;
    auto attached = qCoro(this, &PlayerService::videoAttachedChanged, kVideoOutputWait);
    co_await std::move(attached);
}

QCoro::Task<void> PlayerService::open(QUrl address, std::optional<Headers> httpHeaders, bool isLive)
{
    QPointer<PlayerService> self(this);
    // Fully encoded: a decoded '@' or ':' in a login would move the host.
    const QString media = address.toString(QUrl::FullyEncoded);
    QCoro::Task<void> video = waitForVideoOutput();
    co_await std::move(video);
    // self is tested first because _client is a member of the object that may be gone. Throwing,
    // not returning, tells the caller that no load was requested.
    if (!self || !_client->isOpen())
        throw std::runtime_error("The player was closed.");
    // Set before the load command, since the load hook reads it. Omitted headers store an empty
    // list, which drops those of an earlier open().
    _loadHeaders = httpHeaders.value_or(Headers{});
    QCoro::Task<void> prepared = _options->prepare(isLive);
    co_await std::move(prepared);
    if (!self || !_client->isOpen())
        throw std::runtime_error("The player was closed.");
    // Cleared before the load is sent, as track reports that arrive while _idle is set are
    // dropped.
    _idle = false;
    _fileOpened = true;
    updatePlaying();
    QCoro::Task<void> load = mpvCommand({QString::fromLatin1(mpv::kLoadFile), media, QStringLiteral("replace")});
    co_await std::move(load);
    if (!self)
        co_return;
    // libmpv keeps the pause state from one file to the next, so a file opened after a pause would
    // otherwise stand still.
    QCoro::Task<void> play = setMpvProperty(QString::fromLatin1(mpv::kPause), QStringLiteral("no"));
    co_await std::move(play);
}

QCoro::Task<void> PlayerService::configureHttpProxy(std::optional<QUrl> proxy)
{
    // Fully encoded: the readable form would hand libmpv a space or a raw
    // non-ASCII letter in the proxy's user name, password or path.
    const QString text = proxy ? proxy->toString(QUrl::FullyEncoded) : QString();
    // No proxy is represented by an empty text. _appliedHttpProxy starts unset, which differs even
    // from that, so the first call on an open client does write.
    if (_appliedHttpProxy == text || !_client->isOpen())
        co_return;
    _appliedHttpProxy = text;
    // Not awaited: the proxy must be in place before the next load, which
    // libmpv guarantees by handling requests in order; asked for while libmpv
    // is starting, it is written the moment it has started.
    _client->writeUnawaited(mpv::kHttpProxy, text);
}

QCoro::Task<void> PlayerService::stop()
{
    QPointer<PlayerService> self(this);
    // The flags change before the first await: playing turns false at once, and track reports
    // arriving during the commands are ignored.
    _idle = true;
    _fileOpened = false;
    updatePlaying();
    QCoro::Task<void> stopped = mpvCommand({QString::fromLatin1(mpv::kStop)});
    co_await std::move(stopped);
    if (!self)
        co_return;
    QCoro::Task<void> cleared = mpvCommand({QString::fromLatin1(mpv::kPlaylistClear)});
    co_await std::move(cleared);
    if (!self)
        co_return;
    QCoro::Task<void> index = mpvCommand({QString::fromLatin1(mpv::kPlaylistPlayIndex), QStringLiteral("none")});
    co_await std::move(index);
    if (!self)
        co_return;
    // Comes last because position, duration and subtitle reports are not held back by _idle and
    // may have arrived while the commands were pending.
    resetState();
}

QCoro::Task<void> PlayerService::seek(qint64 positionMicroseconds)
{
    QCoro::Task<void> seeking
        = mpvCommand({QString::fromLatin1(mpv::kSeek), seekArgument(positionMicroseconds), QStringLiteral("absolute")});
    co_await std::move(seeking);
}

QCoro::Task<void> PlayerService::setVolume(double volume)
{
    // 150 becomes 100 and -5 becomes 0. NaN would pass through std::clamp unchanged, so non-finite
    // input is replaced by 100 first. The volume property itself changes only when libmpv reports
    // the new value.
    const double clamped = std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 100.0;
    QCoro::Task<void> set = setMpvProperty(QString::fromLatin1(mpv::kVolume), clamped);
    co_await std::move(set);
}

QCoro::Task<void> PlayerService::playOrPause()
{
    QPointer<PlayerService> self(this);
    // At the end, toggling pause would not bring the file back, so it is rewound, its playlist
    // entry selected and the pause lifted, in that order.
    if (_completed) {
        QCoro::Task<void> rewind = seek(0);
        co_await std::move(rewind);
        if (!self)
            co_return;
        QCoro::Task<void> first = mpvCommand({QString::fromLatin1(mpv::kPlaylistPlayIndex), QStringLiteral("0")});
        co_await std::move(first);
        if (!self)
            co_return;
        // libmpv may or may not have paused at the end (keep-open); a restart always plays.
        QCoro::Task<void> play = setMpvProperty(QString::fromLatin1(mpv::kPause), QStringLiteral("no"));
        co_await std::move(play);
        co_return;
    }
    QCoro::Task<void> toggled = mpvCommand({QString::fromLatin1(mpv::kCycle), QString::fromLatin1(mpv::kPause)});
    co_await std::move(toggled);
}

QCoro::Task<void> PlayerService::dispose()
{
    if (_disposed)
        co_return;
    // Set before the first await, so a second call made meanwhile returns immediately; it does not
    // wait for the first to finish.
    _disposed = true;
    QPointer<PlayerService> self(this);
    // The options write through this player's client, so they are closed before it.
    QCoro::Task<void> closed = _options->close();
    co_await std::move(closed);
    if (!self || !_client->isOpen())
        co_return;
    _client->close();
    resetState();
}

void PlayerService::togglePlay()
{
    if (_client->isOpen())
        startTask(playOrPause(), logFailure("play or pause"));
}

void PlayerService::seekTo(double seconds)
{
    // Negative and NaN seconds become 0.
    if (_client->isOpen() && _fileOpened)
        startTask(seek(toMicroseconds(std::max(0.0, seconds))), logFailure("seek"));
}

void PlayerService::seekBy(double seconds)
{
    if (!_client->isOpen() || !_fileOpened)
        return;
    // Works in seconds from the last reported position. At 50 s of 60 s, +30 gives 60 and -80
    // gives 0; a duration of 0 means unknown and sets no upper limit.
    double target = double(_position) / 1'000'000.0 + seconds;
    if (_duration > 0)
        target = std::min(target, double(_duration) / 1'000'000.0);
    seekTo(std::max(0.0, target));
}

void PlayerService::changeVolume(double volume)
{
    if (_client->isOpen())
        startTask(setVolume(volume), logFailure("volume"));
}

void PlayerService::bindVideoOutput()
{
    _videoBound = true;
}

void PlayerService::unbindVideoOutput()
{
    // This only stops open() from waiting for an output; _videoAttached keeps its value.
    _videoBound = false;
}

void PlayerService::videoOutputAttached()
{
    // Takes effect once. Before libmpv has started there is no instance and the call does nothing,
    // so it has to be made again after that.
    if (_videoAttached || !_client->instance())
        return;
    // The render context exists: from now on files open with video.
    _client->writeNow(mpv::kVo, QStringLiteral("libmpv"));
    // Video track selection follows the output driver, which it needs. The flag is then set before
    // the signal, so whoever the signal wakes already sees it.
    _client->writeNow(mpv::kVid, QStringLiteral("auto"));
    _videoAttached = true;
    emit videoAttachedChanged();
}

double PlayerService::videoAspect() const
{
    // hasVideo() requires both sides to be positive, which also rules out a division by zero; 1920
    // by 1080 gives about 1.78.
    return hasVideo() ? double(_displayWidth) / double(_displayHeight) : 0.0;
}

QVariantList PlayerService::audioTracksVariant() const
{
    return toVariantList(_audioTracks);
}

QVariantList PlayerService::subtitleTracksVariant() const
{
    return toVariantList(_subtitleTracks);
}

void PlayerService::updatePlaying()
{
    // Buffering plays no part: a stalled stream that is not paused still counts as playing.
    setPlaying(_fileOpened && !_paused);
}

void PlayerService::setPlaying(bool value)
{
    if (changed(_playing, value))
        emit playingChanged();
}

void PlayerService::setCompleted(bool value)
{
    if (changed(_completed, value))
        emit completedChanged();
}

void PlayerService::setPosition(qint64 value)
{
    if (changed(_position, value))
        emit positionChanged();
}

void PlayerService::setDuration(qint64 value)
{
    if (changed(_duration, value))
        emit durationChanged();
}

void PlayerService::setVolumeValue(double value)
{
    if (changed(_volume, value))
        emit volumeChanged();
}

void PlayerService::setBuffering(bool value)
{
    if (changed(_buffering, value))
        emit bufferingChanged();
}

void PlayerService::setCurrentTracks(const QString &audio, const QString &subtitle)
{
    // Both fields are compared before either is stored, so a change of both emits one signal,
    // after the two are consistent.
    if (audio == _currentAudio && subtitle == _currentSubtitle)
        return;
    _currentAudio = audio;
    _currentSubtitle = subtitle;
    emit currentTrackChanged();
}

void PlayerService::setTracks(PlayerTrackList audio, PlayerTrackList subtitle)
{
    if (audio == _audioTracks && subtitle == _subtitleTracks)
        return;
    _audioTracks = std::move(audio);
    _subtitleTracks = std::move(subtitle);
    emit tracksChanged();
}

void PlayerService::setSubtitleText(const QString &value)
{
    if (changed(_subtitleText, value))
        emit subtitleTextChanged();
}

void PlayerService::setDisplaySize(qint64 width, qint64 height)
{
    // Width and height arrive as separate reports, so a change of both can signal twice. Going
    // from 1920x1080 to 1280x720, width first, passes through 1280/1080, about 1.19, before
    // returning to 1.78.
    const double before = videoAspect();
    const bool hadVideo = hasVideo();
    _displayWidth = width;
    _displayHeight = height;
    if (before != videoAspect() || hadVideo != hasVideo())
        emit videoAspectChanged();
}

// Brings the reported state back to its starting values and signals what differs. Volume and
// display size are left alone. Playing is set directly because dispose() does not clear
// _fileOpened, from which updatePlaying() would work it out.
void PlayerService::resetState()
{
    setPlaying(false);
    setCompleted(false);
    setPosition(0);
    setDuration(0);
    setBuffering(false);
    setCurrentTracks(QStringLiteral("auto"), QStringLiteral("auto"));
    setTracks({PlayerTrack::automatic(), PlayerTrack::off()}, {PlayerTrack::automatic(), PlayerTrack::off()});
    setSubtitleText(QString());
}

} // namespace velora
