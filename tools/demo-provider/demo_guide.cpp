/*
 * Builds the JSON guide and detail answers as plain text, computing the schedule from the stream
 * id and the time, so repeated requests agree and nothing is stored between calls. shortEpg and
 * fullEpg find a first slot with slotStart, then join the objects that entry writes, each with its
 * title from programmeTitle. vodInfo and seriesInfo turn the id back into a catalogue index by
 * subtracting 20001 or 5001, and remainders of that index choose between number and text values
 * and between regular and odd shapes. Ids are expected to start at those bases, and at 1001 for
 * channels.
 */
#include "demo_guide.h"

#include "demo_catalogue.h"

#include <QStringList>

namespace velora::demo {

namespace {

// Has to stay equal to the 1800-second slot in demo_playlist.cpp: both guides take their titles
// from programmeTitle, which counts slots of this length.
constexpr int kSlotMinutes = 30;

// Position and count both decide what is on: adding, removing or moving a show changes the
// schedule of the channels. Twelve half-hour shows repeat every six hours.
const char *const kShows[] = {"Morning Report", "World Today", "Match Day", "Cartoon Club", "Top Tracks", "Planet Wild",
                              "Late Show", "City Stories", "Kitchen Heroes", "Science Hour", "Classic Cinema", "Night Desk"};

// Base64 output holds no quote or backslash, so encoded titles can go into the JSON without
// escaping.
QByteArray b64(const QString &text)
{
    return text.toUtf8().toBase64();
}

// Adds the quotes but escapes nothing, so it only suits text such as Base64 or formatted dates.
QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

// The text carries no zone. It shows the time in the zone of the value passed in, which is local
// time for slots from slotStart.
QByteArray wallClock(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
}

// Writes one listing. The id leaves five digits for the position: stream 1001 at index 5 gives
// "100100005".
QByteArray entry(int streamId, const QDateTime &start, const QDateTime &now, bool archive, int index)
{
    const QDateTime end = start.addSecs(kSlotMinutes * 60);
    const QString title = programmeTitle(streamId, start);
    // The end is exclusive, so at exactly 10:30 the 10:30 programme is live and the 10:00 one is
    // not.
    const bool live = start <= now && now < end;
    QByteArray e = "{\"id\":\"" + QByteArray::number(streamId * 100000 + index) + "\",\"epg_id\":\"" + QByteArray::number(streamId)
                   + "\",\"title\":" + quoted(b64(title)) + ",\"lang\":\"en\"";
    // Half the entries carry both date texts and timestamps, the others only one of them.
    e += ",\"start\":" + quoted(wallClock(start)) + ",\"end\":" + quoted(wallClock(end));
    // Even positions get the timestamps as well, so a client has to cope with odd ones that have
    // only the date texts.
    if (index % 2 == 0)
        e += ",\"start_timestamp\":\"" + QByteArray::number(start.toSecsSinceEpoch()) + "\",\"stop_timestamp\":\""
             + QByteArray::number(end.toSecsSinceEpoch()) + "\"";
    e += ",\"description\":" + quoted(b64(QStringLiteral("%1 on %2: a programme of the Velora demo guide.").arg(title, channelName(streamId - 1001))));
    e += ",\"channel_id\":\"ch" + QByteArray::number(streamId) + ".demo\"";
    e += ",\"now_playing\":" + QByteArray(live ? "1" : "0");
    // Even on a catch-up channel the running and coming programmes report "0"; one that ends
    // exactly now already counts as past.
    e += ",\"has_archive\":" + QByteArray(archive && end <= now ? "1" : "0") + "}";
    return e;
}

} // namespace

// Rounds down to a multiple of 1800 seconds since the epoch: 10:47:12 is 1032 seconds into its
// slot and becomes 10:30:00. The result is in local time.
QDateTime slotStart(const QDateTime &at)
{
    const qint64 slot = kSlotMinutes * 60;
    const qint64 secs = at.toSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(secs - secs % slot);
}

// Each new slot moves one show along the list, and each higher stream id starts one show further
// on. When slot number plus stream id is a multiple of 12 the title is "Morning Report"; one slot
// later it is "World Today".
QString programmeTitle(int streamId, const QDateTime &start)
{
    const qint64 slot = start.toSecsSinceEpoch() / (kSlotMinutes * 60);
    return QString::fromLatin1(kShows[(slot + streamId) % (sizeof kShows / sizeof *kShows)]);
}

// Starts with the running programme. The limit is forced into 1 to 20, so 0 still gives one entry
// and 50 gives twenty. Archive is passed as false, which makes has_archive "0" throughout.
QByteArray shortEpg(int streamId, int limit, const QDateTime &now)
{
    QByteArray out = "{\"epg_listings\":[";
    const QDateTime first = slotStart(now);
    for (int i = 0; i < std::clamp(limit, 1, 20); ++i) {
        if (i)
            out += ',';
        out += entry(streamId, first.addSecs(qint64(i) * kSlotMinutes * 60), now, false, i);
    }
    return out + "]}";
}

// Covers 4 * 24 * 60 / 30 = 192 slots. The first 144 make up the three past days, so the running
// programme is at index 144 unless the clocks changed in between.
QByteArray fullEpg(int streamId, bool archive, const QDateTime &now)
{
    QByteArray out = "{\"epg_listings\":[";
    const QDateTime first = slotStart(now).addDays(-3);
    const int slotCount = 4 * 24 * 60 / kSlotMinutes;
    for (int i = 0; i < slotCount; ++i) {
        if (i)
            out += ',';
        out += entry(streamId, first.addSecs(qint64(i) * kSlotMinutes * 60), now, archive, i);
    }
    return out + "]}";
}

// Answers for one film. The movie_data part is built first because both shapes of the answer end
// with it.
QByteArray vodInfo(int streamId, const QString &baseUrl)
{
    const int index = streamId - 20001;
    const QString name = movieName(index);
    // The playlist picks .mkv or .mp4 by the same remainder; change both together or the two will
    // name different containers for one film.
    const QByteArray extension = index % 3 == 0 ? "mkv" : "mp4";
    const QByteArray data = "\"movie_data\":{\"stream_id\":" + QByteArray::number(streamId) + ",\"name\":\"" + name.toUtf8()
                            + "\",\"added\":\"1700000000\",\"category_id\":\"" + QByteArray::number(101 + index % 6)
                            + "\",\"container_extension\":\"" + extension + "\",\"custom_sid\":\"\",\"direct_source\":\"\"}";
    // Happens for indexes 3, 10, 17 and so on, for example stream 20004.
    if (index % 7 == 3) // some providers answer with an empty list for "info"
        return "{\"info\":[]," + data + "}";
    // Odd indexes send a quoted decimal and even ones a bare integer: index 5 gives "7.5" in
    // quotes, index 2 gives 9.
    const QByteArray rating = index % 2 ? "\"" + QByteArray::number(6 + index % 4) + ".5\"" : QByteArray::number(7 + index % 3);
    return "{\"info\":{\"kinopoisk_url\":\"\",\"tmdb_id\":\"" + QByteArray::number(1000 + index) + "\",\"name\":\"" + name.toUtf8()
           + "\",\"o_name\":\"" + name.toUtf8() + "\",\"cover_big\":\"" + baseUrl.toUtf8() + "/posters/" + QByteArray::number(streamId)
           + ".png\",\"movie_image\":\"" + baseUrl.toUtf8() + "/posters/" + QByteArray::number(streamId)
           + ".png\",\"releasedate\":\"" + QByteArray::number(1990 + index % 35) + "-05-01\",\"episode_run_time\":\""
           + QByteArray::number(85 + index % 40) + "\",\"youtube_trailer\":\"\",\"director\":\"A. Director\",\"actors\":\"First Actor, Second Actor\",\"cast\":\"First Actor, Second Actor\",\"description\":\"A demo film about "
           + name.toLower().toUtf8() + ".\",\"plot\":\"A demo film about " + name.toLower().toUtf8()
           + ".\",\"age\":\"\",\"country\":\"Nowhere\",\"genre\":\"Drama, Adventure\",\"backdrop_path\":[\"" + baseUrl.toUtf8()
           + "/posters/" + QByteArray::number(streamId) + ".png\"],\"duration_secs\":" + QByteArray::number((85 + index % 40) * 60)
           + ",\"duration\":\"01:" + QByteArray::number(25 + index % 30) + ":00\",\"rating\":" + rating + "}," + data + "}";
}

// Answers with one to three seasons of four episodes each. Season and episode texts grow side by
// side in one loop and are joined at the end.
QByteArray seriesInfo(int seriesId, const QString &baseUrl)
{
    const int index = seriesId - 5001;
    const int seasons = 1 + index % 3;
    // Series 5003 has index 2, so it is flat: its three seasons become one array of twelve
    // episodes instead of an object with the keys "1", "2" and "3".
    const bool flat = index % 4 == 2; // a few providers send one flat list
    QByteArray seasonsJson = "[";
    QByteArray episodes = flat ? "[" : "{";
    bool firstEpisode = true;
    for (int s = 1; s <= seasons; ++s) {
        if (s > 1)
            seasonsJson += ',';
        seasonsJson += "{\"air_date\":\"2020-01-01\",\"episode_count\":4,\"id\":" + QByteArray::number(seriesId * 10 + s)
                       + ",\"name\":\"Season " + QByteArray::number(s) + "\",\"overview\":\"\",\"season_number\":" + QByteArray::number(s)
                       + ",\"cover\":\"" + baseUrl.toUtf8() + "/posters/s" + QByteArray::number(seriesId) + ".png\"}";
        if (!flat)
            episodes += QByteArray(s > 1 ? "," : "") + "\"" + QByteArray::number(s) + "\":[";
        for (int e = 1; e <= 4; ++e) {
            // Season and episode can be read back from the id: series 5003, season 2, episode 4
            // gives 5003204.
            const int episodeId = seriesId * 1000 + s * 100 + e;
            // A flat list needs a comma before everything but its very first episode. In the keyed
            // form each season opens a new array, so the comma is left out at every episode 1.
            if (!(flat ? firstEpisode : e == 1))
                episodes += ',';
            firstEpisode = false;
            // Even episodes send episode_num and rating as texts, odd ones as numbers. The
            // duration text puts 5 + e after a fixed "2", giving 00:26:00 for 1560 seconds, which
            // works only while a season has at most four episodes.
            episodes += "{\"id\":\"" + QByteArray::number(episodeId) + "\",\"episode_num\":" + (e % 2 ? QByteArray::number(e) : '"' + QByteArray::number(e) + '"')
                        + ",\"title\":\"" + seriesName(index).toUtf8() + " - S" + QByteArray::number(s).rightJustified(2, '0') + "E"
                        + QByteArray::number(e).rightJustified(2, '0') + "\",\"container_extension\":\"mp4\",\"info\":{\"movie_image\":\""
                        + baseUrl.toUtf8() + "/posters/s" + QByteArray::number(seriesId) + ".png\",\"plot\":\"Episode " + QByteArray::number(e)
                        + ".\",\"duration_secs\":" + QByteArray::number(1500 + e * 60) + ",\"duration\":\"00:2" + QByteArray::number(5 + e)
                        + ":00\",\"rating\":" + (e % 2 ? QByteArray("7.5") : QByteArray("\"8\"")) + "},\"custom_sid\":\"\",\"added\":\"1700000000\",\"season\":"
                        + QByteArray::number(s) + ",\"direct_source\":\"\"}";
        }
        if (!flat)
            episodes += ']';
    }
    seasonsJson += ']';
    episodes += flat ? "]" : "}";
    return "{\"seasons\":" + seasonsJson + ",\"info\":{\"name\":\"" + seriesName(index).toUtf8() + "\",\"cover\":\"" + baseUrl.toUtf8()
           + "/posters/s" + QByteArray::number(seriesId) + ".png\",\"plot\":\"A demo series.\",\"cast\":\"\",\"director\":\"\",\"genre\":\"Drama\",\"releaseDate\":\"2020-01-01\",\"last_modified\":\"1700000000\",\"rating\":\"8\",\"rating_5based\":4,\"backdrop_path\":[],\"youtube_trailer\":\"\",\"episode_run_time\":\"25\",\"category_id\":\"201\"},\"episodes\":"
           + episodes + "}";
}

} // namespace velora::demo
