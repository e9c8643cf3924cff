/*
 * Reads, checks and writes the remembered playback choices, and holds the tables of speeds,
 * languages and picture fits they are checked against. fromMap() tests each field by itself, so
 * one bad entry costs only that field. copyWith() sends its result through toMap() and fromMap(),
 * so changed choices meet the same checks as stored ones. The language table also serves
 * languageCodes(), which widens a stored code to the spellings a track may carry.
 */
#include "core/player/playback_preferences.h"

#include "core/json/lenient.h"

#include <QRegularExpression>

namespace velora {

namespace {

// fromMap(), toMap() and copyWith() share these keys. Renaming one makes records stored earlier
// read as the default for that field.
constexpr QLatin1String kSubtitles("subtitles");
constexpr QLatin1String kAudioLanguage("audio_language");
constexpr QLatin1String kSubtitleLanguage("subtitle_language");
constexpr QLatin1String kSpeed("speed");
constexpr QLatin1String kVideoFit("video_fit");

// Cleans the text before testing it: " EN " reads as "en", while "english" does not fit the
// pattern and reads as empty, the same as no preference.
QString readLanguage(const Value &value)
{
    if (value.isNull())
        return {};
    const QString code = json::textForm(value).trimmed().toLower();
    return PlaybackPreferences::isLanguageCode(code) ? code : QString();
}

} // namespace

const QList<double> &PlaybackPreferences::speeds()
{
    // Each step is a multiple of 0.25, which a double holds exactly, so isSpeed() can compare with
    // plain equality.
    static const QList<double> list{0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    return list;
}

const QList<PlaybackLanguage> &PlaybackPreferences::languages()
{
    static const QList<PlaybackLanguage> list{
        {QStringLiteral("en"), QStringLiteral("English"), {QStringLiteral("eng")}},
        {QStringLiteral("es"), QStringLiteral("Spanish"), {QStringLiteral("spa")}},
        {QStringLiteral("fr"), QStringLiteral("French"), {QStringLiteral("fra"), QStringLiteral("fre")}},
        {QStringLiteral("de"), QStringLiteral("German"), {QStringLiteral("deu"), QStringLiteral("ger")}},
        {QStringLiteral("it"), QStringLiteral("Italian"), {QStringLiteral("ita")}},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), {QStringLiteral("por")}},
        {QStringLiteral("nl"), QStringLiteral("Dutch"), {QStringLiteral("nld"), QStringLiteral("dut")}},
        {QStringLiteral("pl"), QStringLiteral("Polish"), {QStringLiteral("pol")}},
        {QStringLiteral("ar"), QStringLiteral("Arabic"), {QStringLiteral("ara")}},
        {QStringLiteral("hi"), QStringLiteral("Hindi"), {QStringLiteral("hin")}},
        {QStringLiteral("ja"), QStringLiteral("Japanese"), {QStringLiteral("jpn")}},
        {QStringLiteral("ko"), QStringLiteral("Korean"), {QStringLiteral("kor")}},
        {QStringLiteral("zh"), QStringLiteral("Chinese"), {QStringLiteral("zho"), QStringLiteral("chi")}},
        {QStringLiteral("tr"), QStringLiteral("Turkish"), {QStringLiteral("tur")}},
        {QStringLiteral("ru"), QStringLiteral("Russian"), {QStringLiteral("rus")}},
    };
    return list;
}

const QList<std::pair<QString, QString>> &PlaybackPreferences::videoFits()
{
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("fit"), QStringLiteral("Original · fit")},
        {QStringLiteral("fill"), QStringLiteral("Fill · crop edges")},
        {QStringLiteral("stretch"), QStringLiteral("Stretch to window")},
        {QStringLiteral("16:9"), QStringLiteral("16:9")},
        {QStringLiteral("4:3"), QStringLiteral("4:3")},
    };
    return list;
}

bool PlaybackPreferences::isSpeed(double speed)
{
    return speeds().contains(speed);
}

bool PlaybackPreferences::isVideoFit(const QString &fit)
{
    for (const auto &[value, label] : videoFits())
        if (value == fit)
            return true;
    return false;
}

bool PlaybackPreferences::isLanguageCode(const QString &code)
{
    // Tests the shape only, not the table: "en", "eng" and "pt-br" pass, and so does "sv", which
    // is not offered. "EN" fails, so callers lower the case first.
    static const QRegularExpression pattern(QStringLiteral("^[a-z]{2,3}(-[a-z]{2,4})?$"));
    return pattern.match(code).hasMatch();
}

PlaybackPreferences PlaybackPreferences::fromMap(const Value &value)
{
    PlaybackPreferences preferences;
    if (!value.isMap())
        return preferences;
    const ValueMap &map = value.toMap();

    const Value speed = map.value(kSpeed);
    // The number is parsed from its text form. A value such as 1.3 parses but is not in the list,
    // so the speed stays 1.0.
    if (!speed.isNull()) {
        bool ok = false;
        const double parsed = json::textForm(speed).trimmed().toDouble(&ok);
        if (ok && isSpeed(parsed))
            preferences.speed = parsed;
    }
    const Value subtitles = map.value(kSubtitles);
    // Only a real boolean counts; a text such as "false" leaves the default of true.
    if (subtitles.isBool())
        preferences.subtitles = subtitles.toBool();
    preferences.audioLanguage = readLanguage(map.value(kAudioLanguage));
    preferences.subtitleLanguage = readLanguage(map.value(kSubtitleLanguage));
    const Value fit = map.value(kVideoFit);
    if (fit.isString() && isVideoFit(fit.toString()))
        preferences.videoFit = fit.toString();
    return preferences;
}

ValueMap PlaybackPreferences::toMap() const
{
    return ValueMap{
        {kSubtitles, Value(subtitles)},
        {kAudioLanguage, Value(audioLanguage)},
        {kSubtitleLanguage, Value(subtitleLanguage)},
        {kSpeed, Value(speed)},
        {kVideoFit, Value(videoFit)},
    };
}

PlaybackPreferences PlaybackPreferences::copyWith(const Changes &changes) const
{
    // The changes are laid over the map and the whole map is read again. A refused value therefore
    // falls to the default, not to the previous one: asking for speed 3.0 on a record holding 1.5
    // gives 1.0.
    ValueMap map = toMap();
    if (changes.subtitles)
        map.insert(kSubtitles, Value(*changes.subtitles));
    if (changes.audioLanguage)
        map.insert(kAudioLanguage, Value(*changes.audioLanguage));
    if (changes.subtitleLanguage)
        map.insert(kSubtitleLanguage, Value(*changes.subtitleLanguage));
    if (changes.speed)
        map.insert(kSpeed, Value(*changes.speed));
    if (changes.videoFit)
        map.insert(kVideoFit, Value(*changes.videoFit));
    return fromMap(Value(std::move(map)));
}

QString languageCodes(const QString &code)
{
    for (const PlaybackLanguage &language : PlaybackPreferences::languages()) {
        // Only the stored two-letter code is matched: "de" gives "de,deu,ger", but "ger" comes
        // back alone.
        if (language.code == code)
            return (QStringList{code} + language.otherCodes).join(QLatin1Char(','));
    }
    return code;
}

QStringList MpvLanguage::codes(const QString &code)
{
    // A code outside the table gives a list of one, and an empty code gives one empty entry, so
    // the list is not empty.
    return languageCodes(code).split(QLatin1Char(','));
}

} // namespace velora
