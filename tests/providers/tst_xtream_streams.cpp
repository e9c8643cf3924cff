/*
 * Checks the URLs XtreamProvider builds for live channels, movies, episodes and catch-up, and how
 * the network mode changes them for playback. The small builders make a channel or programme with
 * just the fields a rule looks at, and failure() turns a refusal into its message. Many tests need
 * no server, since resolving only assembles an address from the base URL, the credentials and the
 * item. Where the account's formats matter, validateAccount has to run before the stream is
 * resolved.
 */
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"

#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Archive is on by default so that catch-up tests get past the first check; the refusal test
// switches it off.
Channel channel(const QString &id, bool archive = true)
{
    Channel c;
    c.id = id;
    c.tvArchive = archive;
    return c;
}

// The end is derived from the start, so zero or negative seconds produce the invalid timings the
// refusal test needs.
EpgProgramme programme(const QDateTime &start, qint64 seconds, std::optional<QString> startText = std::nullopt)
{
    EpgProgramme p;
    p.start = start;
    p.end = start.addSecs(seconds);
    p.startText = startText;
    return p;
}

// Returns the message of a refusal, or an empty string when the task succeeds. A refusal that has
// a cause gets a prefix, so it cannot match an expected message.
QString failure(QCoro::Task<QUrl> task)
{
    try {
        await(std::move(task));
    } catch (const ProviderException &e) {
        // The program's own checks carry no cause.
        return e.cause() ? QStringLiteral("(unexpected cause) ") + e.message() : e.message();
    }
    return {};
}

} // namespace

