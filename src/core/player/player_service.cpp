#include "core/player/player_service.h"

#include "core/player/mpv_names.h"
#include "core/player/playback_options.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QStandardPaths>
#include <QCoroSignal>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThreadPool>

#include <mpv/client.h>

#include <clocale>
#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcPlayer, "velora.player")

namespace velora {

namespace {

// Reply ids of the observed properties; requests count up from kFirstRequestId.
enum ObservedProperty : quint64 {
    ObservePause = 1,
    ObserveEof,
    ObserveTimePos,
    ObserveDuration,
    ObserveVolume,
    ObservePausedForCache,
    ObserveCoreIdle,
    ObserveAid,
    ObserveSid,
    ObserveTrackList,
    ObserveSubText,
    ObserveDisplayWidth,
    ObserveDisplayHeight,
};
constexpr quint64 kHookOnLoad = 100;
constexpr quint64 kHookOnUnload = 101;
constexpr quint64 kFirstRequestId = 1000;

// How long open() waits for a video item that is bound but has not made its
// render context yet (a window that is not shown never renders).
constexpr std::chrono::milliseconds kVideoOutputWait{3000};

const std::pair<const char *, const char *> kCreationOptions[] = {
    {"vid", "no"},
    {"vo", "null"},
    {"hwdec", "auto"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"audio-display", "no"},
    {"network-timeout", "5"},
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"dither", "no"},
    {"cache", "yes"},
    {"cache-on-disk", "yes"},
    {"hr-seek", "yes"},
    {"hr-seek-framedrop", "no"},
    {"correct-downscaling", "no"},
    {"linear-downscaling", "no"},
    {"sigmoid-upscaling", "no"},
    {"hdr-compute-peak", "no"},
    {"subs-fallback", "yes"},
    {"subs-with-matching-audio", "yes"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"demuxer-max-bytes", "67108864"},
    {"demuxer-max-back-bytes", "67108864"},
    {"demuxer-lavf-o",
     "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
     "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]"},
    {"sub-ass", "yes"},
    {"sub-visibility", "yes"},
    {"secondary-sub-visibility", "yes"},
    {"title", "Velora Player"},
    // The video item gives the picture its shape (fit, fill or stretch), so
    // libmpv fills whatever target it is given.
    {"keepaspect", "no"},
};

qint64 toMicroseconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return qint64(std::llround(seconds * 1'000'000.0));
}

QString nodeText(const mpv_node *node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

const mpv_node *mapEntry(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

std::optional<QString> optionalText(const mpv_node *node)
{
    const QString text = nodeText(node);
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// A node array of texts for "http-header-fields"; the string form would split at commas.
class HeaderNode
{
public:
    explicit HeaderNode(const QStringList &entries)
    {
        for (const QString &entry : entries)
            _texts.push_back(entry.toUtf8());
        _nodes.resize(_texts.size());
        for (size_t i = 0; i < _texts.size(); ++i) {
            _nodes[i].format = MPV_FORMAT_STRING;
            _nodes[i].u.string = _texts[i].data();
        }
        _list.num = int(_nodes.size());
        _list.values = _nodes.empty() ? nullptr : _nodes.data();
        _list.keys = nullptr;
        _root.format = MPV_FORMAT_NODE_ARRAY;
        _root.u.list = &_list;
    }
    mpv_node *node() { return &_root; }

private:
    std::vector<QByteArray> _texts;
    std::vector<mpv_node> _nodes;
    mpv_node_list _list{};
    mpv_node _root{};
};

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

template<typename Task>
void runDetached(Task task, const char *what)
{
    [](Task t, const char *label) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &error) {
            qCWarning(lcPlayer) << label << "failed:" << error.what();
        }
    }(std::move(task), what);
}

} // namespace

MpvInstance::~MpvInstance()
{
    mpv_handle *handle = _handle;
    if (!handle)
        return;
    // Shutting the core down joins its threads; keep that off the UI thread.
    QThreadPool::globalInstance()->start([handle] { mpv_terminate_destroy(handle); });
}

QString seekArgument(qint64 positionMicroseconds)
{
    return QString::number(double(positionMicroseconds) / 1'000'000.0, 'f', 4);
}

QString redactPlayerLog(QString line)
{
    static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://\S+)"));
    line.replace(address, QStringLiteral("<address>"));
    return line.trimmed();
}

