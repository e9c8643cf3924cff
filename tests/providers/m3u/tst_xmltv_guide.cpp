/*
 * Tests the XMLTV reading of the m3u provider from raw body to programme lists: time parsing,
 * channel matching, unpacking of gzip and xz, mending of broken bytes, and the limits on entities,
 * nesting, tag size and text length. Bodies come from fixture files or are built in place, go
 * through XmltvReader::read or piece by piece through feed and finish, and are judged by the
 * XmltvGuide that results. Most slots share one six-channel playlist and one week-long window, so
 * expected lists, counts and match messages depend on both. XmlRepair and BodyDecoder::detect are
 * also called directly.
 */
#include "providers/m3u/body_decoder.h"
#include "providers/m3u/xml_repair.h"
#include "providers/m3u/xmltv_guide.h"
#include "support/gzip_bytes.h"

#include <QFile>
#include <QDateTime>
#include <QTimeZone>

#include <QTest>

#include <lzma.h>
#include <zlib.h>

using namespace velora;
using namespace velora::m3u;

namespace {

// Aborts the whole run through qFatal when the file can't be opened, so a missing fixture can't
// pass for an empty guide. VELORA_M3U_FIXTURES has to be a string literal, because it is joined
// with "/" at compile time.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(VELORA_M3U_FIXTURES "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

using test::gzip;

// Packs in one call into a buffer of the plain size plus 1024 bytes, the spare room being for xz
// headers and for input that hardly shrinks. If the result didn't fit, liblzma would return
// something other than LZMA_OK and the run would abort. The buffer is then cut to the bytes
// written, as trailing zeros would otherwise become part of the body.
QByteArray xz(const QByteArray &plain)
{
    QByteArray out(plain.size() + 1024, '\0');
    size_t written = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t *>(plain.constData()), size_t(plain.size()),
                                reinterpret_cast<uint8_t *>(out.data()), &written, size_t(out.size()))
        != LZMA_OK)
        qFatal("lzma_easy_buffer_encode");
    out.resize(qsizetype(written));
    return out;
}

// The fixture's playlist: two copies of one tvg-id in other letter case, a channel
// matched by its name only, a shifted one, one the guide lacks, one whose tvg-id is
// wrong but whose name the guide knows.
QList<XmltvChannel> playlistChannels()
{
    // The order matters: tests pass these positions, 0 to 5, to programmesFor, and the "of 6
    // channels" messages and the loop in compressedBodies count on six entries. Append or reorder
    // only together with those.
    return {
        {QStringLiteral("BBC1.uk"), QStringLiteral("BBC One SD"), {}, 0},
        {QStringLiteral("bbc1.uk"), QStringLiteral("BBC One HD"), {}, 0},
        {{}, QStringLiteral("Канал Пять"), {}, 0},
        {QStringLiteral("arabic.tv"), QStringLiteral("الجزيرة"), {}, 3600},
        {QStringLiteral("missing.id"), QStringLiteral("Nobody"), {}, 0},
        {QStringLiteral("wrong"), QStringLiteral("Zed"), QStringLiteral("Zeta"), 0},
    };
}

// 8 to 15 March 2024.
constexpr qint64 kWindowStart = 1709856000;
// Exactly seven days (604800 seconds) after kWindowStart, so 15 March 00:00 UTC.
constexpr qint64 kWindowEnd = 1710460800;

// Turns each programme into one line so that whole lists compare at once and a failure prints
// readably. A missing start or end shows as -1, which after the separating hyphen gives two
// hyphens: "1710104400--1 Late / " has no end. Title and description go in through one
// two-argument arg call, so a percent sign in a title is not taken for a placeholder.
QStringList summary(const QList<EpgProgramme> &programmes)
{
    QStringList out;
    for (const EpgProgramme &p : programmes)
        out << QStringLiteral("%1-%2 %3 / %4")
                   .arg(p.start ? p.start->toSecsSinceEpoch() : -1)
                   .arg(p.end ? p.end->toSecsSinceEpoch() : -1)
                   .arg(p.title, p.description);
    return out;
}

