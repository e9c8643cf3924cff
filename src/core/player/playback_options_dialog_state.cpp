/*
 * Turns the player's tracks and playback options into lists of value and label pairs, with the
 * current value for each list, and passes the user's choices back. Getters work out their result
 * from the player at each call, so the changed signal is what tells a view to read them again.
 * Choices go to PlaybackOptions, whose own changed signal is forwarded here and closes the loop.
 * Without a player, getters return neutral defaults and choices do nothing.
 */
#include "core/player/playback_options_dialog_state.h"

#include "core/player/playback_options.h"
#include "core/player/player_service.h"

#include <cmath>

namespace velora {

namespace {

// "Automatic" (no preference), then the languages the options offer.
const QList<std::pair<QString, QString>> &languageNames()
{
    // Built on first use and then shared. The empty code stands for no preference and comes first,
    // which also puts it at the top of the language lists.
    static const QList<std::pair<QString, QString>> names = [] {
        QList<std::pair<QString, QString>> list{{QString(), QStringLiteral("Automatic")}};
        for (const PlaybackLanguage &language : PlaybackPreferences::languages())
            list.append({language.code, language.name});
        return list;
    }();
    return names;
}

QVariantMap choice(const QString &value, const QString &label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// Used for both the choices and the current value, so the two match as text: 1.25 gives "1.25" and
// 1.0 gives "1". chooseSpeed parses the same text back.
QString speedText(double speed)
{
    return QString::number(speed);
}

QString speedLabel(double speed)
{
    if (speed == 1.0)
        return QStringLiteral("1× · Normal");
    // Whole speeds get one decimal, so 2 reads "2.0×", while 1.25 stays "1.25×".
    const QString number = speed == std::floor(speed) ? QString::number(speed, 'f', 1) : QString::number(speed);
    return number + QStringLiteral("×");
}

// Drops the player's special entries, because the dialog adds its own "Off" and "Automatic"
// choices.
PlayerTrackList realTracks(const PlayerTrackList &tracks)
{
    PlayerTrackList real;
    for (const PlayerTrack &track : tracks)
        if (!track.isSpecial())
            real.append(track);
    return real;
}

// The result points into the list passed in. Callers here pass temporary lists, so they may test
// it for null but must not keep it.
const PlayerTrack *findTrack(const PlayerTrackList &tracks, const QString &id)
{
    for (const PlayerTrack &track : tracks)
        if (track.id == id)
            return &track;
    return nullptr;
}

// One choice per real track, labelled for the dialog.
QVariantList trackChoices(QVariantList list, const PlayerTrackList &tracks)
{
    for (const PlayerTrack &track : tracks)
        list.append(choice(track.id, playbackTrackLabel(track.id, track.title.value_or(QString()), track.language.value_or(QString()))));
    return list;
}

// The preferred-language choices for current, with the tracks' languages.
QVariantList languageChoices(const QString &current, const PlayerTrackList &tracks)
{
    QStringList languages;
    for (const PlayerTrack &track : tracks)
        if (track.language)
            languages << *track.language;
    QVariantList list;
    for (const auto &[code, label] : playbackLanguageChoices(current, languages))
        list.append(choice(code, label));
    return list;
}

// The first entry for a code wins; a later one with the same code is dropped, whatever its label.
void addChoice(QList<std::pair<QString, QString>> &choices, const QString &code, const QString &label)
{
    for (const auto &entry : choices)
        if (entry.first == code)
            return;
    choices.append({code, label});
}

} // namespace

// Compares codes exactly, so callers lower the case of track languages first. An unknown code
// gives an empty string, and the empty code gives "Automatic".
QString playbackLanguageName(const QString &code)
{
    for (const auto &[value, name] : languageNames())
        if (value == code)
            return name;
    return {};
}

QString playbackTrackLabel(const QString &identifier, const QString &title, const QString &language)
{
    if (identifier == QLatin1String("auto"))
        return QStringLiteral("Automatic");
    if (identifier == QLatin1String("no"))
        return QStringLiteral("Off");
    QStringList parts;
    if (!language.trimmed().isEmpty()) {
        const QString code = language.toLower();
        const QString name = code.isEmpty() ? QString() : playbackLanguageName(code);
        // A language without a known name is shown as the stream wrote it, not in lower case.
        parts << (name.isEmpty() ? language : name);
    }
    if (!title.trimmed().isEmpty())
        parts << title;
    // The identifier is added in each case, so a label is never empty and tracks with equal titles
    // can be told apart. Title "Commentary" with no language on track 2 reads "Commentary · Track
    // 2".
    parts << QStringLiteral("Track ") + identifier;
    return parts.join(QStringLiteral(" · "));
}

// Starts from the known languages, then adds those of the tracks, then the current preference.
// Track codes are lowered before the duplicate check, so "EN" and "en" make one entry.
QList<std::pair<QString, QString>> playbackLanguageChoices(const QString &current, const QStringList &trackLanguages)
{
    QList<std::pair<QString, QString>> choices = languageNames();
    for (const QString &language : trackLanguages) {
        const QString code = language.toLower();
        // Tags that don't pass as a language code are left out, since choosing one would store it
        // as the preference.
        if (!PlaybackPreferences::isLanguageCode(code))
            continue;
        const QString name = playbackLanguageName(code);
        addChoice(choices, code, name.isEmpty() ? language : name);
    }
    // The saved preference gets an entry even if no track offers it; otherwise the view would have
    // a current value missing from its list.
    if (!current.isEmpty()) {
        const QString name = playbackLanguageName(current);
        addChoice(choices, current, name.isEmpty() ? current : name);
    }
    return choices;
}

PlaybackOptionsDialogState::PlaybackOptionsDialogState(QObject *parent)
    : QObject(parent)
{
}

void PlaybackOptionsDialogState::setPlayer(PlayerService *player)
{
    if (_player == player)
        return;
    // Dropping the stored connections keeps the old player from triggering changed after the
    // switch.
    for (const auto &connection : std::as_const(_connections))
        disconnect(connection);
    _connections.clear();
    _player = player;
    if (_player) {
        _connections << connect(_player, &PlayerService::tracksChanged, this, &PlaybackOptionsDialogState::changed);
        _connections << connect(_player, &PlayerService::currentTrackChanged, this, &PlaybackOptionsDialogState::changed);
        _connections << connect(_player->options(), &PlaybackOptions::changed, this, &PlaybackOptionsDialogState::changed);
    }
    emit playerChanged();
    // Tracks and options all depend on the player, so views must read everything again, also when
    // the player became null.
    emit changed();
}

// Null without a player. The methods below test this first, and a non-null result also means that
// _player is set.
PlaybackOptions *PlaybackOptionsDialogState::options() const
{
    return _player ? _player->options() : nullptr;
}

bool PlaybackOptionsDialogState::busy() const
{
    return options() && options()->busy();
}

QString PlaybackOptionsDialogState::error() const
{
    return options() ? options()->errorText() : QString();
}

PlayerTrackList PlaybackOptionsDialogState::audioTracks() const
{
    return _player ? realTracks(_player->audioTracks()) : PlayerTrackList{};
}

PlayerTrackList PlaybackOptionsDialogState::subtitleTracks() const
{
    return _player ? realTracks(_player->subtitleTracks()) : PlayerTrackList{};
}

// Needs both the saved preference and a current track other than "no", so subtitles turned off in
// the player alone also read as off.
bool PlaybackOptionsDialogState::subtitlesOn() const
{
    if (!options())
        return false;
    return options()->subtitles() && _player->currentSubtitleTrack() != QLatin1String("no");
}

QString PlaybackOptionsDialogState::subtitlesNote() const
{
    return subtitleTracks().isEmpty() ? QStringLiteral("No subtitle tracks reported by this stream.")
                                      : QStringLiteral("Remember on/off for future playback.");
}

QVariantList PlaybackOptionsDialogState::subtitleChoices() const
{
    return trackChoices({choice(QStringLiteral("no"), QStringLiteral("Off")), choice(QStringLiteral("auto"), QStringLiteral("Automatic"))},
                        subtitleTracks());
}

// A listed track is returned by its identifier. Anything else is reduced to one of the two fixed
// choices: "no" gives "no", and a track that isn't listed gives "auto" while subtitles are on.
QString PlaybackOptionsDialogState::subtitleValue() const
{
    if (!_player)
        return QStringLiteral("auto");
    const QString current = _player->currentSubtitleTrack();
    if (findTrack(subtitleTracks(), current))
        return current;
    return subtitlesOn() ? QStringLiteral("auto") : QStringLiteral("no");
}

QVariantList PlaybackOptionsDialogState::audioChoices() const
{
    return trackChoices({choice(QStringLiteral("auto"), QStringLiteral("Automatic"))}, audioTracks());
}

QString PlaybackOptionsDialogState::audioValue() const
{
    if (!_player)
        return QStringLiteral("auto");
    const QString current = _player->currentAudioTrack();
    // A current track that isn't in the list reads as "auto", so the value matches one of
    // audioChoices.
    return findTrack(audioTracks(), current) ? current : QStringLiteral("auto");
}

QVariantList PlaybackOptionsDialogState::speedChoices() const
{
    QVariantList list;
    for (double speed : PlaybackPreferences::speeds())
        list.append(choice(speedText(speed), speedLabel(speed)));
    return list;
}

QString PlaybackOptionsDialogState::speedValue() const
{
    // Live streams show normal speed whatever is saved, in line with what prepare applies.
    if (!options() || options()->isLive())
        return speedText(1.0);
    return speedText(options()->speed());
}

bool PlaybackOptionsDialogState::isLive() const
{
    return options() && options()->isLive();
}

QVariantList PlaybackOptionsDialogState::fitChoices() const
{
    QVariantList list;
    for (const auto &[value, label] : PlaybackPreferences::videoFits())
        list.append(choice(value, label));
    return list;
}

QString PlaybackOptionsDialogState::fitValue() const
{
    return options() ? options()->videoFit() : QStringLiteral("fit");
}

QVariantList PlaybackOptionsDialogState::audioLanguageChoices() const
{
    // The current value is passed along so that it appears in the list even when no audio track
    // has that language.
    return languageChoices(audioLanguageValue(), audioTracks());
}

QString PlaybackOptionsDialogState::audioLanguageValue() const
{
    return options() ? options()->audioLanguage() : QString();
}

QVariantList PlaybackOptionsDialogState::subtitleLanguageChoices() const
{
    return languageChoices(subtitleLanguageValue(), subtitleTracks());
}

QString PlaybackOptionsDialogState::subtitleLanguageValue() const
{
    return options() ? options()->subtitleLanguage() : QString();
}

// Turning subtitles on picks a concrete track where it can. The first track whose language is
// among the preferred codes wins, in track order. With tracks 1 (de) and 2 (en) and "en"
// preferred, track 2 is chosen; with no match it is track 1, and with no tracks "auto".
void PlaybackOptionsDialogState::setSubtitlesOn(bool on)
{
    if (!options())
        return;
    if (!on) {
        options()->chooseSubtitle(QStringLiteral("no"));
        return;
    }
    const PlayerTrackList tracks = subtitleTracks();
    const QStringList preferred = MpvLanguage::codes(options()->subtitleLanguage());
    for (const PlayerTrack &track : tracks) {
        // Tracks may lack a language or carry an empty one; these are skipped here but can still
        // be picked as the first track below.
        if (track.language && !track.language->isEmpty() && preferred.contains(track.language->toLower())) {
            options()->chooseSubtitle(track.id);
            return;
        }
    }
    options()->chooseSubtitle(tracks.isEmpty() ? QStringLiteral("auto") : tracks.first().id);
}

// The track list may have changed since the view was filled, so an identifier that is no longer
// listed falls back to "auto". "no" is passed on directly because it isn't a real track.
void PlaybackOptionsDialogState::chooseSubtitle(const QString &value)
{
    if (!options())
        return;
    if (value == QLatin1String("no"))
        options()->chooseSubtitle(value);
    else
        options()->chooseSubtitle(findTrack(subtitleTracks(), value) ? value : QStringLiteral("auto"));
}

void PlaybackOptionsDialogState::chooseAudio(const QString &value)
{
    if (options())
        options()->chooseAudio(findTrack(audioTracks(), value) ? value : QStringLiteral("auto"));
}

void PlaybackOptionsDialogState::chooseSpeed(const QString &value)
{
    bool ok = false;
    const double speed = value.toDouble(&ok);
    // Text that isn't a number is ignored here; whether the number is an allowed speed is decided
    // by setSpeed.
    if (options() && ok)
        options()->chooseSpeed(speed);
}

void PlaybackOptionsDialogState::chooseFit(const QString &value)
{
    // Passed on unchecked because setFit ignores unknown values.
    if (options())
        options()->chooseFit(value);
}

// Stored for later streams; the audio track now playing doesn't change.
void PlaybackOptionsDialogState::chooseAudioLanguage(const QString &code)
{
    if (options())
        options()->chooseAudioLanguage(code);
}

void PlaybackOptionsDialogState::chooseSubtitleLanguage(const QString &code)
{
    if (options())
        options()->chooseSubtitleLanguage(code);
}

// Only queues the request. The view sees the defaults when the options report the change.
void PlaybackOptionsDialogState::reset()
{
    if (options())
        options()->resetAll();
}

} // namespace velora
