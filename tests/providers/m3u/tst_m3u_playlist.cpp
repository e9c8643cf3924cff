/*
 * Checks how playlist text becomes channels with names, ids, groups, request headers, DRM notes
 * and catchup settings, and how entries that cannot be used are counted. Many tests read a short
 * body in one call and look at the playlist it gives. Others feed a reader piece by piece, call
 * finish and compare the result with a reading of the whole body. For that, describe flattens a
 * playlist into strings, and variedPlaylist generates a large body in which many forms of line are
 * mixed. The sort of hashed rows and the arena that stores texts are tested on their own.
 */
#include "providers/m3u/hash_order.h"
#include "providers/m3u/m3u_playlist.h"

#include <QRandomGenerator>

#include <algorithm>

#include <QTest>

using namespace velora;
using namespace velora::m3u;

// Lets a data column hold the enum and QFETCH read it back with its own type.
Q_DECLARE_METATYPE(velora::m3u::CatchupMode)

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Everything a reader keeps of a playlist, for comparing two reads.
QStringList describe(const M3uPlaylist &p)
{
    // The order is one line per channel, the guide addresses, the unreadable count with the error,
    // then one line of category ids per kind. Three channels give 3 + 2 + 3 = 8 lines.
    // anySplitReadsTheSame picks lines by index, so a change of order here must be made there too.
    QStringList out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const Channel c = p.channel(i);
        // Optional fields that are missing are written as empty strings, so a missing and an empty
        // value look the same here. A field left out of this line can differ between two readings
        // without any test that uses describe noticing.
        QString line = c.id + u'|' + c.name + u'|' + c.categoryId + u'|' + c.logoUrl.value_or(QString()) + u'|'
                       + c.epgChannelId.value_or(QString()) + u'|' + (c.streamUrl ? c.streamUrl->toString() : QString()) + u'|'
                       + QString::number(c.tvArchiveDuration) + u'|' + QString::number(p.entry(i).shiftSeconds) + u'|'
                       + p.notPlayableReason(i).value_or(QString()) + u'|' + p.text(p.entry(i).kodiProps) + u'|'
                       + QString::number(int(p.entry(i).catchupMode)) + u'|' + p.text(p.entry(i).catchupSource) + u'|'
                       + QString::number(int(p.entry(i).kind));
        for (const auto &[name, value] : p.headers(i))
            line += u'|' + QString::fromUtf8(name + ": " + value);
        out << line;
    }
    out << p.guideAddresses().join(u',') << QString::number(p.unreadable()) + u'|' + p.error().value_or(QString());
    // Categories are asked for one kind at a time, so a group that moved from one kind to another
    // shows up as a difference.
    for (EntryKind kind : {EntryKind::Live, EntryKind::Movie, EntryKind::Series}) {
        QString categories;
        for (const ContentCategory &category : p.categories(kind))
            categories += category.id + u';';
        out << categories;
    }
    return out;
}

