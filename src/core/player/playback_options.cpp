/*
 * Applies playback preferences to the player and stores them, one operation at a time. A public
 * operation wraps its work in a step and hands it to _run, which waits for the previous step
 * through _chain, tracks busy and error, and reports changes. Steps talk to the player through the
 * backend and usually finish with _save. The object may be destroyed while a step is suspended, so
 * the coroutines hold a QPointer to it and check that before they touch members again. After
 * close, queued steps end without doing anything.
 */
#include "core/player/playback_options.h"

#include "core/async/task.h"
#include "core/player/mpv_names.h"
#include "core/player/player_service.h"
#include "core/storage/app_storage.h"
#include "core/storage/storage_keys.h"

#include <QCoroFuture>
#include <QPromise>

#include <stdexcept>

namespace velora {

// ---- libmpv backend ---------------------------------------------------------

MpvOptionsBackend::MpvOptionsBackend(PlayerService *player)
    : _player(player)
{
}

// A player that is already gone makes the task throw, which _run turns into the error text.
QCoro::Task<void> MpvOptionsBackend::set(const char *name, QString value)
{
    if (!_player)
        throw std::runtime_error("The player was closed.");
    QCoro::Task<void> write = _player->setMpvProperty(QString::fromLatin1(name), value);
    co_await std::move(write);
}

QCoro::Task<void> MpvOptionsBackend::languages(QString audio, QString subtitle)
{
    QCoro::Task<void> alang = set(mpv::kAlang, languageCodes(audio));
    co_await std::move(alang);
    QCoro::Task<void> slang = set(mpv::kSlang, languageCodes(subtitle));
    co_await std::move(slang);
}

QCoro::Task<void> MpvOptionsBackend::audio(QString track)
{
    QCoro::Task<void> write = set(mpv::kAid, track);
    co_await std::move(write);
}

QCoro::Task<void> MpvOptionsBackend::subtitle(QString track)
{
    QCoro::Task<void> write = set(mpv::kSid, track);
    co_await std::move(write);
}

// Doesn't go through set because the speed is passed as a number and not as text, so it needs its
// own check of the player.
QCoro::Task<void> MpvOptionsBackend::rate(double speed)
{
    if (!_player)
        throw std::runtime_error("The player was closed.");
    QCoro::Task<void> write = _player->setMpvProperty(QString::fromLatin1(mpv::kSpeed), speed);
    co_await std::move(write);
}

// Only the two fixed ratios reach libmpv: "16:9" is passed on as it is, while "fill" becomes "no",
// which also clears an earlier override.
QCoro::Task<void> MpvOptionsBackend::aspect(QString fit)
{
    // "fit", "fill" and "stretch" are the video item's business.
    const QString value = fit == QLatin1String("16:9") || fit == QLatin1String("4:3") ? fit : QStringLiteral("no");
    QCoro::Task<void> write = set(mpv::kVideoAspectOverride, value);
    co_await std::move(write);
}

// ---- the options controller ---------------------------------------------------

PlaybackOptions::PlaybackOptions(std::unique_ptr<PlaybackOptionsBackend> backend, AppStorage *storage, QObject *parent)
    : QObject(parent)
    , _backend(std::move(backend))
    , _storage(storage)
    , _chain(QtFuture::makeReadyFuture())
{
    // _chain starts as a finished future, so the first step has nothing to wait for.
    _preferences = _readStored();
}

PlaybackOptions::~PlaybackOptions() = default;

// Without an open store this gives default preferences instead of failing.
PlaybackPreferences PlaybackOptions::_readStored() const
{
    if (!_storage || !_storage->isOpen())
        return {};
    return PlaybackPreferences::fromMap(_storage->read(QString::fromLatin1(keys::kPlaybackPreferences)));
}

void PlaybackOptions::_notify()
{
    if (!_closed)
        emit changed();
}

// _run already catches what a step throws; this handler covers a failure that escapes the request
// itself.
void PlaybackOptions::_start(QCoro::Task<void> request)
{
    startTask(std::move(request), this, [this](const std::exception &) {
        _error = QString::fromLatin1(kErrorText);
        _busy = false;
        _notify();
    });
}

// The queue. Each call takes the current tail of _chain and puts its own future there before it
// first suspends, so call order is run order: with A running, B waits for A and C waits for B. The
// action is taken by value, which keeps its captures alive in the coroutine frame while the step
// is suspended.
QCoro::Task<void> PlaybackOptions::_run(Action action)
{
    QPointer<PlaybackOptions> self(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = _chain;
    // The deleter runs when the frame is left by return or exception, even though the pointer is
    // null. Without it one early return would block the steps behind it for good.
    _chain = done->future();
    // The next step may start once this one has ended, however it ends.
    const std::shared_ptr<void> finish(nullptr, [done](void *) { done->finish(); });

    if (!previous.isFinished())
        co_await previous;
    // A step that was still waiting when close was called is dropped here, with no error and no
    // signal.
    if (!self || _closed)
        co_return;
    _busy = true;
    // Each step starts with a clean error, so the text shown belongs to the latest step that ran.
    _error.reset();
    _notify();
    try {
        QCoro::Task<void> step = action();
        co_await std::move(step);
    } catch (...) {
        if (self)
            _error = QString::fromLatin1(kErrorText);
    }
    if (!self)
        co_return;
    _busy = false;
    _notify();
}

// The new values count in memory before the write. If the write fails, the error is set but the
// preferences keep the new values until prepare reads the store again.
QCoro::Task<void> PlaybackOptions::_save(PlaybackPreferences preferences)
{
    _preferences = preferences;
    if (!_storage)
        throw std::runtime_error("No local store.");
    QCoro::Task<void> write = _storage->write(QString::fromLatin1(keys::kPlaybackPreferences), Value(preferences.toMap()));
    co_await std::move(write);
}

// The operations: each queues one step; the steps themselves follow.

QCoro::Task<void> PlaybackOptions::prepare(bool isLive)
{
    QCoro::Task<void> run = _run([this, isLive] { return _applyPrepare(isLive); });
    co_await std::move(run);
}

// Saves without calling the backend; the languages reach the player at the next prepare or not at
// all. The step reads _preferences when it runs, not when it is queued, so it builds on what
// earlier steps saved.
QCoro::Task<void> PlaybackOptions::setLanguage(std::optional<QString> audio, std::optional<QString> subtitle)
{
    QCoro::Task<void> run = _run([this, audio, subtitle] {
        return _save(_preferences.copyWith({.audioLanguage = audio, .subtitleLanguage = subtitle}));
    });
    co_await std::move(run);
}

// An unknown fit is ignored before it is queued, so it changes neither busy nor error. setSpeed
// does the same.
QCoro::Task<void> PlaybackOptions::setFit(QString fit)
{
    if (!PlaybackPreferences::isVideoFit(fit))
        co_return;
    QCoro::Task<void> run = _run([this, fit] { return _applyFit(fit); });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::setSpeed(double speed)
{
    if (!PlaybackPreferences::isSpeed(speed))
        co_return;
    QCoro::Task<void> run = _run([this, speed] { return _applySpeed(speed); });
    co_await std::move(run);
}

// The track isn't saved: prepare returns audio to "auto" for the next stream.
QCoro::Task<void> PlaybackOptions::selectAudio(QString track)
{
    QCoro::Task<void> run = _run([this, track] { return _backend->audio(track); });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::selectSubtitle(QString track)
{
    QCoro::Task<void> run = _run([this, track] { return _applySubtitle(track); });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::reset()
{
    QCoro::Task<void> run = _run([this] { return _applyReset(); });
    co_await std::move(run);
}

// Parameters are copies, so they stay valid across the waits even if _preferences changes. The
// first failure skips the remaining settings. The check after each wait matters because _backend
// is owned by this object.
QCoro::Task<void> PlaybackOptions::_applyAll(QString audioLanguage, QString subtitleLanguage, QString subtitle,
                                             double speed, QString fit)
{
    QPointer<PlaybackOptions> self(this);
    QCoro::Task<void> languages = _backend->languages(audioLanguage, subtitleLanguage);
    co_await std::move(languages);
    if (!self)
        co_return;
    QCoro::Task<void> audio = _backend->audio(QStringLiteral("auto"));
    co_await std::move(audio);
    if (!self)
        co_return;
    QCoro::Task<void> subtitleTrack = _backend->subtitle(subtitle);
    co_await std::move(subtitleTrack);
    if (!self)
        co_return;
    QCoro::Task<void> rate = _backend->rate(speed);
    co_await std::move(rate);
    if (!self)
        co_return;
    QCoro::Task<void> aspect = _backend->aspect(fit);
    co_await std::move(aspect);
}

// Rereads the store, then applies it. With a saved speed of 1.5, a live stream plays at 1.0 and a
// recording at 1.5, while the preference itself stays 1.5.
QCoro::Task<void> PlaybackOptions::_applyPrepare(bool isLive)
{
    _isLive = isLive;
    _preferences = _readStored();
    const PlaybackPreferences &p = _preferences;
    QCoro::Task<void> applied = _applyAll(p.audioLanguage, p.subtitleLanguage,
                                          p.subtitles ? QStringLiteral("auto") : QStringLiteral("no"),
                                          isLive ? 1.0 : p.speed, p.videoFit);
    co_await std::move(applied);
}

QCoro::Task<void> PlaybackOptions::_applyFit(QString fit)
{
    QPointer<PlaybackOptions> self(this);
    QCoro::Task<void> aspect = _backend->aspect(fit);
    co_await std::move(aspect);
    if (!self)
        co_return;
    // Saved only after the player accepted it, so a fit that failed to apply isn't stored.
    QCoro::Task<void> save = _save(_preferences.copyWith({.videoFit = fit}));
    co_await std::move(save);
}

// The live check is made when the step runs, so a speed queued behind prepare(true) is already
// ignored and not saved either.
QCoro::Task<void> PlaybackOptions::_applySpeed(double speed)
{
    // Live TV always plays at normal speed.
    if (_isLive)
        co_return;
    QPointer<PlaybackOptions> self(this);
    QCoro::Task<void> rate = _backend->rate(speed);
    co_await std::move(rate);
    if (!self)
        co_return;
    QCoro::Task<void> save = _save(_preferences.copyWith({.speed = speed}));
    co_await std::move(save);
}

QCoro::Task<void> PlaybackOptions::_applySubtitle(QString track)
{
    QPointer<PlaybackOptions> self(this);
    QCoro::Task<void> subtitle = _backend->subtitle(track);
    co_await std::move(subtitle);
    if (!self)
        co_return;
    // Only on or off is remembered: track "3" and "auto" both store true, "no" stores false.
    QCoro::Task<void> save = _save(_preferences.copyWith({.subtitles = track != QLatin1String("no")}));
    co_await std::move(save);
}

QCoro::Task<void> PlaybackOptions::_applyReset()
{
    QPointer<PlaybackOptions> self(this);
    const PlaybackPreferences defaults;
    QCoro::Task<void> applied = _applyAll(QString(), QString(), QStringLiteral("auto"), defaults.speed, defaults.videoFit);
    co_await std::move(applied);
    if (!self)
        co_return;
    QCoro::Task<void> save = _save(defaults);
    co_await std::move(save);
}

// Setting _closed first makes waiting steps drop out, while a running step may still finish its
// write. Waiting for the tail of _chain therefore waits for all steps queued so far.
QCoro::Task<void> PlaybackOptions::close()
{
    QPointer<PlaybackOptions> self(this);
    _closed = true;
    QFuture<void> pending = _chain;
    if (!pending.isFinished())
        co_await pending;
    if (self)
        disconnect(this, &PlaybackOptions::changed, nullptr, nullptr);
}

} // namespace velora
