/*
 * Turns libmpv's C interface into coroutines and callbacks on the UI thread. Options are set
 * before the core starts; a worker thread then initialises it, and requests made meanwhile wait on
 * the start gate. A libmpv wakeup queues a drain, which hands events to a property handler, a hook
 * or the promise stored under the reply id. Setup runs in the order create(), observe() and
 * addHook(), then start(). Closing fails pending requests and drops this reference to the shared
 * instance, so the instance is tested again after a handler or a wait.
 */
#include "core/player/mpv_client.h"

#include "core/player/mpv_names.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcPlayer, "velora.player")

namespace velora {

namespace {

// Reply ids: observed properties count up from 1 (their place in the table
// plus one), hooks from kFirstHookId, requests from kFirstRequestId.
constexpr quint64 kFirstHookId = 100;
// Id 0 lies outside these ranges and marks asynchronous calls whose reply is ignored.
constexpr quint64 kFirstRequestId = 1000;

// Set in this order before mpv_initialize. The two demuxer limits are 64 MiB each (64 x 1024 x
// 1024 = 67108864), one for data ahead of playback and one for data kept behind it.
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

mpv_format toMpvFormat(MpvFormat format)
{
    switch (format) {
    case MpvFormat::Flag:
        return MPV_FORMAT_FLAG;
    case MpvFormat::Number:
        return MPV_FORMAT_DOUBLE;
    case MpvFormat::Integer:
        return MPV_FORMAT_INT64;
    case MpvFormat::Text:
        return MPV_FORMAT_STRING;
    case MpvFormat::Node:
        return MPV_FORMAT_NODE;
    }
    return MPV_FORMAT_NONE;
}

QString nodeText(const mpv_node *node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

// The result points into the map itself and lives no longer than the event that carries it. Null
// means a missing key or a node that is not a map.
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

// A node array of texts.
class TextListNode
{
public:
    // The nodes point into _texts, and _root points at _list inside this object, so it must stay
    // in place, uncopied, while libmpv reads it.
    explicit TextListNode(const QStringList &entries)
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

// For MPV_FORMAT_STRING libmpv expects a pointer to a char pointer, hence &data. It copies the
// value before returning, so the local buffer may go.
int writeTextAsync(mpv_handle *handle, quint64 id, const char *name, const QString &value)
{
    const QByteArray text = value.toUtf8();
    const char *data = text.constData();
    return mpv_set_property_async(handle, id, name, MPV_FORMAT_STRING, &data);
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

// An address is matched from its scheme to the next white space, so path, query and attached
// punctuation go too. Trimming drops the message's line break.
QString redactPlayerLog(QString line)
{
    static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://\S+)"));
    line.replace(address, QStringLiteral("<address>"));
    return line.trimmed();
}

// ---- reported values ----------------------------------------------------------

bool MpvValue::none() const
{
    return _format == MPV_FORMAT_NONE || !_data;
}

// A value of another format reads as false, as the readers below give 0 or an empty text. Ask
// none() first where a missing value must differ from a real zero.
bool MpvValue::flag() const
{
    return !none() && _format == MPV_FORMAT_FLAG && *static_cast<int *>(_data) != 0;
}

double MpvValue::number() const
{
    return !none() && _format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(_data) : 0.0;
}

qint64 MpvValue::integer() const
{
    return !none() && _format == MPV_FORMAT_INT64 ? *static_cast<qint64 *>(_data) : qint64(0);
}

QString MpvValue::text() const
{
    return !none() && _format == MPV_FORMAT_STRING ? QString::fromUtf8(*static_cast<char **>(_data)) : QString();
}

std::optional<MpvValue::Tracks> MpvValue::tracks() const
{
    if (none() || _format != MPV_FORMAT_NODE)
        return std::nullopt;
    const mpv_node &node = *static_cast<const mpv_node *>(_data);
    Tracks tracks{{PlayerTrack::automatic(), PlayerTrack::off()}, {PlayerTrack::automatic(), PlayerTrack::off()}};
    if (node.format != MPV_FORMAT_NODE_ARRAY || !node.u.list)
        return tracks;
    for (int i = 0; i < node.u.list->num; ++i) {
        const mpv_node &entry = node.u.list->values[i];
        const QString type = nodeText(mapEntry(entry, "type"));
        const mpv_node *id = mapEntry(entry, "id");
        if (!id || id->format != MPV_FORMAT_INT64)
            continue;
        // An audio entry with id 2, a blank title and language "eng" becomes track "2" with no
        // title and language "eng".
        PlayerTrack track{QString::number(id->u.int64), optionalText(mapEntry(entry, "title")),
                          optionalText(mapEntry(entry, "lang"))};
        if (type == QLatin1String("audio"))
            tracks.audio.append(track);
        else if (type == QLatin1String("sub"))
            tracks.subtitle.append(track);
    }
    return tracks;
}

// ---- creation and start ---------------------------------------------------------

std::unique_ptr<MpvClient> MpvClient::create()
{
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        throw std::runtime_error("The player library could not be started.");
    // Owned from here on, so a throw below still destroys the handle.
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
    return std::unique_ptr<MpvClient>(new MpvClient(std::move(instance), cacheDir));
}

// request() raises the counter before using it, so the first request id is 1001.
MpvClient::MpvClient(MpvInstancePtr instance, QString cacheDir)
    : _instance(std::move(instance))
    , _cacheDir(std::move(cacheDir))
    , _lastRequestId(kFirstRequestId)
{
}

MpvClient::~MpvClient()
{
    // Cleared first: libmpv may outlive this client through another reference and must not call
    // wakeup() with a dead pointer.
    if (_instance)
        mpv_set_wakeup_callback(_instance->handle(), nullptr, nullptr);
    // Requests still waiting for the start end now, with "The player was closed."
    _startGate->closed = true;
    emit _startGate->opened();
    failPending();
}

void MpvClient::observe(const std::vector<Property> &properties)
{
    for (const Property &property : properties) {
        // The size after push_back is the reply id: the first property gets 1, and handleEvent()
        // finds it at index 0. Ids may run up to 99, just below the hooks.
        _observed.push_back(property);
        Q_ASSERT(_observed.size() < kFirstHookId);
        mpv_observe_property(_instance->handle(), _observed.size(), property.name, toMpvFormat(property.format));
    }
}

void MpvClient::addHook(const char *name, std::function<void()> run)
{
    _hooks.push_back(std::move(run));
    Q_ASSERT(kFirstHookId + _hooks.size() < kFirstRequestId);
    // With one hook stored this is 100 + 1 - 1 = 100, so the id minus kFirstHookId is the index in
    // _hooks.
    mpv_hook_add(_instance->handle(), kFirstHookId + _hooks.size() - 1, name, 0);
}

void MpvClient::start()
{
    mpv_set_wakeup_callback(_instance->handle(), &MpvClient::wakeup, this);
    // The lambda keeps the instance alive until mpv_initialize has returned.
    QFuture<int> started = QtConcurrent::run([instance = _instance, cacheDir = _cacheDir] {
        QDir().mkpath(cacheDir);
        return mpv_initialize(instance->handle());
    });
    // Passing this as context runs the continuation on the client's thread, and drops it if the
    // client is destroyed first.
    started.then(this, [this](int error) { finishInitialising(error); });
}

// Early writes go out before the gate opens, so they precede the waiting requests. A failed start
// opens the gate too, and the waiters then find the error. After a close() during the start, the
// early writes are discarded.
void MpvClient::finishInitialising(int error)
{
    if (error < 0) {
        _initialisationError = QStringLiteral("The player could not be initialised: ") + QString::fromUtf8(mpv_error_string(error));
        qCWarning(lcPlayer) << *_initialisationError;
    } else if (_instance) {
        for (const auto &[name, value] : std::as_const(_earlyWrites))
            writeTextAsync(_instance->handle(), 0, name.constData(), value);
    }
    _earlyWrites.clear();
    _initialised = error >= 0;
    emit initialisedChanged();
    emit _startGate->opened();
}

// Returns at once after a successful start and throws at once after a failed one; otherwise it
// resumes when the gate opens.
QCoro::Task<void> MpvClient::waitUntilInitialised()
{
    if (!_initialised && !_initialisationError) {
        const std::shared_ptr<MpvStartGate> gate = _startGate;
        auto signalled = qCoro(gate.get(), &MpvStartGate::opened);
        co_await std::move(signalled);
        // The client may be going away: only the gate is looked at.
        if (gate->closed)
            throw std::runtime_error("The player was closed.");
    }
    if (_initialisationError)
        throw std::runtime_error(_initialisationError->toStdString());
}

void MpvClient::close()
{
    if (!_instance)
        return;
    mpv_handle *h = _instance->handle();
    // Silence first: a video item may keep the instance a moment longer.
    const char *stopCommand[] = {mpv::kStop, nullptr};
    mpv_command_async(h, 0, stopCommand);
    // Another owner may keep the instance running, so callbacks into this client must stop before
    // the reference is dropped.
    mpv_set_wakeup_callback(h, nullptr, nullptr);
    failPending();
    _instance.reset();
}

// ---- the event drain ------------------------------------------------------------

void MpvClient::wakeup(void *context)
{
    // Called on a libmpv thread: queue one drain on the UI thread.
    auto *self = static_cast<MpvClient *>(context);
    // exchange() returns the old value, so a burst of wakeups queues a single drain until
    // drainEvents() clears the flag.
    if (!self->_drainQueued.exchange(true))
        QMetaObject::invokeMethod(self, &MpvClient::drainEvents, Qt::QueuedConnection);
}

void MpvClient::drainEvents()
{
    // Cleared before reading, so an event that arrives during the drain queues another one.
    // Cleared afterwards, that wakeup could be lost and its event left waiting.
    _drainQueued = false;
    if (!_instance)
        return;
    // A bounded batch keeps the UI thread responsive under an event storm.
    for (int i = 0; i < 1000; ++i) {
        // Timeout 0 returns at once. The event stays valid until the next mpv_wait_event call on
        // this handle.
        const mpv_event *event = mpv_wait_event(_instance->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            return;
        handleEvent(*event);
        if (!_instance)
            return;
    }
    // The queue may still hold events libmpv will not announce again, so the rest is left to a new
    // drain: 2500 waiting events take passes of 1000, 1000 and 500.
    wakeup(this);
}

void MpvClient::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        // The reply id is the property's place in the table, plus one.
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        // Ids outside the table are ignored. The value points into the event, so a handler must
        // copy what it keeps.
        if (event.reply_userdata >= 1 && event.reply_userdata <= _observed.size())
            _observed[event.reply_userdata - 1].changed(MpvValue(property->format, property->data));
        break;
    }
    case MPV_EVENT_HOOK: {
        const auto *hook = static_cast<const mpv_event_hook *>(event.data);
        const quint64 index = event.reply_userdata - kFirstHookId;
        if (event.reply_userdata >= kFirstHookId && index < _hooks.size())
            _hooks[index]();
        // libmpv holds the load or unload until it is told to continue, so this happens even when
        // no handler matched. The handler itself may have closed the client.
        if (_instance)
            mpv_hook_continue(_instance->handle(), hook->id);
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
    case MPV_EVENT_FILE_LOADED:
        emit fileLoaded();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            emit fileFailed(QString::fromUtf8(mpv_error_string(end->error)));
        break;
    }
    default:
        break;
    }
}

// ---- requests and replies -------------------------------------------------------

void MpvClient::settleRequest(quint64 id, int error)
{
    // take() removes the promise, so it is settled once. Id 0 and replies arriving after
    // failPending() find nothing and are ignored.
    const auto promise = _pending.take(id);
    if (!promise)
        return;
    promise->addResult(error);
    promise->finish();
}

// The generic error is negative, so each waiting awaitReply() throws instead of waiting for a
// reply that will not be read.
void MpvClient::failPending()
{
    for (const auto &promise : std::as_const(_pending)) {
        promise->addResult(MPV_ERROR_GENERIC);
        promise->finish();
    }
    _pending.clear();
}

// The caller has already submitted the request. The promise is stored before the first suspension,
// and drains run on this same thread, so the reply cannot be handled before its entry exists.
QCoro::Task<void> MpvClient::awaitReply(quint64 id, int submitError)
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

QCoro::Task<void> MpvClient::request(std::function<int(mpv_handle *, quint64)> submit)
{
    // The client can be destroyed during the wait, so self must be tested before any member is
    // touched.
    QPointer<MpvClient> self(this);
    QCoro::Task<void> ready = waitUntilInitialised();
    co_await std::move(ready);
    if (!self || !_instance)
        throw std::runtime_error("The player was closed.");
    const quint64 id = ++_lastRequestId;
    QCoro::Task<void> reply = awaitReply(id, submit(_instance->handle(), id));
    co_await std::move(reply);
}

QCoro::Task<void> MpvClient::command(QStringList arguments)
{
    // The lambda holds its own copy of the arguments because it may run only after libmpv has
    // started.
    QCoro::Task<void> sent = request([arguments](mpv_handle *h, quint64 id) {
        std::vector<QByteArray> utf8;
        for (const QString &argument : arguments)
            utf8.push_back(argument.toUtf8());
        // Pointers are collected after utf8 is complete. libmpv needs the closing null and copies
        // the arguments before returning.
        std::vector<const char *> argv;
        for (const QByteArray &argument : utf8)
            argv.push_back(argument.constData());
        argv.push_back(nullptr);
        return mpv_command_async(h, id, argv.data());
    });
    co_await std::move(sent);
}

QCoro::Task<void> MpvClient::write(QString name, QString value)
{
    QCoro::Task<void> sent = request([name, value](mpv_handle *h, quint64 id) {
        return writeTextAsync(h, id, name.toUtf8().constData(), value);
    });
    co_await std::move(sent);
}

QCoro::Task<void> MpvClient::write(QString name, double value)
{
    QCoro::Task<void> sent = request([name, value](mpv_handle *h, quint64 id) mutable {
        return mpv_set_property_async(h, id, name.toUtf8().constData(), MPV_FORMAT_DOUBLE, &value);
    });
    co_await std::move(sent);
}

void MpvClient::writeUnawaited(const char *name, const QString &value)
{
    if (!_instance)
        return;
    if (_initialised) {
        writeTextAsync(_instance->handle(), 0, name, value);
        return;
    }
    // A repeated name keeps its first place but takes the new value: volume 50, speed 1, volume 80
    // is sent as volume 80, speed 1.
    for (auto &[earlyName, earlyValue] : _earlyWrites) {
        if (earlyName == name) {
            earlyValue = value;
            return;
        }
    }
    _earlyWrites.append({QByteArray(name), value});
}

void MpvClient::writeNow(const char *name, const QString &value)
{
    if (_instance)
        mpv_set_property_string(_instance->handle(), name, value.toUtf8().constData());
}

void MpvClient::writeNow(const char *name, const QStringList &texts)
{
    if (!_instance)
        return;
    // The list must live until the call returns, as libmpv reads through its pointers.
    TextListNode list(texts);
    mpv_set_property(_instance->handle(), name, MPV_FORMAT_NODE, list.node());
}

QString MpvClient::read(const QString &name) const
{
    if (!_instance)
        return {};
    // libmpv allocates this string, so it is copied and then given back with mpv_free.
    char *value = mpv_get_property_string(_instance->handle(), name.toUtf8().constData());
    if (!value)
        return {};
    const QString text = QString::fromUtf8(value);
    mpv_free(value);
    return text;
}

} // namespace velora
