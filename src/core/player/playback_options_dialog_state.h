#pragma once

#include "core/player/playback_options.h"
#include "core/player/player_service.h"
#include "core/player/player_track.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <utility>

namespace velora {

// "English · Commentary · Track 2"; "Automatic" and "Off" for the special tracks.
QString playbackTrackLabel(const QString &identifier, const QString &title, const QString &language);
// The name of a language code of the dialog's table, or an empty text.
QString playbackLanguageName(const QString &code);
// Code → label choices for a preferred language: the table, then the languages
// the tracks report, then the current choice.
QList<std::pair<QString, QString>> playbackLanguageChoices(const QString &current, const QStringList &trackLanguages);

// What the playback options dialog shows, rebuilt from the options and the
// player's tracks on every change of either. Choices are lists of
// {value, label} maps; values are texts.
class PlaybackOptionsDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::PlayerService *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool subtitlesOn READ subtitlesOn NOTIFY changed)
    Q_PROPERTY(QString subtitlesNote READ subtitlesNote NOTIFY changed)
    Q_PROPERTY(QVariantList subtitleChoices READ subtitleChoices NOTIFY changed)
    Q_PROPERTY(QString subtitleValue READ subtitleValue NOTIFY changed)
    Q_PROPERTY(QVariantList audioChoices READ audioChoices NOTIFY changed)
    Q_PROPERTY(QString audioValue READ audioValue NOTIFY changed)
    Q_PROPERTY(bool hasAudioTracks READ hasAudioTracks NOTIFY changed)
    Q_PROPERTY(QVariantList speedChoices READ speedChoices CONSTANT)
    Q_PROPERTY(QString speedValue READ speedValue NOTIFY changed)
    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    Q_PROPERTY(QVariantList fitChoices READ fitChoices CONSTANT)
    Q_PROPERTY(QString fitValue READ fitValue NOTIFY changed)
    Q_PROPERTY(QVariantList audioLanguageChoices READ audioLanguageChoices NOTIFY changed)
    Q_PROPERTY(QString audioLanguageValue READ audioLanguageValue NOTIFY changed)
    Q_PROPERTY(QVariantList subtitleLanguageChoices READ subtitleLanguageChoices NOTIFY changed)
    Q_PROPERTY(QString subtitleLanguageValue READ subtitleLanguageValue NOTIFY changed)

public:
    explicit PlaybackOptionsDialogState(QObject *parent = nullptr);

    PlayerService *player() const { return _player; }
    void setPlayer(PlayerService *player);

    bool busy() const;
    QString error() const;
    bool subtitlesOn() const;
    QString subtitlesNote() const;
    QVariantList subtitleChoices() const;
    QString subtitleValue() const;
    QVariantList audioChoices() const;
    QString audioValue() const;
    bool hasAudioTracks() const { return !audioTracks().isEmpty(); }
    QVariantList speedChoices() const;
    QString speedValue() const;
    bool isLive() const;
    QVariantList fitChoices() const;
    QString fitValue() const;
    QVariantList audioLanguageChoices() const;
    QString audioLanguageValue() const;
    QVariantList subtitleLanguageChoices() const;
    QString subtitleLanguageValue() const;

    // The real tracks (neither automatic nor off), in reported order.
    PlayerTrackList audioTracks() const;
    PlayerTrackList subtitleTracks() const;

    Q_INVOKABLE void setSubtitlesOn(bool on);
    Q_INVOKABLE void chooseSubtitle(const QString &value);
    Q_INVOKABLE void chooseAudio(const QString &value);
    Q_INVOKABLE void chooseSpeed(const QString &value);
    Q_INVOKABLE void chooseFit(const QString &value);
    Q_INVOKABLE void chooseAudioLanguage(const QString &code);
    Q_INVOKABLE void chooseSubtitleLanguage(const QString &code);
    Q_INVOKABLE void reset();

signals:
    void playerChanged();
    void changed();

private:
    PlaybackOptions *options() const;
    QPointer<PlayerService> _player;
    QList<QMetaObject::Connection> _connections;
};

} // namespace velora