// A large playlist of every kind of line, made the same each time: attributes quoted
// and not, CRLF, options before and after #EXTINF, DRM, #EXTGRP, bare addresses,
// entries that cannot be read, repeated ids, runs of comments longer than a small
// part, lines over the length limit, lines of vertical tabs and form feeds, and a
// second #EXTM3U line that changes the defaults halfway.
QByteArray variedPlaylist(int entries)
{
    // These defaults, append and 3 days, hold until the second header line halfway through the
    // body.
    QByteArray out = "#EXTM3U url-tvg=\"http://g/1.xml\" catchup=\"append\" catchup-days=3\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The names repeat after 37 entries, and each block of 2000 entries has its own set: entry
        // 1999 is in Group 1, entry 2000 in Group 102. New categories therefore keep appearing
        // late in the body, not just in its first part.
        const QByteArray group = "Group " + QByteArray::number(i % 37 + (i / 2000) * 100);
        const QByteArray eol = i % 5 == 0 ? "\r\n" : "\n";
        // These options stand before the #EXTINF line they belong to. The moduli used in this
        // loop, such as 11, 13, 17 and 19, share no factor, so the special cases meet in changing
        // combinations.
        switch (i % 11) {
        case 0:
            out += "#EXTVLCOPT:http-user-agent=Agent" + n + eol;
            break;
        case 1:
            out += "#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha" + eol;
            break;
        case 2:
            out += "#EXTGRP:Grp " + QByteArray::number(i % 3) + eol;
            break;
        default:
            break;
        }
        // This branch and the next skip the rest of the loop body, the halfway header included.
        // That header is written only if entries / 2 passes both tests. The sizes in use do: 6000
        // leaves 7 and 16, and 50000 leaves 2 and 3. Check this when choosing another size.
        if (i % 13 == 4) {
            out += "http://s/bare/" + n + ".ts" + eol; // an address alone
            continue;
        }
        if (i % 17 == 5) {
            out += "#EXTINF:-1,No address " + n + eol; // dropped, counted
            continue;
        }
        // The shared id dup makes the reader number repeated ids across the whole body. The tvg-id
        // is unquoted and ends at a blank, while an unquoted tvg-shift can stand right before the
        // comma that starts the name. The name holds a comma of its own, which must not cut it.
        out += "#EXTINF:-1 tvg-id=" + (i % 7 == 0 ? QByteArray("dup") : "id" + n) + " tvg-name=\"Name " + n
               + "\" tvg-logo=\"http://l/" + n + ".png\" group-title=\"" + (i % 19 == 0 ? QByteArray() : group) + "\""
               + (i % 3 == 0 ? " tvg-shift=-2" : "") + (i % 23 == 0 ? " catchup=\"default\" catchup-source=\"?s={utc}\"" : "")
               + ",Channel " + n + ", the " + n + eol;
        // Here the option follows #EXTINF, unlike those of the switch above; both places must lead
        // to the same entry.
        if (i % 29 == 0)
            out += "#EXTVLCOPT:http-referrer=http://r/" + n + eol;
        const char *path = i % 31 == 0 ? "/movie/" : i % 41 == 0 ? "/series/" : "/live/";
        // The scheme is decided first. For i = 1333, which both 31 and 43 divide, the address is
        // an ftp one and the /movie/ path goes unused.
        out += i % 43 == 0 ? "ftp://s/" + n + eol // a scheme the player cannot open
                           : "http://s" + QByteArray(path) + n + ".ts|Referer=http://x/" + n + eol;
        // 400 comment lines come to 16690 bytes, more than the parts of 512, 4096 and 8192 bytes
        // in partsReadAsOne. A part can thus hold no entry at all, while an entry's state still
        // has to reach the next one.
        if (i % 997 == 0) {
            for (int c = 0; c < 400; ++c)
                out += "# a comment line between the entries, " + QByteArray::number(c) + "\n";
            out += "\n\n";
        }
        if (i % 1499 == 7) // seen as blank, then an entry whose address follows
            out += "\f\n\v#EXTINF:-1,Spaced " + n + "\n\v\n";
        // The scheme and host come on top of kMaxLine characters, so this line is over the limit
        // whatever its value.
        if (i % 1499 == 8) // dropped with its entry, counted once
            out += "#EXTINF:-1,Too long\nhttp://s/" + QByteArray(M3uReader::kMaxLine, 'x') + "\n";
        // Entries after this line take their defaults from it, those before it from the first
        // header. A part that begins later in the body does not contain this line, yet must read
        // as if it had seen it.
        if (i == entries / 2)
            out += "#EXTM3U x-tvg-url=\"http://g/2.xml\" tvg-shift=1 catchup=\"shift\" catchup-days=7\n";
    }
    // The body ends without a line break and with an entry still waiting for its address, so the
    // end of the input has to settle both.
    out += "#EXTINF:-1,Last without an address\n#KODIPROP:x=y";
    return out;
}

} // namespace

// No test leaves state for another: each builds its own input and its own readers, so a test can
// be run alone or moved.
class TestM3uPlaylist : public QObject
{
    Q_OBJECT

private slots:
    void attributes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tvgId");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("logo");
        QTest::addColumn<int>("shift");
        QTest::addColumn<CatchupMode>("mode");
        QTest::addColumn<int>("days");