PlayerService *PlayerService::create(AppStorage *storage, QObject *parent)
{
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        throw std::runtime_error("The player library could not be started.");
    auto instance = std::make_shared<MpvInstance>(handle);
    for (const auto &[name, value] : kCreationOptions) {
        const int error = mpv_set_option_string(handle, name, value);
        // Options newer than the installed libmpv (0.35 lacks "subs-fallback") are skipped.
        if (error == MPV_ERROR_OPTION_NOT_FOUND) {
            qCDebug(lcPlayer) << "libmpv has no option" << name;
            continue;
        }
        if (error < 0)
            throw std::runtime_error(std::string("The player rejected the option ") + name + ": " + mpv_error_string(error));
    }
    // The disk cache needs a folder of its own.
    const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/player");
    mpv_set_option_string(handle, "cache-dir", QDir::toNativeSeparators(cacheDir).toUtf8().constData());
    mpv_request_log_messages(handle, "error");
    auto *service = new PlayerService(instance, storage, parent);
    // libmpv's start-up takes longer than a frame: finish it on a worker thread.
    // The lambda keeps the instance alive until mpv_initialize has returned.
    QFuture<int> started = QtConcurrent::run([instance, cacheDir] {
        QDir().mkpath(cacheDir);
        return mpv_initialize(instance->handle());
    });
    started.then(service, [service](int error) { service->finishInitialising(error); });
    return service;
}

void PlayerService::finishInitialising(int error)
{
    if (error < 0) {
        _initialisationError = QStringLiteral("The player could not be initialised: ") + QString::fromUtf8(mpv_error_string(error));
        qCWarning(lcPlayer) << *_initialisationError;
    } else if (_instance && _pendingHttpProxy) {
        const QByteArray value = _pendingHttpProxy->toUtf8();
        const char *data = value.constData();
        mpv_set_property_async(_instance->handle(), 0, mpv::kHttpProxy, MPV_FORMAT_STRING, &data);
    }
    _pendingHttpProxy.reset();
    _initialised = error >= 0;
    emit initialisedChanged();
}

QCoro::Task<void> PlayerService::waitUntilInitialised()
{
    if (!_initialised && !_initialisationError) {
        QPointer<PlayerService> self(this);
        auto signalled = qCoro(this, &PlayerService::initialisedChanged);
        co_await std::move(signalled);
        if (!self)
            throw std::runtime_error("The player was closed.");
    }
    if (_initialisationError)
        throw std::runtime_error(_initialisationError->toStdString());
}

PlayerService::PlayerService(MpvInstancePtr instance, AppStorage *storage, QObject *parent)
    : QObject(parent)
    , _instance(std::move(instance))
    , _lastRequestId(kFirstRequestId)
{
    mpv_handle *h = _instance->handle();
    mpv_observe_property(h, ObservePause, mpv::kPause, MPV_FORMAT_FLAG);
    mpv_observe_property(h, ObserveEof, mpv::kEofReached, MPV_FORMAT_FLAG);
    mpv_observe_property(h, ObserveTimePos, mpv::kTimePos, MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, ObserveDuration, mpv::kDuration, MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, ObserveVolume, mpv::kVolume, MPV_FORMAT_DOUBLE);
    mpv_observe_property(h, ObservePausedForCache, mpv::kPausedForCache, MPV_FORMAT_FLAG);
    mpv_observe_property(h, ObserveCoreIdle, mpv::kCoreIdle, MPV_FORMAT_FLAG);
    mpv_observe_property(h, ObserveAid, mpv::kAid, MPV_FORMAT_STRING);
    mpv_observe_property(h, ObserveSid, mpv::kSid, MPV_FORMAT_STRING);
    mpv_observe_property(h, ObserveTrackList, mpv::kTrackList, MPV_FORMAT_NODE);
    mpv_observe_property(h, ObserveSubText, mpv::kSubText, MPV_FORMAT_STRING);
    mpv_observe_property(h, ObserveDisplayWidth, mpv::kDisplayWidth, MPV_FORMAT_INT64);
    mpv_observe_property(h, ObserveDisplayHeight, mpv::kDisplayHeight, MPV_FORMAT_INT64);
    mpv_hook_add(h, kHookOnLoad, mpv::kOnLoad, 0);
    mpv_hook_add(h, kHookOnUnload, mpv::kOnUnload, 0);
    _options = new PlaybackOptions(std::make_unique<MpvOptionsBackend>(this), storage, this);
    mpv_set_wakeup_callback(h, &PlayerService::wakeup, this);
}

