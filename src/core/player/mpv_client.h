#pragma once

#include "core/player/mpv_instance.h"
#include "core/player/player_track.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct mpv_event;
struct mpv_handle;

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace velora {

// The form an observed property is reported in.
enum class MpvFormat { Flag, Number, Integer, Text, Node };

// One reported value of an observed property; it lives only as long as the
// handler it is given to.
class MpvValue
{
public:
    struct Tracks
    {
        PlayerTrackList audio;
        PlayerTrackList subtitle;
    };

    MpvValue(int format, void *data) : _format(format), _data(data) {}

    // The property has no value now (no file loaded, no picture).
    bool none() const;
    bool flag() const;
    double number() const;
    qint64 integer() const;
    QString text() const;
    // A "track-list" node as the audio and subtitle tracks, each list led by
    // the automatic and off choices; none when the value is not a node.
    std::optional<Tracks> tracks() const;

private:
    int _format;
    void *_data;
};

// What a request waiting for libmpv's start waits on. It is shared with the waiting
// requests, so the client can end their wait as it goes away (closed set) without
// their touching the client again; a wait on the client's own signal would never
// end, and its coroutine frames would stay behind.
class MpvStartGate : public QObject
{
    Q_OBJECT

public:
    bool closed = false;

signals:
    void opened();
};

// The player's connection to libmpv: it creates the instance, observes
// properties, sends requests and drains the events. Nothing here waits on
// libmpv: requests go out with the asynchronous calls, each under its own
// reply id, and the awaiting coroutine resumes when the drain meets the reply.
// Lives on the UI thread; every handler runs there, from the drain.
class MpvClient : public QObject
{
    Q_OBJECT

public:
    // An observed property: its name, the form it is reported in and what
    // to do with each new value.
    struct Property
    {
        const char *name;
        MpvFormat format;
        std::function<void(const MpvValue &)> changed;
    };

    // Creates the instance and sets the player's creation options; libmpv has
    // not started yet (see start()). Raises std::runtime_error when libmpv
    // cannot be created or rejects an option.
    static std::unique_ptr<MpvClient> create();
    ~MpvClient() override;

    // Both before start(): the table of observed properties, and the hooks,
    // each run before libmpv continues the load or unload it holds.
    void observe(const std::vector<Property> &properties);
    void addHook(const char *name, std::function<void()> run);
    // Finishes libmpv's start on a worker thread (it takes longer than a
    // frame); initialisedChanged follows, also when the start fails.
    void start();

    bool initialised() const { return _initialised; }
    bool isOpen() const { return bool(_instance); }
    // None until libmpv has started, and after close().
    MpvInstancePtr instance() const { return _initialised ? _instance : nullptr; }

    // Requests that wait for libmpv's start, then for libmpv's reply; they
    // raise std::runtime_error with libmpv's message when it refuses.
    QCoro::Task<void> command(QStringList arguments);
    QCoro::Task<void> write(QString name, QString value);
    QCoro::Task<void> write(QString name, double value);
    // A write without a reply. libmpv handles requests in order, so it is in
    // place before any later request; asked for during the start, it is sent
    // the moment libmpv has started, before any waiting request.
    void writeUnawaited(const char *name, const QString &value);
    // Written before returning: inside a hook, before the hook continues, and
    // where the caller reads the value back at once.
    void writeNow(const char *name, const QString &value);
    // As a node array: the string form would split the texts at commas.
    void writeNow(const char *name, const QStringList &texts);
    // Reads a property now (for tests and diagnostics); empty when unavailable.
    QString read(const QString &name) const;
    // Stops playback, ends every waiting request and lets the instance go.
    void close();

signals:
    void initialisedChanged();
    // A file ended with an error (an unreachable or broken stream).
    void fileFailed(const QString &message);
    // libmpv has opened a file: what is observed from now on belongs to it.
    void fileLoaded();

private:
    MpvClient(MpvInstancePtr instance, QString cacheDir);

    static void wakeup(void *context);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void finishInitialising(int error);
    QCoro::Task<void> waitUntilInitialised();
    // Waits for libmpv's start, then submits one asynchronous request under a
    // fresh reply id and waits for its reply.
    QCoro::Task<void> request(std::function<int(mpv_handle *, quint64)> submit);
    QCoro::Task<void> awaitReply(quint64 id, int submitError);
    void settleRequest(quint64 id, int error);
    void failPending();

    MpvInstancePtr _instance;
    QString _cacheDir;
    std::vector<Property> _observed;
    std::vector<std::function<void()>> _hooks;
    std::atomic_bool _drainQueued = false;
    quint64 _lastRequestId;
    QHash<quint64, std::shared_ptr<QPromise<int>>> _pending;
    bool _initialised = false;
    std::optional<QString> _initialisationError;
    std::shared_ptr<MpvStartGate> _startGate = std::make_shared<MpvStartGate>();
    // Unawaited writes asked for during the start, the latest value per name.
    QList<std::pair<QByteArray, QString>> _earlyWrites;
};

// A libmpv log line with every address replaced, so that no stream address
// (which carries the playlist's login) reaches the log.
QString redactPlayerLog(QString line);

} // namespace velora