        QTest::newRow("quoted") << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"bbc1.uk\" tvg-name=\"BBC One\" tvg-logo=\"http://l/1.png\" "
                                              "group-title=\"UK\",BBC One HD\nhttp://s/1.ts\n")
                                << "BBC One HD" << "bbc1.uk" << "UK" << "http://l/1.png" << 0 << CatchupMode::None << 0;
        QTest::newRow("unquoted values end at a blank")
            << QByteArray("#EXTINF:-1 tvg-id=abc.de group-title=News tvg-logo=http://l/a.png,ABC News\nhttp://s/2.ts\n") << "ABC News"
            << "abc.de" << "News" << "http://l/a.png" << 0 << CatchupMode::None << 0;
        // One comma ends both the unquoted value and the attributes, so the group is News and the
        // name CNN.
        QTest::newRow("unquoted value before the name comma")
            << QByteArray("#EXTINF:-1 group-title=News,CNN\nhttp://s/3.ts\n") << "CNN" << "" << "News" << "" << 0 << CatchupMode::None << 0;
        // The name starts after the first comma outside quotes. Later commas and = signs belong to
        // it and must not be read as attributes.
        QTest::newRow("name keeps = and commas") << QByteArray("#EXTINF:-1 tvg-name=\"Sky F1\",Sky F1=HD, UK\nhttp://s/4.ts\n")
                                                 << "Sky F1=HD, UK" << "" << "" << "" << 0 << CatchupMode::None << 0;
        QTest::newRow("comma inside quotes") << QByteArray("#EXTINF:-1 group-title=\"News, World\",CNN Intl\nhttp://s/5.ts\n")
                                             << "CNN Intl" << "" << "News, World" << "" << 0 << CatchupMode::None << 0;
        QTest::newRow("tvg-id in any letter case") << QByteArray("#EXTINF:-1 TVG-ID=\"Up.1\" Group-Title=\"G\",Up\nhttp://s/6.ts\n")
                                                   << "Up" << "Up.1" << "G" << "" << 0 << CatchupMode::None << 0;
        QTest::newRow("single quotes") << QByteArray("#EXTINF:-1 tvg-id='q1' group-title='A B',Q\nhttp://s/7.ts\n") << "Q" << "q1" << "A B"
                                       << "" << 0 << CatchupMode::None << 0;
        // The byte-order mark has to be skipped before the first line can match #EXTM3U, and the
        // carriage return must not stay on the name or the address.
        QTest::newRow("CRLF and byte-order mark")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1 tvg-id=\"c\" group-title=\"G\",Crlf\r\nhttp://s/8.ts\r\n") << "Crlf" << "c" << "G"
            << "" << 0 << CatchupMode::None << 0;
        QTest::newRow("EXTGRP gives the group") << QByteArray("#EXTINF:-1,Grp\n#EXTGRP:Films\nhttp://s/9.ts\n") << "Grp" << "" << "Films"
                                                << "" << 0 << CatchupMode::None << 0;
        // The #EXTGRP line comes later but fills the group only where the entry has none.
        QTest::newRow("group-title wins over EXTGRP")
            << QByteArray("#EXTINF:-1 group-title=\"A\",Grp\n#EXTGRP:B\nhttp://s/9.ts\n") << "Grp" << "" << "A" << "" << 0
            << CatchupMode::None << 0;
        // The playlist gives hours and the entry keeps seconds: 1.5 * 3600 = 5400, and -2 in the
        // next row gives -7200.
        QTest::newRow("tvg-shift in hours") << QByteArray("#EXTINF:-1 tvg-shift=\"+1.5\",S\nhttp://s/10.ts\n") << "S" << "" << "" << "" << 5400
                                            << CatchupMode::None << 0;
        QTest::newRow("negative tvg-shift") << QByteArray("#EXTINF:-1 tvg-shift=-2,S\nhttp://s/10.ts\n") << "S" << "" << "" << "" << -7200
                                            << CatchupMode::None << 0;
        QTest::newRow("header tvg-shift is the default")
            << QByteArray("#EXTM3U tvg-shift=1\n#EXTINF:-1,S\nhttp://s/10.ts\n") << "S" << "" << "" << "" << 3600 << CatchupMode::None << 0;
        QTest::newRow("catchup default with days")
            << QByteArray("#EXTINF:-1 catchup=\"default\" catchup-days=\"3\" catchup-source=\"http://a/{utc}\",C\nhttp://s/11.ts\n") << "C"
            << "" << "" << "" << 0 << CatchupMode::Default << 3;
        QTest::newRow("catchup-type spelling") << QByteArray("#EXTINF:-1 catchup-type=\"flussonic\" catchup-days=\"5\",C\nhttp://s/ch/mpegts\n")
                                               << "C" << "" << "" << "" << 0 << CatchupMode::Flussonic << 5;
        // No mode is named here. Days given as timeshift alone mean Shift, while catchup-days
        // together with a source, as in the next row, mean Default.
        QTest::newRow("timeshift days alone") << QByteArray("#EXTINF:-1 timeshift=\"2\",T\nhttp://s/12.ts\n") << "T" << "" << "" << ""
                                              << 0 << CatchupMode::Shift << 2;
        QTest::newRow("days with a source") << QByteArray("#EXTINF:-1 catchup-days=4 catchup-source=\"http://b/${start}\",T\nhttp://s/12.ts\n")
                                            << "T" << "" << "" << "" << 0 << CatchupMode::Default << 4;
        // The entry itself says nothing about catchup, so mode and days both come from the header
        // line.
        QTest::newRow("header catchup defaults")
            << QByteArray("#EXTM3U catchup=\"append\" catchup-days=\"7\" catchup-source=\"?u={utc}\"\n#EXTINF:-1,H\nhttp://s/13.ts\n") << "H"
            << "" << "" << "" << 0 << CatchupMode::Append << 7;
        QTest::newRow("empty name falls back to tvg-name")
            << QByteArray("#EXTINF:-1 tvg-name=\"Only Tvg\",\nhttp://s/14.ts\n") << "Only Tvg" << "" << "" << "" << 0 << CatchupMode::None << 0;
        QTest::newRow("bare address is its own name") << QByteArray("http://s/15.ts\n") << "http://s/15.ts" << "" << "" << "" << 0
                                                      << CatchupMode::None << 0;
        // The escapes are UTF-8 bytes. Name and group must come out as the same text, with the
        // blank after the emoji kept.
        QTest::newRow("emoji and right-to-left")
            << QByteArray("#EXTINF:-1 group-title=\"\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\",\xF0\x9F\x8E\xAC \xD8\xA7\xD9\x84\xD8\xAC\xD8\xB2\xD9\x8A\xD8\xB1\xD8\xA9\n"
                          "http://s/16.ts\n")
            << QString::fromUtf8("\xF0\x9F\x8E\xAC \xD8\xA7\xD9\x84\xD8\xAC\xD8\xB2\xD9\x8A\xD8\xB1\xD8\xA9") << ""
            << QString::fromUtf8("\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A") << "" << 0 << CatchupMode::None << 0;
    }

    void attributes()
    {
        QFETCH(QByteArray, body);
        const M3uPlaylist p = M3uReader::read(body);
        // A failed QCOMPARE leaves the test, so channel(0) below is reached only when there is an
        // entry.
        QCOMPARE(p.size(), 1);
        QCOMPARE(p.unreadable(), 0);
        const Channel c = p.channel(0);
        QTEST(c.name, "name");
        QTEST(c.epgChannelId.value_or(QString()), "tvgId");
        QTEST(c.categoryId, "group");
        QTEST(c.logoUrl.value_or(QString()), "logo");
        QTEST(int(p.entry(0).shiftSeconds), "shift");
        QTEST(p.entry(0).catchupMode, "mode");
        QTEST(int(c.tvArchiveDuration), "days");
        // QTEST can only compare a value with a column as it stands. The mode is fetched as a
        // variable here because the archive flag is derived from it: set for every mode but None.
        QFETCH(CatchupMode, mode);
        QCOMPARE(c.tvArchive, mode != CatchupMode::None);
    }

    // The radix sort agrees with a stable comparison sort by key, also when many
    // rows share a key or a whole hash.
    void sortByHash_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<quint32>("distinctKeys");
        QTest::newRow("none") << 0 << 1u;
        QTest::newRow("one") << 1 << 1u;
        // Zero stands for random hashes used as they are, without a limit on the keys.
        QTest::newRow("all keys differ") << 5000 << 0u;
        QTest::newRow("few keys") << 5000 << 7u;
        QTest::newRow("one key") << 300 << 1u;
    }
    void sortByHash()
    {
        QFETCH(int, rows);
        QFETCH(quint32, distinctKeys);
        // The fixed seed gives the same rows on each run, so a failure can be repeated.
        QRandomGenerator random(42);
        std::vector<HashedRow> sorted;
        for (int i = 0; i < rows; ++i) {
            quint64 hash = random.generate64();
            // The chosen key goes into the upper 32 bits, and four random bits stay at the bottom.
            // Seven keys give at most 7 * 16 = 112 hashes for 5000 rows, so many rows share a
            // whole hash. The product wraps at 32 bits, which spreads the small key numbers over
            // the range.
            if (distinctKeys > 0)
                hash = (quint64(random.bounded(distinctKeys) * 0x9e3779b9u) << 32) | (hash & 0xf);
            // Row numbers rise in input order, so they later show whether rows with equal keys
            // kept their order.
            sorted.push_back({hash, quint32(i)});
        }
        std::vector<HashedRow> expected = sorted;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const HashedRow &a, const HashedRow &b) { return sortKey(a.hash) < sortKey(b.hash); });
        // The namespace is needed: inside this class the plain name finds the test slot.
        m3u::sortByHash(sorted);
        QCOMPARE(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            // Comparing the row catches a sort that is ordered but not stable; comparing the hash
            // catches one that parted a hash from its row.
            QCOMPARE(sorted[i].row, expected[i].row);
            QCOMPARE(sorted[i].hash, expected[i].hash);
        }
    }

    void stableIds()
    {
        // tvg-id, else the address; an SD and an HD copy of one tvg-id both keep it for the guide.
        const M3uPlaylist p = M3uReader::read("#EXTINF:-1 tvg-id=\"one\",One SD\nhttp://s/1.ts\n#EXTINF:-1 tvg-id=\"one\",One HD\nhttp://s/1hd.ts\n"
                                              "#EXTINF:-1,No Id\nhttp://s/2.ts?token=x\n#EXTINF:-1 tvg-id=\"one\",One 4K\nhttp://s/1uhd.ts\n");
        QCOMPARE(p.size(), 4);
        QCOMPARE(p.channel(0).id, QStringLiteral("one"));
        // Copies are numbered from 2 in reading order. The entry without a tvg-id in between does
        // not disturb the count, so the fourth entry becomes one#3.
        QCOMPARE(p.channel(1).id, QStringLiteral("one#2"));
        QCOMPARE(p.channel(2).id, QStringLiteral("http://s/2.ts?token=x"));
        QCOMPARE(p.channel(3).id, QStringLiteral("one#3"));
        for (int i : {0, 1, 3})
            QCOMPARE(p.channel(i).epgChannelId, std::optional<QString>(QStringLiteral("one")));
    }

    void headers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Headers>("headers");
        // http-referrer comes out as Referer. network-caching names no request header, so four
        // option lines give three headers.
        QTest::newRow("EXTVLCOPT") << QByteArray("#EXTINF:-1,H\n#EXTVLCOPT:http-user-agent=Mozilla/5.0 (X11)\n#EXTVLCOPT:http-referrer=http://r/\n"
                                                 "#EXTVLCOPT:http-origin=http://o\n#EXTVLCOPT:network-caching=1000\nhttp://s/1.ts\n")
                                   << Headers{{"User-Agent", "Mozilla/5.0 (X11)"}, {"Referer", "http://r/"}, {"Origin", "http://o"}};
        QTest::newRow("options before EXTINF") << QByteArray("#EXTVLCOPT:http-user-agent=UA1\n#EXTINF:-1,H\nhttp://s/1.ts\n")
                                               << Headers{{"User-Agent", "UA1"}};
        // Percent escapes in the tail are decoded, so My%20Player becomes My Player. The & between
        // two headers is a separator and part of neither.
        QTest::newRow("pipe form") << QByteArray("#EXTINF:-1,H\nhttp://s/1.m3u8|User-Agent=My%20Player&Referer=http%3A%2F%2Fr%2F\n")
                                   << Headers{{"User-Agent", "My Player"}, {"Referer", "http://r/"}};
        // Names match in any letter case: user-agent in the tail replaces the value of the option
        // line, and a single header is left.
        QTest::newRow("pipe overrides option") << QByteArray("#EXTINF:-1,H\n#EXTVLCOPT:http-user-agent=A\nhttp://s/1.ts|user-agent=B\n")
                                               << Headers{{"User-Agent", "B"}};
        // %0D%0A decodes to a line break, which inside a value would start a header line of its
        // own in the request. The whole User-Agent is dropped, not shortened, and the Referer
        // beside it stays.
        QTest::newRow("line breaks in a value are refused")
            << QByteArray("#EXTINF:-1,H\nhttp://s/1.ts|User-Agent=A%0D%0AX-Evil:%201&Referer=http://ok/\n") << Headers{{"Referer", "http://ok/"}};
        QTest::newRow("bad header name refused") << QByteArray("#EXTINF:-1,H\nhttp://s/1.ts|Bad Name=1&X-Token=abc\n")
                                                 << Headers{{"X-Token", "abc"}};
        QTest::newRow("headers stay with their entry")
            << QByteArray("#EXTINF:-1,A\n#EXTVLCOPT:http-user-agent=UA\nhttp://s/a.ts\n#EXTINF:-1,H\nhttp://s/1.ts\n") << Headers{};
    }

    void headers()
    {
        QFETCH(QByteArray, body);
        // The alias matters here: written out, the type holds a comma, which the macro would take
        // as the end of its first argument.
        QFETCH(Headers, headers);
        const M3uPlaylist p = M3uReader::read(body);
        QCOMPARE(p.unreadable(), 0);
        // The last entry is the one examined. In the row with two entries this shows that the
        // first one's user agent did not carry over.
        QCOMPARE(p.headers(p.size() - 1), headers);
        // The address handed to the player carries no header tail.
        QVERIFY(!p.channel(p.size() - 1).streamUrl->toString().contains(u'|'));
    }

    void kodiPropertiesAndDrm()
    {
        // The first entry's properties stand before its #EXTINF line, the second's after it. The
        // address line closes an entry, so the three properties of the first must not reach the
        // second.
        const M3uPlaylist p = M3uReader::read(
            "#EXTM3U\n#KODIPROP:inputstream.adaptive.manifest_type=mpd\n#KODIPROP:inputstream.adaptive.license_type=com.widevine.alpha\n"
            "#KODIPROP:inputstream.adaptive.license_key=https://lic.example/key\n#EXTINF:-1 tvg-id=\"d\",Drm One\nhttps://s/d.mpd\n"
            "#EXTINF:-1,Plain\n#KODIPROP:inputstream.adaptive.manifest_type=hls\nhttps://s/p.m3u8\n");
        QCOMPARE(p.size(), 2);
        QCOMPARE(p.notPlayableReason(0),
                 std::optional<QString>(QStringLiteral("This channel is protected by DRM (com.widevine.alpha), which this player cannot play.")));
        // Properties are kept in reading order without their #KODIPROP: prefix, each ended by a
        // line break.
        QCOMPARE(p.text(p.entry(0).kodiProps), QStringLiteral("inputstream.adaptive.manifest_type=mpd\n"
                                                              "inputstream.adaptive.license_type=com.widevine.alpha\n"
                                                              "inputstream.adaptive.license_key=https://lic.example/key\n"));
        // A manifest type alone says nothing about DRM, so the entry stays playable.
        QVERIFY(!p.notPlayableReason(1));
        QCOMPARE(p.text(p.entry(1).kodiProps), QStringLiteral("inputstream.adaptive.manifest_type=hls\n"));
        // A key alone still needs a licence.
        const M3uPlaylist keyOnly = M3uReader::read("#KODIPROP:inputstream.adaptive.license_key=abc:def\n#EXTINF:-1,K\nhttps://s/k.mpd\n");
        // Without a license type there is no name to put in the brackets, so the word DRM stands
        // there.
        QCOMPARE(keyOnly.notPlayableReason(0),
                 std::optional<QString>(QStringLiteral("This channel is protected by DRM (DRM), which this player cannot play.")));
    }

    void schemesAndUnreadableEntries()
    {
        const M3uPlaylist p = M3uReader::read("#EXTM3U\n"
                                              "#EXTINF:-1,Http\nhttp://s/1.ts\n#EXTINF:-1,Https\nhttps://s/2.m3u8\n"
                                              "#EXTINF:-1,Udp\nudp://@239.0.0.1:1234\n#EXTINF:-1,Rtp\nrtp://239.0.0.2:5000\n"
                                              "#EXTINF:-1,Rtmp\nrtmp://s/live/3\n#EXTINF:-1,Rtsp\nrtsp://cam/4\n"
                                              "#EXTINF:-1,File\nfile:///etc/passwd\n#EXTINF:-1,Script\njavascript:alert(1)\n"
                                              "#EXTINF:-1,No address\n#EXTINF:-1,Relative\nlive/5.ts\n#EXTINF:-1,Last without address\n");
        QStringList names;
        for (qsizetype i = 0; i < p.size(); ++i)
            names << p.channel(i).name;
        QCOMPARE(names, QStringList({"Http", "Https", "Udp", "Rtp", "Rtmp", "Rtsp"}));
        // File and Script have schemes that are not accepted, Relative has no scheme, and two
        // entries have no address. Of those two, one is given up when the next #EXTINF arrives,
        // the other when the input ends.
        QCOMPARE(p.unreadable(), 5);
        QCOMPARE(p.unreadableMessage(), QStringLiteral("5 entries could not be read"));
        QCOMPARE(M3uPlaylist::unreadableMessage(1), QStringLiteral("1 entry could not be read"));
        // Zero gives an empty text, so there is nothing to show when every entry was read.
        QCOMPARE(M3uPlaylist::unreadableMessage(0), QString());
    }

    void guideAddresses()
    {
        const M3uPlaylist p = M3uReader::read("#EXTM3U url-tvg=\"http://g/a.xml.gz, http://g/b.xml\" x-tvg-url=\"http://g/b.xml,http://g/c.xz\"\n"
                                              "#EXTINF:-1,A\nhttp://s/1.ts\n");
        // Both attributes are split at commas and trimmed. b.xml is named in both and kept once,
        // at its first place.
        QCOMPARE(p.guideAddresses(), QStringList({"http://g/a.xml.gz", "http://g/b.xml", "http://g/c.xz"}));
    }

    void kindsAndCategories()
    {
        const M3uPlaylist p = M3uReader::read("#EXTINF:-1 group-title=\"News\",N1\nhttp://s/live/u/p/1.ts\n"
                                              "#EXTINF:-1 group-title=\"Action\",Film\nhttp://s/movie/u/p/2.mkv\n"
                                              "#EXTINF:-1 group-title=\"News\",N2\nhttp://s/live/u/p/3.ts\n"
                                              "#EXTINF:-1 group-title=\"Drama\",Ep\nhttp://s/series/u/p/4.mp4\n"
                                              "#EXTINF:-1 group-title=\"Sport\",S1\nhttp://s/live/u/p/5.ts\n"
                                              "#EXTINF:-1 group-title=\"News\",Doc\nhttp://s/movie/u/p/6.mp4\n");
        auto names = [](const QList<ContentCategory> &list) {
            QStringList out;
            for (const ContentCategory &c : list)
                out << c.id + u'=' + c.name;
            return out;
        };
        // An entry's kind follows from /movie/ or /series/ in its address. News holds live
        // channels and a film, so it is a category of both kinds, and its two live channels list
        // it only once.
        QCOMPARE(names(p.categories(EntryKind::Live)), QStringList({"News=News", "Sport=Sport"}));
        QCOMPARE(names(p.categories(EntryKind::Movie)), QStringList({"Action=Action", "News=News"}));
        QCOMPARE(names(p.categories(EntryKind::Series)), QStringList({"Drama=Drama"}));
        QCOMPARE(p.entry(1).kind, EntryKind::Movie);
        QCOMPARE(p.entry(3).kind, EntryKind::Series);
        QCOMPARE(p.entry(4).kind, EntryKind::Live);
    }

    void notAPlaylist_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("stopsEarly"); // fed in pieces, the reader stops before the end
        QTest::newRow("html") << QByteArray("\n  <!DOCTYPE html><html><body>Login</body></html>\nhttp://s/1.ts\n")
                              << "The address returned a web page, not a playlist." << false;
        QTest::newRow("json") << QByteArray("{\"user_info\":{\"auth\":0}}") << "The address did not return a playlist." << false;
        // Past the length of a line kept: still told apart, not one entry that could not be read.
        QTest::newRow("json on one long line")
            << "\xEF\xBB\xBF [" + QByteArray(M3uReader::kMaxLine + 100000, '1') + "]\nhttp://s/1.ts\n"
            << "The address did not return a playlist." << true;
        // A live channel's address given as the playlist's: MPEG-TS packets, then more.
        QByteArray packets;
        // A packet is 4 bytes of header and 184 of filling, 188 in all, so 20000 of them make
        // 3760000 bytes. The length 4 must be given because the header holds a NUL, at which the
        // literal would otherwise be cut.
        for (int i = 0; i < 20000; ++i)
            packets += QByteArray("\x47\x01\x00\x10", 4) + QByteArray(184, char(0xff));
        QTest::newRow("transport stream") << packets << "The address did not return a playlist." << true;
        QByteArray ts = packets;
        // With each NUL replaced, the data has to be recognised by something other than a NUL
        // byte.
        ts.replace(char(0), char(1));
        QTest::newRow("transport stream without a NUL") << ts << "The address did not return a playlist." << true;
        // The entry lies in the first piece of 4096 bytes and the NUL at offset 5036 in the
        // second, which is also the last. An entry already read must be given up again, and
        // nothing is left to stop early for.
        QTest::newRow("binary after entries") << "#EXTM3U\n#EXTINF:-1,A\nhttp://s/1.ts\n" + QByteArray(5000, 'x') + "\n" + QByteArray(1, '\0') + "\n"
                                              << "The address did not return a playlist." << false;
        // The NUL is at offset 108, but its line ends only in the last piece. To stop early, the
        // reader has to notice it before the line is complete.
        QTest::newRow("binary") << "#EXTM3U\n" + QByteArray(100, 'x') + QByteArray(1, '\0') + QByteArray(200000, 'y') + "\nhttp://s/1.ts\n"
                                << "The address did not return a playlist." << true;
        // Text, but megabytes of it without an entry: a log, a stream of text, not a playlist.
        QByteArray text;
        // The size goes past kProbeBytes by 200000 bytes, so the limit is reached with many pieces
        // still to come. The valid entry added at the end comes too late to count.
        while (text.size() < M3uReader::kProbeBytes + 200000)
            text += "line of a log that is no playlist at all\n";
        QTest::newRow("text without entries") << text + "#EXTINF:-1,Late\nhttp://s/1.ts\n" << "The address did not return a playlist." << true;
    }

    void notAPlaylist()
    {
        QFETCH(QByteArray, body);
        const M3uPlaylist p = M3uReader::read(body);
        QFETCH(bool, stopsEarly);
        QTEST(p.error().value_or(QString()), "error");
        QCOMPARE(p.size(), 0);
        // In pieces, the reader says so before the rest arrives.
        M3uReader reader;
        qsizetype fed = 0;
        // The loop asks after each piece whether the reader has stopped. A body under 4096 bytes
        // goes in whole, so for the html and json rows no early stop can be seen.
        for (; fed < body.size() && !reader.stopped(); fed += 4096)
            reader.feed(QByteArrayView(body).sliced(fed, std::min<qsizetype>(4096, body.size() - fed)));
        QCOMPARE(fed < body.size(), stopsEarly);
        // finish is called after a stop too, and must report the same error as the reading in one
        // call.
        const M3uPlaylist inPieces = reader.finish();
        QCOMPARE(inPieces.error(), p.error());
        QCOMPARE(inPieces.size(), 0); // nothing read before the piece that showed it is kept
    }

    void overlongLineIsCounted()
    {
        QByteArray body = "#EXTINF:-1,Long\nhttp://s/" + QByteArray(M3uReader::kMaxLine + 10, 'a') + "\n#EXTINF:-1,Next\nhttp://s/2.ts\n";
        M3uReader reader;
        for (qsizetype at = 0; at < body.size(); at += 4096)
            reader.feed(QByteArrayView(body).sliced(at, std::min<qsizetype>(4096, body.size() - at)));
        const M3uPlaylist p = reader.finish();
        QCOMPARE(p.size(), 1);
        QCOMPARE(p.channel(0).name, QStringLiteral("Next"));
        // The entry and its overlong address count as one, not as two, and the entry after them is
        // read normally.
        QCOMPARE(p.unreadable(), 1);
    }

    void arenaTakesAnotherOver_data()
    {
        QTest::addColumn<int>("ownTexts");   // texts of 1000 bytes already in the arena
        QTest::addColumn<int>("otherTexts"); // texts of 1000 bytes in the one taken over
        QTest::addColumn<int>("blocksAfter");
        // Ten texts take one block, as the last row shows. Here the other ten fit in behind them,
        // so one block is enough. In the row with 9000, the own block stays and three more join
        // it: 1 + 3 = 4.
        QTest::newRow("a few, copied behind") << 10 << 10 << 1;
        QTest::newRow("into an empty arena") << 0 << 5000 << 2;
        QTest::newRow("several blocks, moved") << 10 << 9000 << 4;
        QTest::newRow("nothing taken over") << 10 << 0 << 1;
    }

    // Every text of both arenas reads the same after one took the other over, and the
    // arena goes on storing after them.
    void arenaTakesAnotherOver()
    {
        QFETCH(int, ownTexts);
        QFETCH(int, otherTexts);
        QFETCH(int, blocksAfter);
        // The letter tells the arenas apart and the number tells the texts apart, so a reference
        // that points to the wrong place is noticed.
        const auto text = [](char side, int i) { return QByteArray(1000, side) + QByteArray::number(i); };
        TextArena own, other;
        std::vector<TextRef> ownRefs, otherRefs;
        for (int i = 0; i < ownTexts; ++i)
            ownRefs.push_back(own.store(text('a', i)));
        for (int i = 0; i < otherTexts; ++i)
            otherRefs.push_back(other.store(text('b', i)));
        // The result is the distance by which references into the other arena must be moved.
        // References into this one stay as they are, as the first loop below checks.
        const std::optional<quint32> shift = own.absorb(other);
        QVERIFY(shift);
        for (int i = 0; i < ownTexts; ++i)
            QCOMPARE(own.view(ownRefs[size_t(i)]), text('a', i));
        for (int i = 0; i < otherTexts; ++i) {
            TextRef ref = otherRefs[size_t(i)];
            ref.offset += *shift;
            QCOMPARE(own.view(ref), text('b', i));
        }
        QCOMPARE(own.memoryBytes(), qsizetype(blocksAfter) * TextArena::kBlockSize);
        // A new text must go behind those taken over. The loop after this reads every 97th of them
        // again to see that none was overwritten.
        const TextRef next = own.store("after");
        QCOMPARE(own.view(next), QByteArrayView("after"));
        for (int i = 0; i < otherTexts; i += 97) {
            TextRef ref = otherRefs[size_t(i)];
            ref.offset += *shift;
            QCOMPARE(own.view(ref), text('b', i));
        }
    }

    void partsReadAsOne_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<qsizetype>("partBytes");
        QTest::addColumn<qsizetype>("pieceSize");
        QTest::newRow("small parts, small pieces") << 12000 << qsizetype(4096) << qsizetype(1000);
        // Many parts fall inside a run of comments and hold no entry. The piece size of 4093 does
        // not divide evenly into parts, so the cuts shift along the body.
        QTest::newRow("parts smaller than a run of comments") << 12000 << qsizetype(512) << qsizetype(4093);
        QTest::newRow("pieces larger than a part") << 12000 << qsizetype(8192) << qsizetype(100000);
        // A piece size of 0 stands for the whole body in one call.
        QTest::newRow("the body in one piece") << 12000 << qsizetype(65536) << qsizetype(0);
        // Texts of a part fill more than one block of the arena.
        QTest::newRow("parts of several blocks") << 100000 << qsizetype(12) * 1024 * 1024 << (qsizetype(1) << 20);
    }

    // Read in parts on several threads, a playlist reads exactly as on one.
    void partsReadAsOne()
    {
        QFETCH(int, entries);
        QFETCH(qsizetype, partBytes);
        QFETCH(qsizetype, pieceSize);
        const QByteArray body = variedPlaylist(entries);
        // The reference reading, with a part size of 0; each row is compared with it.
        M3uReader one(0);
        one.feed(body);
        const M3uPlaylist expected = one.finish();
        // Makes sure the reference is worth comparing with. For 12000 entries, more than 10800
        // must be read and more than 480 counted as unreadable.
        QVERIFY(expected.size() > entries * 9 / 10);
        QVERIFY(expected.unreadable() > entries / 25);
        QVERIFY(!expected.error());

        M3uReader reader(partBytes);
        const qsizetype step = pieceSize > 0 ? pieceSize : body.size();
        for (qsizetype at = 0; at < body.size(); at += step)
            reader.feed(QByteArrayView(body).sliced(at, std::min(step, body.size() - at)));
        const M3uPlaylist read = reader.finish();
        // Without this check a reader that took the whole body as one part would pass.
        QVERIFY2(reader.partsSent() >= 2, "the playlist was not read in parts");
        QVERIFY(!read.error());
        const QStringList a = describe(read), b = describe(expected);
        // The loop below uses one index for both lists, so their lengths must agree first.
        // Comparing line by line makes a failure name the entry that differs.
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            QCOMPARE(a[i], b[i]);

        // The reader reads the next playlist as well.
        reader.feed(body);
        // finish has to leave nothing behind. If the ids already seen were kept, the first dup of
        // this second reading would get a number and the lists would differ.
        QCOMPARE(describe(reader.finish()), b);
    }

    void anySplitReadsTheSame_data()
    {
        QTest::addColumn<int>("pieceSize");
        // With size 1 the byte-order mark and each CRLF are split over several pieces. With 1000
        // the body, which is shorter, goes in at once.
        for (int size : {1, 2, 3, 7, 64, 1000})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void anySplitReadsTheSame()
    {
        QFETCH(int, pieceSize);
        // Broken loses its place when the next #EXTINF comes, and the last address has no line
        // break after it, so it is complete only at finish.
        const QByteArray body = "\xEF\xBB\xBF#EXTM3U x-tvg-url=\"http://g/1.xml\"\r\n#KODIPROP:inputstream.adaptive.license_type=clearkey\r\n"
                                "#EXTINF:-1 tvg-id=\"a\" tvg-shift=1 catchup=\"shift\" catchup-days=\"2\" group-title=\"G 1\",A, one\r\n"
                                "#EXTVLCOPT:http-referrer=http://r/\r\nhttp://s/a.ts|User-Agent=X\r\n\r\n#EXTINF:-1,Broken\r\n"
                                "#EXTINF:-1 tvg-id=a,A copy\r\nudp://@239.1.1.1:1234\r\nhttp://s/bare.ts";
        const QStringList whole = describe(M3uReader::read(body));
        M3uReader reader;
        for (qsizetype at = 0; at < body.size(); at += pieceSize)
            reader.feed(QByteArrayView(body).sliced(at, std::min<qsizetype>(pieceSize, body.size() - at)));
        QCOMPARE(describe(reader.finish()), whole);
        QCOMPARE(whole.size(), 3 + 2 + 3); // entries, guides, unreadable, categories of each kind
        // One entry, Broken, was dropped; nothing follows the bar because there is no error.
        QCOMPARE(whole[4], QStringLiteral("1|"));
        // The first of the lines for the kinds, live. Only one of the three channels has a group,
        // and those without one add no category.
        QCOMPARE(whole[5], QStringLiteral("G 1;"));
    }
};

// As no window is needed, a QCoreApplication is enough; the moc include below serves the Q_OBJECT
// class defined above.
QTEST_GUILESS_MAIN(TestM3uPlaylist)
#include "tst_m3u_playlist.moc"