PlayerService::~PlayerService()
{
    if (_instance)
        mpv_set_wakeup_callback(_instance->handle(), nullptr, nullptr);
    for (const auto &promise : std::as_const(_pending)) {
        promise->addResult(MPV_ERROR_GENERIC);
        promise->finish();
    }
    _pending.clear();
}

void PlayerService::wakeup(void *context)
{
    // Called on a libmpv thread: queue one drain on the UI thread.
    auto *self = static_cast<PlayerService *>(context);
    if (!self->_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &PlayerService::drainEvents, Qt::QueuedConnection);
}

void PlayerService::drainEvents()
{
    _drainQueued = false;
    if (!_instance)
        return;
    // A bounded batch keeps the UI thread responsive under an event storm.
    for (int i = 0; i < 1000; ++i) {
        const mpv_event *event = mpv_wait_event(_instance->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
        if (!_instance)
            return;
    }
    wakeup(this);
}

void PlayerService::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        handlePropertyChange(property->name, property->format, property->data);
        break;
    }
    case MPV_EVENT_HOOK: {
        const auto *hook = static_cast<const mpv_event_hook *>(event.data);
        handleHook(hook->name, hook->id);
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        settleRequest(event.reply_userdata, event.error);
        break;
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *message = static_cast<const mpv_event_log_message *>(event.data);
        qCWarning(lcPlayer).noquote() << message->prefix << redactPlayerLog(QString::fromUtf8(message->text));
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            emit playbackError(QString::fromUtf8(mpv_error_string(end->error)));
        break;
    }
    default:
        break;
    }
}

void PlayerService::handlePropertyChange(const char *name, int format, void *data)
{
    const bool none = format == MPV_FORMAT_NONE || !data;
    const auto flag = [&] { return !none && format == MPV_FORMAT_FLAG && *static_cast<int *>(data) != 0; };
    const auto number = [&] { return !none && format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(data) : 0.0; };
    const auto integer = [&] { return !none && format == MPV_FORMAT_INT64 ? *static_cast<qint64 *>(data) : qint64(0); };
    const auto text = [&] {
        return !none && format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char **>(data)) : QString();
    };

    if (qstrcmp(name, mpv::kPause) == 0) {
        _paused = none || flag();
        updatePlaying();
    } else if (qstrcmp(name, mpv::kEofReached) == 0) {
        setCompleted(flag());
    } else if (qstrcmp(name, mpv::kTimePos) == 0) {
        setPosition(toMicroseconds(number()));
    } else if (qstrcmp(name, mpv::kDuration) == 0) {
        setDuration(toMicroseconds(number()));
    } else if (qstrcmp(name, mpv::kVolume) == 0) {
        if (!none)
            setVolumeValue(number());
    } else if (qstrcmp(name, mpv::kPausedForCache) == 0) {
        if (!none)
            setBuffering(flag());
    } else if (qstrcmp(name, mpv::kCoreIdle) == 0) {
        if (!none && !flag())
            setBuffering(false);
    } else if (qstrcmp(name, mpv::kAid) == 0 || qstrcmp(name, mpv::kSid) == 0) {
        // While stopped the selection stays at the reset values.
        if (_idle || none)
            return;
        const QString value = text();
        if (qstrcmp(name, mpv::kAid) == 0)
            setCurrentTracks(value, _currentSubtitle);
        else
            setCurrentTracks(_currentAudio, value);
    } else if (qstrcmp(name, mpv::kTrackList) == 0) {
        if (_idle || none || format != MPV_FORMAT_NODE)
            return;
        readTrackList(*static_cast<mpv_node *>(data));
    } else if (qstrcmp(name, mpv::kSubText) == 0) {
        setSubtitleText(text());
    } else if (qstrcmp(name, mpv::kDisplayWidth) == 0 || qstrcmp(name, mpv::kDisplayHeight) == 0) {
        const double before = videoAspect();
        const bool hadVideo = hasVideo();
        (qstrcmp(name, mpv::kDisplayWidth) == 0 ? _displayWidth : _displayHeight) = integer();
        if (before != videoAspect() || hadVideo != hasVideo())
            emit videoAspectChanged();
    }
}