// Feeds the body in slices of pieceSize, the last one shorter when the size doesn't divide evenly:
// 12 bytes in fives go as 5, 5 and 2. pieceSize must be positive, or the loop would never advance.
// The playlist and window are the shared ones, so the result can be compared with a read of the
// same body in one go.
XmltvGuide readInPieces(const QByteArray &body, int pieceSize)
{
    XmltvReader reader(playlistChannels(), kWindowStart, kWindowEnd);
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
        reader.feed(QByteArrayView(body).sliced(at, std::min<qsizetype>(pieceSize, body.size() - at)));
    return reader.finish();
}

// A guide of count half-hour programmes on bbc1.uk from 10 March 2024 00:00 UTC.
QByteArray longGuide(int count)
{
    // The title carries the programme's index, which lets a test see gaps or wrong order.
    // Programme 2 starts at 1710028800 + 3600, so 01:00 UTC. The description numbers jump about,
    // 0, 919, 838 for the first three; i * 7919 is an int product and would overflow for counts
    // beyond about 271000.
    QByteArray out = "<?xml version=\"1.0\"?>\n<tv><channel id=\"bbc1.uk\"><display-name>BBC</display-name></channel>\n";
    for (int i = 0; i < count; ++i) {
        const qint64 start = 1710028800 + qint64(i) * 1800;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
        out += "<programme start=\"" + at.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000\" stop=\""
               + at.addSecs(1800).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000\" channel=\"bbc1.uk\"><title>Show "
               + QByteArray::number(i) + "</title><desc>Episode " + QByteArray::number(i * 7919 % 1000) + "</desc></programme>\n";
    }
    return out + "</tv>\n";
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the rows for
// the slot of the same name without that ending. Each row runs its test anew, so rows share
// nothing but the helpers above.
class TestXmltvGuide : public QObject
{
    Q_OBJECT

private slots:
    void times_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint64>("seconds"); // -1: not a time
        // 20:30 UTC on 10 March is midnight, 1710028800, plus 73800 seconds. The other rows with
        // this value write the same instant differently: 21:30 +0100 loses an hour, 15:00 -0530
        // gains five and a half.
        QTest::newRow("utc offset") << QByteArray("20240310203000 +0000") << qint64(1710102600);
        QTest::newRow("east offset") << QByteArray("20240310213000 +0100") << qint64(1710102600);
        QTest::newRow("west half hour") << QByteArray("20240310150000 -0530") << qint64(1710102600);
        QTest::newRow("colon offset") << QByteArray("20240310213000 +01:00") << qint64(1710102600);
        QTest::newRow("no zone is UTC") << QByteArray("20240310203000") << qint64(1710102600);
        QTest::newRow("no seconds") << QByteArray("202403102030 +0000") << qint64(1710102600);
        // Without a time of day the result is midnight UTC.
        QTest::newRow("date only") << QByteArray("20240310") << qint64(1710028800);
        QTest::newRow("Z") << QByteArray("20240310203000 Z") << qint64(1710102600);
        QTest::newRow("zone without blank") << QByteArray("20240310213000+0100") << qint64(1710102600);
        // Thirteen digits leave a single digit for the seconds; the text is refused as a whole
        // instead of being cut back to the minute.
        QTest::newRow("odd digit count") << QByteArray("2024031020300") << qint64(-1);
        QTest::newRow("bad month") << QByteArray("20241310203000 +0000") << qint64(-1);
        // A zone given by name is refused, although "Z" and a missing zone are both read as UTC.
        QTest::newRow("bad zone") << QByteArray("20240310203000 CET") << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void times()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint64, seconds);
        // The parser's empty result becomes -1 here, matching the rows that are not a time.
        QCOMPARE(XmltvReader::parseTime(text).value_or(-1), seconds);
    }

    void fixtureGuide()
    {
        const XmltvGuide guide = XmltvReader::read(fixture("guide.xml"), playlistChannels(), kWindowStart, kWindowEnd);
        QCOMPARE(guide.error(), std::nullopt);
        const QStringList bbc{QStringLiteral("1710100800-1710102600 News & Weather / Tom <> Jerry é🎬"),
                              QStringLiteral("1710102600-1710104400 Film <Night> & \"More\" / ")};
        QCOMPARE(summary(guide.programmesFor(0)), bbc);
        QCOMPARE(summary(guide.programmesFor(1)), bbc); // the HD copy gets the same guide
        // This channel has no tvg-id, so its name alone ties it to the guide. 1710120600 is 01:30
        // UTC on 11 March, the same instant as 20:00 -0530 on 10 March.
        QCOMPARE(summary(guide.programmesFor(2)), QStringList(QStringLiteral("1710120600-1710124200 Пять 🎬 / ")));
        // tvg-shift moves the guide's times; a programme without stop has no end.
        QCOMPARE(summary(guide.programmesFor(3)), QStringList(QStringLiteral("1710104400--1 نشرة / ")));
        QCOMPARE(summary(guide.programmesFor(4)), QStringList());
        QCOMPARE(summary(guide.programmesFor(5)), QStringList(QStringLiteral("1710100800-1710104400 Programme information unavailable / ")));
        // Programmes are counted once per guide channel, not once per playlist entry: the lists
        // above hold 2 + 2 + 1 + 1 + 0 + 1 = 7 lines, but the two BBC entries share their pair,
        // which leaves 5.
        QCOMPARE(guide.programmeCount(), 5); // old, far, foreign and undated programmes are not kept
        // Matches, unlike programmes, count playlist entries: both BBC copies are in the 5, and
        // only missing.id is left out.
        QCOMPARE(guide.matchMessage(), QStringLiteral("Guide matched 5 of 6 channels"));
    }

    void channelsDeclaredLateOrNever()
    {
        // Programmes before any channel list, and a channel declared after programmes began.
        const QByteArray body = "<tv><programme start=\"20240310200000\" channel=\"BBC1.uk\"><title>Early</title></programme>"
                                "<channel id=\"ch5\"><display-name>\xD0\x9A\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB \xD0\x9F\xD1\x8F\xD1\x82\xD1\x8C</display-name></channel>"
                                "<programme start=\"20240310210000\" channel=\"ch5\"><title>Late</title></programme>"
                                "<programme start=\"20240310220000\" channel=\"nobody\"><title>Unwanted</title></programme></tv>";
        // BBC1.uk is never declared in this body. Its programme is still kept, since the id itself
        // equals a tvg-id of the playlist when letter case is ignored.
        const XmltvGuide guide = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd);
        QCOMPARE(guide.error(), std::nullopt);
        QCOMPARE(summary(guide.programmesFor(0)), QStringList(QStringLiteral("1710100800--1 Early / ")));
        QCOMPARE(summary(guide.programmesFor(1)), QStringList(QStringLiteral("1710100800--1 Early / ")));
        QCOMPARE(summary(guide.programmesFor(2)), QStringList(QStringLiteral("1710104400--1 Late / ")));
        // "Early" is listed for channels 0 and 1 but stored once, and "Unwanted" is dropped, so
        // two remain. The match count below is 3: both BBC entries and the one matched by name.
        QCOMPARE(guide.programmeCount(), 2);
        QCOMPARE(guide.matchMessage(), QStringLiteral("Guide matched 3 of 6 channels"));

        // An id met in a programme before its channel is declared: once declared (and
        // matched by its display name, blanks around it ignored), its next programmes are kept.
        const QByteArray late = "<tv><programme start=\"20240310200000\" channel=\"late.id\"><title>Before</title></programme>"
                                "<channel id=\"late.id\"><display-name> zeta </display-name></channel>"
                                "<programme start=\"20240310210000\" channel=\"late.id\"><title>After</title></programme></tv>";
        const XmltvGuide lateGuide = XmltvReader::read(late, playlistChannels(), kWindowStart, kWindowEnd);
        // "Before" is lost: late.id is no tvg-id of the playlist, so nothing links it to channel 5
        // until the display name " zeta " has been read. Programmes passed over earlier are not
        // brought back.
        QCOMPARE(summary(lateGuide.programmesFor(5)), QStringList(QStringLiteral("1710104400--1 After / ")));
    }

    void compressedBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("format");
        const QByteArray plain = fixture("guide.xml");
        QTest::newRow("plain") << plain << int(BodyDecoder::Format::Plain);
        QTest::newRow("gzip") << gzip(plain) << int(BodyDecoder::Format::Gzip);
        QTest::newRow("xz") << xz(plain) << int(BodyDecoder::Format::Xz);
        // The cut falls at the start of a programme, and both halves are packed separately and
        // joined, which the gzip format allows. A decoder that stopped after the first member
        // would lose everything from this programme on. guide.xml must keep this exact text,
        // because a failed search gives -1 and first(-1) is not a valid call.
        const qsizetype half = plain.indexOf("<programme start=\"20240310200000 -0530\"");
        QTest::newRow("two gzip members") << gzip(plain.first(half)) + gzip(plain.sliced(half)) << int(BodyDecoder::Format::Gzip);
    }

    void compressedBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, format);
        // Detection sees the whole body here; the loop below covers the case where the leading
        // bytes arrive split up.
        QCOMPARE(int(BodyDecoder::detect(body)), format);
        const XmltvGuide whole = XmltvReader::read(fixture("guide.xml"), playlistChannels(), kWindowStart, kWindowEnd);
        // With pieces of one byte, even the signature that tells gzip from xz arrives a byte at a
        // time, so the format can't be settled from the first piece alone. The result has to equal
        // that of the plain fixture read whole.
        for (const int pieceSize : {1, 5, 333, 1 << 20}) {
            const XmltvGuide guide = readInPieces(body, pieceSize);
            QCOMPARE(guide.error(), std::nullopt);
            for (int channel = 0; channel < 6; ++channel)
                QCOMPARE(summary(guide.programmesFor(channel)), summary(whole.programmesFor(channel)));
        }
    }

    void truncatedKeepsWhatCameBefore_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const QByteArray plain = longGuide(400);
        const QByteArray packed = gzip(plain);
        // A bare string literal streamed into a row is stored as a QString, which is what the
        // error column holds.
        QTest::newRow("gzip") << packed.first(packed.size() / 2)
                              << "The guide could not be read to its end: The gzip data ends early: the download was cut short. "
                                 "Programmes before that point were kept.";
        const QByteArray packedXz = xz(plain);
        QTest::newRow("xz") << packedXz.first(packedXz.size() / 2)
                            << "The guide could not be read to its end: The xz data ends early: the download was cut short. "
                               "Programmes before that point were kept.";
        // The empty text tells the test to check just the beginning of the message. An
        // uncompressed body carries no sign of its length, so the cut shows up as an XML error at
        // some line, not as a short download.
        QTest::newRow("plain") << plain.first(plain.size() / 2) << "";
    }

    void truncatedKeepsWhatCameBefore()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const QList<XmltvChannel> channels{{QStringLiteral("bbc1.uk"), QStringLiteral("BBC"), {}, 0}};
        const XmltvGuide guide = XmltvReader::read(body, channels, kWindowStart, kWindowEnd);
        // QVERIFY leaves the slot when it fails, so the dereferences below are reached only with
        // an error set.
        QVERIFY(guide.error());
        if (!error.isEmpty())
            QCOMPARE(*guide.error(), error);
        else
            QVERIFY2(guide.error()->startsWith(QStringLiteral("The guide could not be read past line")), qPrintable(*guide.error()));
        const QList<EpgProgramme> kept = guide.programmesFor(0);
        // The first 240 of the 400 programmes start inside the window (five days of half hours),
        // and half of the plain body ends near programme 200. For packed bodies the exact number
        // depends on how much the decoder can give out before the cut, hence a range.
        QVERIFY2(kept.size() > 20 && kept.size() < 400, qPrintable(QString::number(kept.size())));
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept[i].title, QStringLiteral("Show %1").arg(i));
    }

    void damagedGzipIsNamed()
    {
        QByteArray body = gzip(longGuide(50));
        // XOR with 0x55 flips four bits, so both bytes differ from before whatever their values
        // were.
        body[body.size() / 2] = char(body[body.size() / 2] ^ 0x55);
        body[body.size() / 2 + 1] = char(body[body.size() / 2 + 1] ^ 0x55);
        const XmltvGuide guide = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd);
        QVERIFY(guide.error());
        // Two outcomes are accepted: the decoder notices the damage, or it first yields wrong text
        // that the XML parser rejects with a line number.
        QVERIFY2(guide.error()->contains(QStringLiteral("gzip")) || guide.error()->contains(QStringLiteral("line")), qPrintable(*guide.error()));
    }

    void entities()
    {
        // An internal entity is expanded; an external one is never read.
        const XmltvGuide guide = XmltvReader::read(fixture("entities.xml"), playlistChannels(), kWindowStart, kWindowEnd);
        QCOMPARE(guide.error(), std::nullopt);
        const QList<EpgProgramme> programmes = guide.programmesFor(0);
        QCOMPARE(programmes.size(), 1);
        QCOMPARE(programmes[0].title, QStringLiteral("Internal Show"));
        // The external entity contributes no text between the brackets, and skipping it is not an
        // error.
        QCOMPARE(programmes[0].description, QStringLiteral("[]"));
    }

    void entityTricksStopTheReading_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("nested entities") << fixture("laughs.xml");
        QTest::newRow("parameter entity") << fixture("parameter-entity.xml");
        QByteArray many = "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [\n";
        // The loop includes its upper bound, so it declares kMaxEntities + 1 entities, one past
        // the limit.
        for (int i = 0; i <= XmltvReader::kMaxEntities; ++i)
            many += "<!ENTITY e" + QByteArray::number(i) + " \"x\">\n";
        QTest::newRow("too many entities") << many + "]>\n<tv/>\n";
        // The value is one byte longer than allowed. Like the entities of the row above, this one
        // is never used: declaring it is enough to stop the reading.
        QTest::newRow("long entity") << "<?xml version=\"1.0\"?>\n<!DOCTYPE tv [<!ENTITY big \"" + QByteArray(XmltvReader::kMaxEntityValue + 1, 'x')
                                            + "\">]>\n<tv/>\n";
    }

    void entityTricksStopTheReading()
    {
        QFETCH(QByteArray, body);
        const XmltvGuide guide = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd);
        QCOMPARE(guide.error(), std::optional<QString>(QStringLiteral("The guide declares entities beyond what is allowed.")));
        QCOMPARE(guide.programmeCount(), 0);
    }

    void notAGuide_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("html") << QByteArray("<html><body>Please log in</body></html>") << "The address did not return an XMLTV guide.";
        QTest::newRow("text") << QByteArray("Access denied") << "The guide could not be read past line 1";
        QTest::newRow("empty") << QByteArray() << "The guide could not be read past line 1";
    }

    void notAGuide()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, prefix);
        const XmltvGuide guide = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd);
        QVERIFY(guide.error());
        QVERIFY2(guide.error()->startsWith(prefix), qPrintable(*guide.error()));
        // The match message must also work for a guide that failed, giving zero matches rather
        // than an empty text.
        QCOMPARE(guide.matchMessage(), QStringLiteral("Guide matched 0 of 6 channels"));
    }

    // Bytes providers send that stop an XML parser: each is mended, and every
    // programme after it is still read, whatever the pieces the body came in.
    void malformedBytesAreMended_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("repairs");
        QTest::newRow("bare ampersand") << QByteArray("Tom & Jerry") << QStringLiteral("Tom & Jerry") << 1;
        QTest::newRow("ampersand at the end") << QByteArray("Tom &") << QStringLiteral("Tom &") << 1;
        // 0xE9 would open a three-byte UTF-8 sequence, but a blank follows, so this one byte
        // becomes U+FFFD.
        QTest::newRow("Latin-1 byte") << QByteArray("Caf\xE9 Society") << QStringLiteral("Caf\uFFFD Society") << 1;
        // Raw control characters are removed without a replacement, and each removal counts as a
        // repair.
        QTest::newRow("control character") << QByteArray("Ne\x01ws\x1F") << QStringLiteral("News") << 2;
        // These references are well written but name characters XML 1.0 forbids. Each becomes
        // U+FFFD, unlike a raw control character, which vanishes.
        QTest::newRow("forbidden character reference") << QByteArray("A&#1;B&#xFFFE;") << QStringLiteral("A\uFFFDB\uFFFD") << 2;
        // The sequence lacks its third byte, and each of the two bytes present is replaced and
        // counted separately.
        QTest::newRow("cut UTF-8 sequence") << QByteArray("Z\xE2\x82") << QStringLiteral("Z\uFFFD\uFFFD") << 2;
        // These three bytes have the shape of UTF-8 but encode U+D800, a surrogate, which UTF-8
        // excludes. All three are replaced one by one.
        QTest::newRow("surrogate") << QByteArray("S\xED\xA0\x80") << QStringLiteral("S\uFFFD\uFFFD\uFFFD") << 3;
        // Only "]]>" ends the section; the "]]]" followed by a blank must not, or the second
        // ampersand would be escaped and show up as "&amp;" in the title.
        QTest::newRow("CDATA untouched") << QByteArray("<![CDATA[Tom & Jerry]]] & more]]>") << QStringLiteral("Tom & Jerry]]] & more") << 0;
        QTest::newRow("comment untouched") << QByteArray("Tom<!-- & - & -->s") << QStringLiteral("Toms") << 0;
        // Mending must resume once both sections have closed: the first two ampersands stay as
        // they are, and the third is the one repair.
        QTest::newRow("after CDATA and a comment") << QByteArray("<![CDATA[a&b]]><!--&-->Tom & Jerry") << QStringLiteral("a&bTom & Jerry") << 1;
        QTest::newRow("sound references untouched") << QByteArray("Fish &amp; Chips &#233;&#x1F600; \xC3\xA9") << QStringLiteral("Fish & Chips \u00E9\U0001F600 \u00E9") << 0;
    }

    void malformedBytesAreMended()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, title);
        QFETCH(int, repairs);
        QByteArray body = "<?xml version=\"1.0\"?>\n<tv><channel id=\"bbc1.uk\"><display-name>BBC</display-name></channel>\n";
        // Ten programmes, ten minutes apart from 01:00 on 8 March, with the text under test as the
        // title of number 3. The sound programmes after it show whether reading went on.
        for (int i = 0; i < 10; ++i) {
            const QByteArray start = QDateTime::fromSecsSinceEpoch(kWindowStart + 3600 + i * 600, QTimeZone::utc())
                                         .toString(QStringLiteral("yyyyMMddHHmmss"))
                                         .toLatin1();
            body += "<programme start=\"" + start + " +0000\" channel=\"bbc1.uk\"><title>" + (i == 3 ? written : "Show " + QByteArray::number(i))
                    + "</title></programme>\n";
        }
        body += "</tv>\n";
        const XmltvGuide whole = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd);
        QCOMPARE(whole.error(), std::nullopt);
        QCOMPARE(whole.repairs(), qint64(repairs));
        const QList<EpgProgramme> programmes = whole.programmesFor(0);
        QCOMPARE(programmes.size(), 10);
        QCOMPARE(programmes[3].title, title);
        QCOMPARE(programmes[9].title, QStringLiteral("Show 9"));
        for (const int piece : {1, 2, 3, 7}) {
            const XmltvGuide pieces = readInPieces(body, piece);
            QCOMPARE(summary(pieces.programmesFor(0)), summary(programmes));
            QCOMPARE(pieces.repairs(), qint64(repairs));
        }
    }

    // The mending on its own: the same bytes out and the same count for every split of
    // the body, pieces that end inside a character, a reference or a marker included
    // (sizes past 16 take the vector scan across piece ends too).
    void repairIsTheSameForEverySplit_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("repairs");
        const QByteArray filler(29, 'x'); // puts what follows across a 16-byte window's edge
        QTest::newRow("clean") << filler + "<a b=\"&amp;&#233;\">\xC3\xA9</a>" << filler + "<a b=\"&amp;&#233;\">\xC3\xA9</a>" << 0;
        // None of the five is a reference: a blank follows the first, "c" is not closed by a
        // semicolon, "#" and "#x" have no digits, and an entity name can't begin with 1. Each gets
        // "amp;" inserted and the rest stays.
        QTest::newRow("bare ampersands") << filler + "<t>A & B &c d &#; &#x; &1;</t>"
                                         << filler + "<t>A &amp; B &amp;c d &amp;#; &amp;#x; &amp;1;</t>" << 5;
        // Although closed by a semicolon, a name of 60 letters is not accepted as a reference, so
        // its ampersand is escaped.
        QTest::newRow("long reference") << "&" + QByteArray(60, 'a') + ";" << "&amp;" + QByteArray(60, 'a') + ";" << 1;
        // The count of 5 is one for 0xE9, one for the dropped 0x01 and three for the cut sequence
        // at the end; the complete four-byte character between them passes unchanged.
        QTest::newRow("bytes") << filler + "\xE9\x01\xF0\x9F\x98\x80\xF0\x9F\x98" << filler + "\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" << 5;
        // "]]]>" does close the section, with its last two brackets. "<!x" opens neither CDATA nor
        // a comment, so its ampersand is mended.
        QTest::newRow("CDATA and comments") << filler + "<![CDATA[a & b]]]><!-- & --><!x & y>" << filler + "<![CDATA[a & b]]]><!-- & --><!x &amp; y>" << 1;
        QTest::newRow("unfinished marker at the end") << filler + "a <![CDA" << filler + "a <![CDA" << 0;
        // The explicit QByteArray is needed since a bare literal would be stored as a QString and
        // not fit the column.
        QTest::newRow("unfinished CDATA keeps its &") << QByteArray("<![CDATA[a & b") << QByteArray("<![CDATA[a & b") << 0;
    }

    void repairIsTheSameForEverySplit()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QFETCH(int, repairs);
        // Piece sizes run from single bytes up to the whole input, so the last round is the
        // unsplit body.
        for (int piece = 1; piece <= in.size(); ++piece) {
            QByteArray mended;
            XmlRepair repair([&](QByteArrayView bytes) {
                mended.append(bytes);
                return true;
            });
            for (qsizetype at = 0; at < in.size(); at += piece)
                repair.feed(QByteArrayView(in).sliced(at, std::min<qsizetype>(piece, in.size() - at)));
            // Output is compared only after finish, because bytes that may begin a sequence,
            // reference or marker can't be settled until more input or the end arrives.
            repair.finish();
            QCOMPARE(mended, out);
            QCOMPARE(repair.repairs(), qint64(repairs));
        }
    }

    // XMLTV nests a few levels: up to the bound a guide reads, one level past it stops.
    void nestingBound_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("stops");
        QTest::newRow("at the bound") << XmltvReader::kMaxDepth << false;
        QTest::newRow("one past") << XmltvReader::kMaxDepth + 1 << true;
    }

    void nestingBound()
    {
        QFETCH(int, depth);
        QFETCH(bool, stops);
        // <tv>, <programme> and <title> are three of the levels.
        QByteArray inner = "<title>Deep</title>";
        // Starts at 3 for the levels already there: with a bound of 32 it adds 29 wrappers at the
        // bound and 30 one past it.
        for (int i = 3; i < depth; ++i)
            inner = "<x>" + inner + "</x>";
        const QByteArray body = "<tv><channel id=\"bbc1.uk\"/><programme start=\"20240310200000\" channel=\"bbc1.uk\">" + inner
                                + "</programme></tv>";
        const XmltvGuide guide = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd);
        QCOMPARE(guide.error().has_value(), stops);
        // When the bound is passed the programme is still open, so it is not kept.
        QCOMPARE(guide.programmesFor(0).size(), stops ? 0 : 1);
    }

    // A guide nested far deeper than XMLTV ever is would grow expat's element stack
    // without end; a huge start tag would sit whole in its buffer. Both stop the
    // reading with what they are, keeping the programmes before them.
    void oversizedStructureStops_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const QByteArray before = "<tv><channel id=\"bbc1.uk\"/><programme start=\"20240310200000\" channel=\"bbc1.uk\"><title>Kept</title></programme>";
        QByteArray nested = before;
        // Room for three million "<a>" of three bytes each, about 9 MB. That is below the 16 MB
        // element limit, and no single tag is large, so depth is what stops these rows.
        nested.reserve(before.size() + 3 * 3000000);
        for (int i = 0; i < 3000000; ++i)
            nested += "<a>";
        QTest::newRow("nesting, gzip") << gzip(nested) << QStringLiteral("The guide nests its elements deeper than a guide can (over 32 levels).");
        QTest::newRow("nesting, plain") << nested << QStringLiteral("The guide nests its elements deeper than a guide can (over 32 levels).");
        // One attribute of 40 MB makes a single start tag well over the 16 MB limit. The tag and
        // the root are both closed, so size is the reason for the stop, not a cut body.
        QTest::newRow("huge start tag") << before + "<programme title=\"" + QByteArray(40 << 20, 'x') + "\"/></tv>"
                                        << QStringLiteral("The guide holds an element too large to read (over 16 MB).");
    }

    void oversizedStructureStops()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        const XmltvGuide guide = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd);
        QCOMPARE(guide.error(), std::optional<QString>(error));
        const QList<EpgProgramme> programmes = guide.programmesFor(0);
        QCOMPARE(programmes.size(), 1);
        QCOMPARE(programmes[0].title, QStringLiteral("Kept"));
    }

    void longTextsAreCut()
    {
        const QByteArray body = "<tv><channel id=\"bbc1.uk\"/><programme start=\"20240310200000\" channel=\"bbc1.uk\"><title>"
                                + QByteArray(100000, 'T') + "</title><desc>" + QByteArray(100000, 'D') + "</desc></programme></tv>";
        const QList<EpgProgramme> programmes = XmltvReader::read(body, playlistChannels(), kWindowStart, kWindowEnd).programmesFor(0);
        QCOMPARE(programmes.size(), 1);
        // The texts are plain ASCII, one QString unit per byte, so sizes compare directly with the
        // limits, and 100000 must stay above both.
        QCOMPARE(programmes[0].title.size(), XmltvReader::kMaxTitle);
        QCOMPARE(programmes[0].description.size(), XmltvReader::kMaxDescription);
    }

    // A description repeated on every episode is kept once; each programme still reads
    // its own title and description.
    void repeatedTextsKeptOnce()
    {
        // Builds and reads a guide of 2000 programmes a minute apart, all within the first two
        // days of the window. The descriptions are 3000 characters long in both variants; the
        // unique one swaps the last few for the index, as in 2996 "D" and "1999". The input is
        // therefore equally large, and a difference in memory comes from sharing.
        const auto guideOf = [](bool repeated) {
            QByteArray body = "<tv><channel id=\"bbc1.uk\"/>";
            for (int i = 0; i < 2000; ++i) {
                const QByteArray n = QByteArray::number(i);
                const QByteArray start = QDateTime::fromSecsSinceEpoch(kWindowStart + 3600 + i * 60, QTimeZone::utc())
                                             .toString(QStringLiteral("yyyyMMddHHmmss"))
                                             .toLatin1();
                body += "<programme start=\"" + start + " +0000\" channel=\"bbc1.uk\"><title>" + (i % 3 == 0 ? "News" : "Film " + n)
                        + "</title><desc>" + (repeated ? QByteArray(3000, 'D') : QByteArray(3000 - n.size(), 'D') + n) + "</desc></programme>";
            }
            return XmltvReader::read(body + "</tv>", playlistChannels(), kWindowStart, kWindowEnd);
        };
        const XmltvGuide repeated = guideOf(true), unique = guideOf(false);
        const QList<EpgProgramme> programmes = repeated.programmesFor(0);
        QCOMPARE(programmes.size(), 2000);
        QCOMPARE(programmes[3].title, QStringLiteral("News"));
        QCOMPARE(programmes[4].title, QStringLiteral("Film 4"));
        QCOMPARE(programmes[1999].description, QString(3000, u'D'));
        QCOMPARE(unique.programmesFor(0)[1999].description, QString(2996, u'D') + QStringLiteral("1999"));
        // 2000 descriptions of 3 KB: two blocks of the arena when each is kept, one when shared.
        QVERIFY2(unique.memoryBytes() - repeated.memoryBytes() >= 3 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 vs %2").arg(repeated.memoryBytes()).arg(unique.memoryBytes())));
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestXmltvGuide)
#include "tst_xmltv_guide.moc"