class TestXtreamStreams : public QObject
{
    Q_OBJECT

private slots:
    void liveFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("formats"); // account's allowed formats, "-" for no account
        QTest::addColumn<QString>("extension");
        // Without a validated account there are no formats to choose from, and auto settles on ts.
        QTest::newRow("auto, no account") << "auto" << QByteArray("-") << "ts";
        static const char raw101[] = R"(["M3U8"])";
        QTest::newRow("auto, only m3u8") << "auto" << QByteArray(raw101) << "m3u8";
        static const char raw102[] = R"(["m3u8","ts"])";
        // The order of the account's list does not matter: ts wins whenever it is offered.
        QTest::newRow("auto, both") << "auto" << QByteArray(raw102) << "ts";
        static const char raw103[] = R"(["rtmp"])";
        QTest::newRow("auto, none usable") << "auto" << QByteArray(raw103) << "ts";
        static const char raw104[] = R"(["ts"])";
        // A forced format is trimmed and compared without regard to case, and it wins even if the
        // account does not list it.
        QTest::newRow("m3u8 forced") << " M3U8 " << QByteArray(raw104) << "m3u8";
        static const char raw105[] = R"(["m3u8"])";
        QTest::newRow("ts forced") << "ts" << QByteArray(raw105) << "ts";
        static const char raw106[] = R"(["m3u8"])";
        // An unknown format is not an error; it is handled as auto, which picks m3u8 for this
        // account.
        QTest::newRow("unknown means auto") << "mkv" << QByteArray(raw106) << "m3u8";
    }

    void liveFormat()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, formats);
        QFETCH(QString, extension);
        FakeProvider server;
        // The formats are spliced in as raw JSON. For the "-" row that would not parse, but the
        // validation that fetches it is skipped.
        server.setAnswer(QString(), FakeProvider::json(R"({"user_info":{"auth":1,"status":"Active","allowed_output_formats":)" + formats + "}}"));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        if (formats != "-")
            await(provider.validateAccount());
        provider.setLiveStreamFormat(format);
        const QUrl url = await(provider.resolveLiveStream(channel(QStringLiteral("42"))));
        QCOMPARE(url.toString(), server.baseUrl() + QStringLiteral("/live/u/p/42.") + extension);
    }

    void addresses()
    {
        XtreamProvider provider({QStringLiteral("us er"), QStringLiteral("p/w&d")}, QStringLiteral("http://h.tv:8080/base"));
        // FullyEncoded shows the address as sent, whereas plain toString() displays %20 as a
        // space. The slash in the password must become %2F or it would add a path segment. The
        // blanks around the id are kept.
        QCOMPARE(await(provider.resolveLiveStream(channel(QStringLiteral(" 7 ")))).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://h.tv:8080/base/live/us%20er/p%2Fw&d/%207%20.ts"));

        // A channel with its own address needs no id, and the address is returned as it is.
        Channel own = channel(QString());
        own.streamUrl = QUrl(QStringLiteral("rtmp://elsewhere/x"));
        QCOMPARE(await(provider.resolveLiveStream(own)), *own.streamUrl);
        // An id of blanks alone counts as missing, although blanks around a real id are kept.
        QCOMPARE(failure(provider.resolveLiveStream(channel(QStringLiteral("  ")))), QStringLiteral("This channel does not have a valid stream ID."));

        Movie movie;
        movie.id = QStringLiteral("9");
        // Without an extension a movie falls back to mp4.
        QVERIFY(await(provider.resolveMovieStream(movie)).toString().endsWith(QLatin1String("/movie/us er/p%2Fw&d/9.mp4")));
        // The leading dot is dropped and the case lowered, so .MKV ends up as 9.mkv.
        movie.containerExtension = QStringLiteral(".MKV");
        QVERIFY(await(provider.resolveMovieStream(movie)).toString().endsWith(QLatin1String("/9.mkv")));
        MovieDetails details;
        // The details take precedence over the movie's .MKV, and the question mark must not reach
        // the address, where it would begin a query.
        details.containerExtension = QStringLiteral("m?p4");
        QVERIFY(await(provider.resolveMovieStream(movie, details)).toString().endsWith(QLatin1String("/9.mp4")));
        movie.streamUrl = QUrl(QStringLiteral("http://movie/own.mkv"));
        details.directSource = QUrl(QStringLiteral("http://details/direct.mkv"));
        // The direct source from the details comes first, then the movie's own address, and only
        // then one built from the id.
        QCOMPARE(await(provider.resolveMovieStream(movie, details)), *details.directSource);
        QCOMPARE(await(provider.resolveMovieStream(movie)), *movie.streamUrl);
        QCOMPARE(failure(provider.resolveMovieStream(Movie())), QStringLiteral("This movie does not have a valid stream ID."));

        SeriesEpisode episode;
        episode.id = QStringLiteral("e1");
        episode.containerExtension = QStringLiteral("MP4 ");
        QVERIFY(await(provider.resolveSeriesEpisodeStream(episode)).toString().endsWith(QLatin1String("/series/us er/p%2Fw&d/e1.mp4")));
        QCOMPARE(failure(provider.resolveSeriesEpisodeStream(SeriesEpisode())), QStringLiteral("This episode does not have a valid stream ID."));
    }

    void catchup_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("90 minutes") << qint64(90 * 60) << "90";
        // 59 seconds make zero whole minutes, so the result is raised to the minimum of 1.
        QTest::newRow("59.9 seconds") << qint64(59) << "1";
        // Three days are 4320 minutes, capped at 1440, which is one day.
        QTest::newRow("3 days") << qint64(3 * 86400) << "1440";
        // 5454 seconds are 90.9 minutes, and the fraction is dropped.
        QTest::newRow("90.9 minutes rounds down") << qint64(90 * 60 + 54) << "90";
    }

    void catchup()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, minutes);
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://h.tv"));
        const QDateTime start(QDate(2026, 3, 7), QTime(6, 5));
        const QUrl url = await(provider.resolveCatchupStream(channel(QStringLiteral("5")), programme(start, seconds)));
        // The path holds the length in minutes before the start, and the start uses a hyphen
        // between hour and minute.
        QCOMPARE(url.toString(), QStringLiteral("http://h.tv/timeshift/u/p/%1/2026-03-07:06-05/5.ts").arg(minutes));
    }

    void archiveStartPrefersTheProvidersText()
    {
        const QDateTime start(QDate(2026, 3, 7), QTime(6, 5));
        // The text says 21:30 while the parsed start says 06:05, so the result shows which one was
        // used.
        QCOMPARE(XtreamProvider::_archiveStart(programme(start, 60, QStringLiteral("2026-03-07 21:30:00"))), QStringLiteral("2026-03-07:21-30"));
        // The offset is ignored: the clock time is taken as written, not converted.
        QCOMPARE(XtreamProvider::_archiveStart(programme(start, 60, QStringLiteral("2026-03-07T21:30:00+02:00"))), QStringLiteral("2026-03-07:21-30"));
        // A bare number is not a date text, so the parsed start is used instead.
        QCOMPARE(XtreamProvider::_archiveStart(programme(start, 60, QStringLiteral("1700000000"))), QStringLiteral("2026-03-07:06-05"));
    }

    void catchupRefusalsMakeNoRequest()
    {
        FakeProvider server;
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        const QDateTime start = QDateTime::currentDateTime();
        QCOMPARE(failure(provider.resolveCatchupStream(channel(QStringLiteral("5"), false), programme(start, 60))),
                 QStringLiteral("Catch-up is not enabled for this channel."));
        QCOMPARE(failure(provider.resolveCatchupStream(channel(QString()), programme(start, 60))),
                 QStringLiteral("This channel does not have a valid stream ID."));
        // A default programme has no start or end at all; the next two cases end before they start
        // or last no time.
        QCOMPARE(failure(provider.resolveCatchupStream(channel(QStringLiteral("5")), EpgProgramme())),
                 QStringLiteral("This programme does not have valid catch-up timing."));
        QCOMPARE(failure(provider.resolveCatchupStream(channel(QStringLiteral("5")), programme(start, -60))),
                 QStringLiteral("This programme does not have valid catch-up timing."));
        QCOMPARE(failure(provider.resolveCatchupStream(channel(QStringLiteral("5")), programme(start, 0))),
                 QStringLiteral("This programme does not have valid catch-up timing."));
        // All the refusals are decided locally, before the server is contacted.
        QVERIFY(server.requests().isEmpty());
    }

    void enhancedModeForBothPlayers()
    {
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://tv.example:8080"));
        NetworkRuntimeConfig config;
        config.mode = QStringLiteral("enhanced");
        config.secureResolvedIpv4 = QStringLiteral("203.0.113.9");
        config.proxyUri = QUrl(QStringLiteral("http://proxy:3128"));
        provider.setNetworkConfig(config);
        const QUrl embedded = await(provider.resolveLiveStream(channel(QStringLiteral("1"))));
        // The host name is replaced by the resolved address while port and path stay. The server
        // then learns the name from the Host header, which must include the port.
        QCOMPARE(embedded.toString(), QStringLiteral("http://203.0.113.9:8080/live/u/p/1.ts"));
        QCOMPARE(provider.playbackHeadersFor(embedded), (HeaderItems{{"Host", "tv.example:8080"}}));
        // The external address goes back to the host name, undoing the replacement.
        QCOMPARE(provider.externalPlaybackUri(embedded).toString(), QStringLiteral("http://tv.example:8080/live/u/p/1.ts"));
        QVERIFY(!provider.playbackProxyUri()); // proxy only in proxy mode

        // An address on another host is left alone: no Host header, no rewriting.
        const QUrl elsewhere(QStringLiteral("http://cdn.example/x.ts"));
        QVERIFY(provider.playbackHeadersFor(elsewhere).isEmpty());
        QCOMPARE(provider.externalPlaybackUri(elsewhere), elsewhere);

        config.mode = QStringLiteral("proxy");
        provider.setNetworkConfig(config);
        QCOMPARE(provider.playbackProxyUri(), config.proxyUri);
        // The very URL that needed a Host header in enhanced mode gets none in proxy mode.
        QVERIFY(provider.playbackHeadersFor(embedded).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestXtreamStreams)
#include "tst_xtream_streams.moc"