void PlayerService::readTrackList(const mpv_node &node)
{
    PlayerTrackList audio{PlayerTrack::automatic(), PlayerTrack::off()};
    PlayerTrackList subtitle{PlayerTrack::automatic(), PlayerTrack::off()};
    if (node.format == MPV_FORMAT_NODE_ARRAY && node.u.list) {
        for (int i = 0; i < node.u.list->num; ++i) {
            const mpv_node &entry = node.u.list->values[i];
            const QString type = nodeText(mapEntry(entry, "type"));
            const mpv_node *id = mapEntry(entry, "id");
            if (!id || id->format != MPV_FORMAT_INT64)
                continue;
            PlayerTrack track{QString::number(id->u.int64), optionalText(mapEntry(entry, "title")),
                              optionalText(mapEntry(entry, "lang"))};
            if (type == QLatin1String("audio"))
                audio.append(track);
            else if (type == QLatin1String("sub"))
                subtitle.append(track);
        }
    }
    setTracks(std::move(audio), std::move(subtitle));
}

void PlayerService::handleHook(const char *name, quint64 hookId)
{
    mpv_handle *h = _instance->handle();
    if (qstrcmp(name, mpv::kOnLoad) == 0) {
        if (!_loadHeaders.isEmpty()) {
            QStringList entries;
            for (const auto &[header, value] : std::as_const(_loadHeaders))
                entries << header + QStringLiteral(": ") + value;
            HeaderNode fields(entries);
            mpv_set_property(h, mpv::kHttpHeaderFields, MPV_FORMAT_NODE, fields.node());
        }
    } else if (qstrcmp(name, mpv::kOnUnload) == 0) {
        HeaderNode empty({});
        mpv_set_property(h, mpv::kHttpHeaderFields, MPV_FORMAT_NODE, empty.node());
        mpv_set_property_string(h, mpv::kStart, "none");
        mpv_set_property_string(h, mpv::kEnd, "none");
    }
    mpv_hook_continue(h, hookId);
}

void PlayerService::settleRequest(quint64 id, int error)
{
    const auto promise = _pending.take(id);
    if (!promise)
        return;
    promise->addResult(error);
    promise->finish();
}

QCoro::Task<void> PlayerService::awaitRequest(quint64 id, int submitError)
{
    if (submitError < 0)
        throw std::runtime_error(mpv_error_string(submitError));
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    _pending.insert(id, std::move(promise));
    const int error = co_await future;
    if (error < 0)
        throw std::runtime_error(mpv_error_string(error));
}

QCoro::Task<void> PlayerService::request(std::function<int(mpv_handle *, quint64)> submit)
{
    QPointer<PlayerService> self(this);
    QCoro::Task<void> ready = waitUntilInitialised();
    co_await std::move(ready);
    if (!self || !_instance)
        throw std::runtime_error("The player was closed.");
    const quint64 id = nextRequestId();
    QCoro::Task<void> reply = awaitRequest(id, submit(_instance->handle(), id));
    co_await std::move(reply);
}

QCoro::Task<void> PlayerService::mpvCommand(QStringList arguments)
{
    QCoro::Task<void> sent = request([arguments](mpv_handle *h, quint64 id) {
        std::vector<QByteArray> utf8;
        for (const QString &argument : arguments)
            utf8.push_back(argument.toUtf8());
        std::vector<const char *> argv;
        for (const QByteArray &argument : utf8)
            argv.push_back(argument.constData());
        argv.push_back(nullptr);
        return mpv_command_async(h, id, argv.data());
    });
    co_await std::move(sent);
}

QCoro::Task<void> PlayerService::setMpvProperty(QString name, QString value)
{
    QCoro::Task<void> sent = request([name, value](mpv_handle *h, quint64 id) {
        const QByteArray text = value.toUtf8();
        const char *data = text.constData();
        return mpv_set_property_async(h, id, name.toUtf8().constData(), MPV_FORMAT_STRING, &data);
    });
    co_await std::move(sent);
}

QCoro::Task<void> PlayerService::setMpvProperty(QString name, double value)
{
    QCoro::Task<void> sent = request([name, value](mpv_handle *h, quint64 id) mutable {
        return mpv_set_property_async(h, id, name.toUtf8().constData(), MPV_FORMAT_DOUBLE, &value);
    });
    co_await std::move(sent);
}

