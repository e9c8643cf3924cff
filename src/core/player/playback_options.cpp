#include "core/player/playback_options.h"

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

QCoro::Task<void> MpvOptionsBackend::rate(double speed)
{
    if (!_player)
        throw std::runtime_error("The player was closed.");
    QCoro::Task<void> write = _player->setMpvProperty(QString::fromLatin1(mpv::kSpeed), speed);
    co_await std::move(write);
}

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
    _preferences = _readStored();
}

PlaybackOptions::~PlaybackOptions() = default;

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

QCoro::Task<void> PlaybackOptions::_run(Action action)
{
    QPointer<PlaybackOptions> self(this);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> previous = _chain;
    _chain = done->future();
    // The next step may start once this one has ended, however it ends.
    const std::shared_ptr<void> finish(nullptr, [done](void *) { done->finish(); });

    if (!previous.isFinished())
        co_await previous;
    if (!self || _closed)
        co_return;
    _busy = true;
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

QCoro::Task<void> PlaybackOptions::_save(PlaybackPreferences preferences)
{
    _preferences = preferences;
    if (!_storage)
        throw std::runtime_error("No local store.");
    QCoro::Task<void> write = _storage->write(QString::fromLatin1(keys::kPlaybackPreferences), Value(preferences.toMap()));
    co_await std::move(write);
}

QCoro::Task<void> PlaybackOptions::prepare(bool isLive)
{
    QCoro::Task<void> run = _run([this, isLive]() -> QCoro::Task<void> {
        _isLive = isLive;
        _preferences = _readStored();
        const PlaybackPreferences p = _preferences;
        PlaybackOptionsBackend *backend = _backend.get();
        return [](PlaybackOptionsBackend *b, PlaybackPreferences prefs, bool live) -> QCoro::Task<void> {
            QCoro::Task<void> languages = b->languages(prefs.audioLanguage, prefs.subtitleLanguage);
            co_await std::move(languages);
            QCoro::Task<void> audio = b->audio(QStringLiteral("auto"));
            co_await std::move(audio);
            QCoro::Task<void> subtitle = b->subtitle(prefs.subtitles ? QStringLiteral("auto") : QStringLiteral("no"));
            co_await std::move(subtitle);
            QCoro::Task<void> rate = b->rate(live ? 1.0 : prefs.speed);
            co_await std::move(rate);
            QCoro::Task<void> aspect = b->aspect(prefs.videoFit);
            co_await std::move(aspect);
        }(backend, p, isLive);
    });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::setLanguage(std::optional<QString> audio, std::optional<QString> subtitle)
{
    QCoro::Task<void> run = _run([this, audio, subtitle]() {
        return _save(_preferences.copyWith(std::nullopt, audio, subtitle));
    });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::setFit(QString fit)
{
    if (!PlaybackPreferences::isVideoFit(fit))
        co_return;
    QCoro::Task<void> run = _run([this, fit]() -> QCoro::Task<void> {
        return [](PlaybackOptions *self, QString value) -> QCoro::Task<void> {
            QPointer<PlaybackOptions> guard(self);
            QCoro::Task<void> aspect = self->_backend->aspect(value);
            co_await std::move(aspect);
            if (!guard)
                co_return;
            QCoro::Task<void> save = self->_save(self->_preferences.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, value));
            co_await std::move(save);
        }(this, fit);
    });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::setSpeed(double speed)
{
    if (!PlaybackPreferences::isSpeed(speed))
        co_return;
    QCoro::Task<void> run = _run([this, speed]() -> QCoro::Task<void> {
        return [](PlaybackOptions *self, double value) -> QCoro::Task<void> {
            // Live TV always plays at normal speed.
            if (self->_isLive)
                co_return;
            QPointer<PlaybackOptions> guard(self);
            QCoro::Task<void> rate = self->_backend->rate(value);
            co_await std::move(rate);
            if (!guard)
                co_return;
            QCoro::Task<void> save = self->_save(self->_preferences.copyWith(std::nullopt, std::nullopt, std::nullopt, value));
            co_await std::move(save);
        }(this, speed);
    });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::selectAudio(QString track)
{
    QCoro::Task<void> run = _run([this, track]() { return _backend->audio(track); });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::selectSubtitle(QString track)
{
    QCoro::Task<void> run = _run([this, track]() -> QCoro::Task<void> {
        return [](PlaybackOptions *self, QString value) -> QCoro::Task<void> {
            QPointer<PlaybackOptions> guard(self);
            QCoro::Task<void> subtitle = self->_backend->subtitle(value);
            co_await std::move(subtitle);
            if (!guard)
                co_return;
            QCoro::Task<void> save = self->_save(self->_preferences.copyWith(value != QLatin1String("no")));
            co_await std::move(save);
        }(this, track);
    });
    co_await std::move(run);
}

QCoro::Task<void> PlaybackOptions::reset()
{
    QCoro::Task<void> run = _run([this]() -> QCoro::Task<void> {
        return [](PlaybackOptions *self) -> QCoro::Task<void> {
            QPointer<PlaybackOptions> guard(self);
            PlaybackOptionsBackend *b = self->_backend.get();
            QCoro::Task<void> languages = b->languages(QString(), QString());
            co_await std::move(languages);
            QCoro::Task<void> audio = b->audio(QStringLiteral("auto"));
            co_await std::move(audio);
            QCoro::Task<void> subtitle = b->subtitle(QStringLiteral("auto"));
            co_await std::move(subtitle);
            QCoro::Task<void> rate = b->rate(1.0);
            co_await std::move(rate);
            QCoro::Task<void> aspect = b->aspect(QStringLiteral("fit"));
            co_await std::move(aspect);
            if (!guard)
                co_return;
            QCoro::Task<void> save = self->_save(PlaybackPreferences{});
            co_await std::move(save);
        }(this);
    });
    co_await std::move(run);
}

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
