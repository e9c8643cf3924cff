#include "core/player/player_service.h"
#include "support/media_server.h"
#include "support/temp_store.h"
#include "support/test_proxy.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;

namespace {

// A player for tests: no sound card is needed, so audio goes nowhere.
std::unique_ptr<PlayerService> makePlayer(AppStorage *storage)
{
    std::unique_ptr<PlayerService> player(PlayerService::create(storage));
    test::await(player->setMpvProperty(QStringLiteral("ao"), QStringLiteral("null")));
    return player;
}

constexpr qint64 kSecond = 1'000'000;

} // namespace

class TestPlayerService : public QObject
{
    Q_OBJECT

    test::TempStore _store;
    std::unique_ptr<AppStorage> _storage;
    QString _media;

private slots:
    void initTestCase()
    {
        _storage = _store.open();
        _media = test::TestMedia::directory();
        QVERIFY2(!_media.isEmpty(), "ffmpeg could not make the test media");
    }

    void creationOptionsAreSetAndVideoWaitsForItsOutput()
    {
        auto player = makePlayer(_storage.get());
        QCOMPARE(player->readMpvProperty(QStringLiteral("vid")), QStringLiteral("no"));
        QCOMPARE(player->readMpvProperty(QStringLiteral("keep-open")), QStringLiteral("yes"));
        QCOMPARE(player->readMpvProperty(QStringLiteral("network-timeout")), QStringLiteral("5.000000"));
        QCOMPARE(player->readMpvProperty(QStringLiteral("demuxer-max-bytes")), QStringLiteral("67108864"));
        QCOMPARE(player->readMpvProperty(QStringLiteral("hwdec")), QStringLiteral("auto"));
        QCOMPARE(player->readMpvProperty(QStringLiteral("osd-level")), QStringLiteral("0"));
        QVERIFY(player->readMpvProperty(QStringLiteral("demuxer-lavf-o")).contains(QStringLiteral("protocol_whitelist")));
        QVERIFY(!player->playing());
        QCOMPARE(player->audioTracks().size(), 2);

        player->videoOutputAttached();
        QCOMPARE(player->readMpvProperty(QStringLiteral("vid")), QStringLiteral("auto"));
        QVERIFY(player->videoAttached());
    }

    void theProxyIsWrittenOnceUntilItChanges()
    {
        auto player = makePlayer(_storage.get());
        QVERIFY(!player->appliedHttpProxy());
        // A new service writes the empty proxy once, also when clearing.
        test::await(player->setMpvProperty(QStringLiteral("http-proxy"), QStringLiteral("http://stale.invalid:1/")));
        test::await(player->configureHttpProxy(std::nullopt));
        QCOMPARE(player->appliedHttpProxy(), QString());
        QTRY_COMPARE(player->readMpvProperty(QStringLiteral("http-proxy")), QString());
        // The same proxy again writes nothing.
        test::await(player->setMpvProperty(QStringLiteral("http-proxy"), QStringLiteral("http://marker.invalid:2/")));
        test::await(player->configureHttpProxy(std::nullopt));
        QCOMPARE(player->readMpvProperty(QStringLiteral("http-proxy")), QStringLiteral("http://marker.invalid:2/"));
        test::await(player->configureHttpProxy(QUrl(QStringLiteral("http://127.0.0.1:3128"))));
        QTRY_COMPARE(player->readMpvProperty(QStringLiteral("http-proxy")), QStringLiteral("http://127.0.0.1:3128"));
        // libmpv gets the encoded form: a login or path with a space or a non-ASCII letter stays intact.
        test::await(player->configureHttpProxy(QUrl(QStringLiteral("http://pro xy:p\u00e4ss@127.0.0.1:3128/a b"))));
        QTRY_COMPARE(player->readMpvProperty(QStringLiteral("http-proxy")), QStringLiteral("http://pro%20xy:p%C3%A4ss@127.0.0.1:3128/a%20b"));
    }