QString PlayerService::readMpvProperty(const QString &name) const
{
    if (!_instance)
        return {};
    char *value = mpv_get_property_string(_instance->handle(), name.toUtf8().constData());
    if (!value)
        return {};
    const QString text = QString::fromUtf8(value);
    mpv_free(value);
    return text;
}

QCoro::Task<void> PlayerService::waitForVideoOutput()
{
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
    if (!self || !_instance)
        throw std::runtime_error("The player was closed.");
    _loadHeaders = httpHeaders.value_or(Headers{});
    QCoro::Task<void> prepared = _options->prepare(isLive);
    co_await std::move(prepared);
    if (!self || !_instance)
        throw std::runtime_error("The player was closed.");
    _idle = false;
    _fileOpened = true;
    updatePlaying();
    QCoro::Task<void> load = mpvCommand({QString::fromLatin1(mpv::kLoadFile), media, QStringLiteral("replace")});
    co_await std::move(load);
    if (!self)
        co_return;
    QCoro::Task<void> play = setMpvProperty(QString::fromLatin1(mpv::kPause), QStringLiteral("no"));
    co_await std::move(play);
}

QCoro::Task<void> PlayerService::configureHttpProxy(std::optional<QUrl> proxy)
{
    // Fully encoded: the readable form would hand libmpv a space or a raw
    // non-ASCII letter in the proxy's user name, password or path.
    const QString text = proxy ? proxy->toString(QUrl::FullyEncoded) : QString();
    if (_appliedHttpProxy == text || !_instance)
        co_return;
    _appliedHttpProxy = text;
    if (!_initialised) {
        // Written the moment libmpv has started, before any waiting request.
        _pendingHttpProxy = text;
        co_return;
    }
    const QByteArray value = text.toUtf8();
    const char *data = value.constData();
    // Not awaited: the proxy must be in place before the next load, which
    // libmpv guarantees by handling requests in order.
    mpv_set_property_async(_instance->handle(), 0, mpv::kHttpProxy, MPV_FORMAT_STRING, &data);
}

QCoro::Task<void> PlayerService::stop()
{
    QPointer<PlayerService> self(this);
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
    const double clamped = std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 100.0;
    QCoro::Task<void> set = setMpvProperty(QString::fromLatin1(mpv::kVolume), clamped);
    co_await std::move(set);
}

QCoro::Task<void> PlayerService::playOrPause()
{
    QPointer<PlayerService> self(this);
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
    _disposed = true;
    QPointer<PlayerService> self(this);
    QCoro::Task<void> closed = _options->close();
    co_await std::move(closed);
    if (!self || !_instance)
        co_return;
    mpv_handle *h = _instance->handle();
    // Silence first: a video item may keep the instance a moment longer.
    const char *stopCommand[] = {mpv::kStop, nullptr};
    mpv_command_async(h, 0, stopCommand);
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    for (const auto &promise : std::as_const(_pending)) {
        promise->addResult(MPV_ERROR_GENERIC);
        promise->finish();
    }
    _pending.clear();
    _instance.reset();
    resetState();
}

void PlayerService::togglePlay()
{
    if (_instance)
        runDetached(playOrPause(), "play or pause");
}

void PlayerService::seekTo(double seconds)
{
    if (_instance && _fileOpened)
        runDetached(seek(toMicroseconds(std::max(0.0, seconds))), "seek");
}

void PlayerService::seekBy(double seconds)
{
    if (!_instance || !_fileOpened)
        return;
    double target = double(_position) / 1'000'000.0 + seconds;
    if (_duration > 0)
        target = std::min(target, double(_duration) / 1'000'000.0);
    seekTo(std::max(0.0, target));
}

void PlayerService::changeVolume(double volume)
{
    if (_instance)
        runDetached(setVolume(volume), "volume");
}

void PlayerService::bindVideoOutput()
{
    _videoBound = true;
}

void PlayerService::unbindVideoOutput()
{
    _videoBound = false;
}

void PlayerService::videoOutputAttached()
{
    if (_videoAttached || !_instance || !_initialised)
        return;
    // The render context exists: from now on files open with video.
    mpv_handle *h = _instance->handle();
    mpv_set_property_string(h, mpv::kVo, "libmpv");
    mpv_set_property_string(h, mpv::kVid, "auto");
    _videoAttached = true;
    emit videoAttachedChanged();
}

double PlayerService::videoAspect() const
{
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
