#pragma once

#include "core/player/playback_preferences.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

class AppStorage;
class PlayerService;

// How the options reach the player. Track identifiers are the player's ("auto"
// for automatic, "no" for off).
class PlaybackOptionsBackend
{
public:
    virtual ~PlaybackOptionsBackend() = default;
    virtual QCoro::Task<void> languages(QString audio, QString subtitle) = 0;
    virtual QCoro::Task<void> audio(QString track) = 0;
    virtual QCoro::Task<void> subtitle(QString track) = 0;
    virtual QCoro::Task<void> rate(double speed) = 0;
    virtual QCoro::Task<void> aspect(QString fit) = 0;
};

// The backend on the embedded libmpv player.
class MpvOptionsBackend : public PlaybackOptionsBackend
{
public:
    explicit MpvOptionsBackend(PlayerService *player);
    QCoro::Task<void> languages(QString audio, QString subtitle) override;
    QCoro::Task<void> audio(QString track) override;
    QCoro::Task<void> subtitle(QString track) override;
    QCoro::Task<void> rate(double speed) override;
    QCoro::Task<void> aspect(QString fit) override;

private:
    QCoro::Task<void> set(const char *name, QString value);
    QPointer<PlayerService> _player;
};

// The playback options of one player: the current preferences, applied before
// every stream and changed on request. Operations run strictly one after
// another in call order; a failure sets `error` and the queue goes on.
class PlaybackOptions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Playback options belong to a player")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    Q_PROPERTY(bool subtitles READ subtitles NOTIFY changed)
    Q_PROPERTY(QString audioLanguage READ audioLanguage NOTIFY changed)
    Q_PROPERTY(QString subtitleLanguage READ subtitleLanguage NOTIFY changed)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(QString videoFit READ videoFit NOTIFY changed)

public:
    static constexpr const char *kErrorText = "Could not apply or save playback options. Please try again.";

    PlaybackOptions(std::unique_ptr<PlaybackOptionsBackend> backend, AppStorage *storage, QObject *parent = nullptr);
    ~PlaybackOptions() override;

    const PlaybackPreferences &preferences() const { return _preferences; }
    bool busy() const { return _busy; }
    bool isLive() const { return _isLive; }
    bool closed() const { return _closed; }
    const std::optional<QString> &error() const { return _error; }
    QString errorText() const { return _error.value_or(QString()); }
    bool subtitles() const { return _preferences.subtitles; }
    QString audioLanguage() const { return _preferences.audioLanguage; }
    QString subtitleLanguage() const { return _preferences.subtitleLanguage; }
    double speed() const { return _preferences.speed; }
    QString videoFit() const { return _preferences.videoFit; }

    QCoro::Task<void> prepare(bool isLive);
    QCoro::Task<void> setLanguage(std::optional<QString> audio, std::optional<QString> subtitle);
    QCoro::Task<void> setFit(QString fit);
    QCoro::Task<void> setSpeed(double speed);
    QCoro::Task<void> selectAudio(QString track);
    QCoro::Task<void> selectSubtitle(QString track);
    QCoro::Task<void> reset();
    QCoro::Task<void> close();

    // For views: the same requests without awaiting.
    Q_INVOKABLE void chooseFit(const QString &fit) { _start(setFit(fit)); }
    Q_INVOKABLE void chooseSpeed(double speed) { _start(setSpeed(speed)); }
    Q_INVOKABLE void chooseAudio(const QString &track) { _start(selectAudio(track)); }
    Q_INVOKABLE void chooseSubtitle(const QString &track) { _start(selectSubtitle(track)); }
    Q_INVOKABLE void chooseAudioLanguage(const QString &code) { _start(setLanguage(code, std::nullopt)); }
    Q_INVOKABLE void chooseSubtitleLanguage(const QString &code) { _start(setLanguage(std::nullopt, code)); }
    Q_INVOKABLE void resetAll() { _start(reset()); }

signals:
    // Every state change; listeners (the dialog, the player view) redraw.
    void changed();

private:
    using Action = std::function<QCoro::Task<void>()>;
    // Starts a request nobody awaits; its failure sets `error`.
    void _start(QCoro::Task<void> request);
    QCoro::Task<void> _run(Action action);
    QCoro::Task<void> _save(PlaybackPreferences preferences);
    // Languages, automatic audio, the subtitle track, speed and fit, in that order.
    QCoro::Task<void> _applyAll(QString audioLanguage, QString subtitleLanguage, QString subtitle, double speed, QString fit);
    QCoro::Task<void> _applyPrepare(bool isLive);
    QCoro::Task<void> _applyFit(QString fit);
    QCoro::Task<void> _applySpeed(double speed);
    QCoro::Task<void> _applySubtitle(QString track);
    QCoro::Task<void> _applyReset();
    void _notify();
    PlaybackPreferences _readStored() const;

    std::unique_ptr<PlaybackOptionsBackend> _backend;
    QPointer<AppStorage> _storage;
    PlaybackPreferences _preferences;
    bool _isLive = false;
    bool _busy = false;
    bool _closed = false;
    std::optional<QString> _error;
    QFuture<void> _chain;
};

} // namespace velora