    void aProxyGivenWhileStartingIsWrittenFirst()
    {
        std::unique_ptr<PlayerService> player(PlayerService::create(_storage.get()));
        // libmpv starts on a worker thread; on a busy machine it can finish before
        // create() has attached its continuation, which then runs at once. Then
        // there is no "while starting" left to test in this run.
        if (player->initialised())
            QSKIP("libmpv finished starting inside create() this time");
        test::await(player->configureHttpProxy(QUrl(QStringLiteral("http://127.0.0.1:3129"))));
        QTRY_VERIFY(player->initialised());
        QTRY_COMPARE(player->readMpvProperty(QStringLiteral("http-proxy")), QStringLiteral("http://127.0.0.1:3129"));
    }

    void playsToTheEnd_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("transport stream") << test::TestMedia::transportStream();
        QTest::newRow("hls") << test::TestMedia::hlsPlaylist();
    }

    void playsToTheEnd()
    {
        QFETCH(QString, file);
        test::MediaServer server(_media);
        auto player = makePlayer(_storage.get());
        QSignalSpy completed(player.get(), &PlayerService::completedChanged);
        test::await(player->open(server.url(file)));
        QTRY_VERIFY_WITH_TIMEOUT(player->playing(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 5000);
        QTRY_VERIFY(player->duration() > 2 * kSecond);
        QVERIFY(player->duration() < 4 * kSecond);
        QTRY_VERIFY_WITH_TIMEOUT(player->completed(), 8000);
        QCOMPARE(completed.size(), 1);
        QVERIFY(player->position() > 2 * kSecond);

        // After the end, play restarts from the beginning.
        test::await(player->playOrPause());
        QTRY_VERIFY_WITH_TIMEOUT(!player->completed(), 5000);
        QTRY_VERIFY(player->playing());
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0 && player->position() < 2 * kSecond, 5000);
    }

    void headersApplyToTheirLoadOnly()
    {
        test::MediaServer server(_media);
        auto player = makePlayer(_storage.get());
        const QString host = QStringLiteral("provider.test:8080");
        test::await(player->open(server.url(test::TestMedia::transportStream()),
                                PlayerService::Headers{{QStringLiteral("Host"), host},
                                                       {QStringLiteral("X-Velora-Test"), QStringLiteral("a, b")}}));
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 5000);
        const auto first = server.requests().first();
        QCOMPARE(first.headers.value("host"), host.toUtf8());
        // The header stays one value: a comma does not split it.
        QCOMPARE(first.headers.value("x-velora-test"), QByteArray("a, b"));
        QCOMPARE(player->readMpvProperty(QStringLiteral("start")), QStringLiteral("none"));

        test::await(player->stop());
        const qsizetype before = server.requests().size();
        test::await(player->open(server.url(test::TestMedia::transportStream())));
        QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() > before, 5000);
        const auto second = server.requests().at(before);
        QVERIFY(!second.headers.contains("x-velora-test"));
        QCOMPARE(second.headers.value("host"), QByteArray("127.0.0.1:") + QByteArray::number(server.serverPort()));
    }

    void theProxyCarriesTheStream()
    {
        test::MediaServer server(_media);
        test::TestProxy proxy;
        auto player = makePlayer(_storage.get());
        test::await(player->configureHttpProxy(proxy.address()));
        test::await(player->open(server.url(test::TestMedia::transportStream())));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 5000);
        QVERIFY(!proxy.passed().isEmpty());
        QVERIFY(proxy.passed().first().requestLine.contains("/clip.ts"));
    }

    void stopResetsTheState()
    {
        test::MediaServer server(_media);
        auto player = makePlayer(_storage.get());
        test::await(player->open(server.url(test::TestMedia::multiTrack())));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 5000);
        QTRY_COMPARE(player->audioTracks().size(), 4);
        QSignalSpy position(player.get(), &PlayerService::positionChanged);
        test::await(player->stop());
        QVERIFY(!player->playing());
        QVERIFY(!player->completed());
        QVERIFY(!player->buffering());
        QCOMPARE(player->position(), 0);
        QCOMPARE(player->duration(), 0);
        QCOMPARE(player->currentAudioTrack(), QStringLiteral("auto"));
        QCOMPARE(player->currentSubtitleTrack(), QStringLiteral("auto"));
        const PlayerTrackList reset{PlayerTrack::automatic(), PlayerTrack::off()};
        QCOMPARE(player->audioTracks(), reset);
        QCOMPARE(player->subtitleTracks(), reset);
        QVERIFY(!position.isEmpty());
        // Later events of the stopped player leave the reset state alone.
        QTest::qWait(300);
        QCOMPARE(player->audioTracks(), reset);
    }

    void tracksAreReportedWithTheirLanguages()
    {
        test::MediaServer server(_media);
        auto player = makePlayer(_storage.get());
        test::await(player->open(server.url(test::TestMedia::multiTrack())));
        QTRY_COMPARE_WITH_TIMEOUT(player->audioTracks().size(), 4, 5000);
        QCOMPARE(player->audioTracks().at(2).language, QStringLiteral("eng"));
        QCOMPARE(player->audioTracks().at(3).language, QStringLiteral("fra"));
        QCOMPARE(player->subtitleTracks().size(), 3);
        QCOMPARE(player->subtitleTracks().at(2).language, QStringLiteral("eng"));
        QTRY_COMPARE(player->currentAudioTrack(), QStringLiteral("1"));
    }

    void seekArgumentHasFourDecimals_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("argument");
        QTest::newRow("90.5 s") << qint64(90'500'000) << QStringLiteral("90.5000");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0.0000");
        QTest::newRow("rounded") << qint64(1'234'567) << QStringLiteral("1.2346");
    }

    void seekArgumentHasFourDecimals()
    {
        QFETCH(qint64, position);
        QFETCH(QString, argument);
        QCOMPARE(seekArgument(position), argument);
    }

    void seekAndVolume()
    {
        test::MediaServer server(_media);
        auto player = makePlayer(_storage.get());
        test::await(player->open(server.url(test::TestMedia::transportStream())));
        QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 5000);
        test::await(player->playOrPause());
        QTRY_VERIFY(!player->playing());
        test::await(player->seek(2'000'000));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 1'900'000 && player->position() <= 2'100'000, 5000);

        test::await(player->setVolume(150));
        QTRY_COMPARE(player->volume(), 100.0);
        test::await(player->setVolume(-5));
        QTRY_COMPARE(player->volume(), 0.0);
        test::await(player->setVolume(42));
        QTRY_COMPARE(player->volume(), 42.0);
    }

    void aSlowServerShowsBuffering()
    {
        test::MediaServer server(_media);
        server.setBytesPerSecond(40'000);
        auto player = makePlayer(_storage.get());
        QSignalSpy buffering(player.get(), &PlayerService::bufferingChanged);
        test::await(player->open(server.url(test::TestMedia::transportStream())));
        QTRY_VERIFY_WITH_TIMEOUT(player->buffering(), 10000);
        test::await(player->stop());
        QVERIFY(!player->buffering());
    }

    void logLinesLoseTheirAddresses()
    {
        QCOMPARE(redactPlayerLog(QStringLiteral("Failed to open http://host:80/live/user/secret/1.ts.\n")),
                 QStringLiteral("Failed to open <address>"));
    }

    void disposeReleasesThePlayer()
    {
        auto player = makePlayer(_storage.get());
        test::await(player->dispose());
        QVERIFY(player->disposed());
        QVERIFY(!player->instance());
        QVERIFY(player->options()->closed());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::await(player->seek(0)));
    }
};

QTEST_MAIN(TestPlayerService)
#include "tst_player_service.moc"
