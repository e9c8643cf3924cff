/*
 * Checks that a live stream which needs its own request headers keeps them when it is handed to a
 * player. The fixture serves a one-entry playlist from a fake server, loads it through M3uProvider
 * and resolves the entry's address. One test then asks for the headers meant for the window's
 * player, and the other hands the address to a fake VLC and inspects the arguments it was started
 * with.
 */
#include "features/live/stream_hand_off.h"
#include "providers/m3u/m3u_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"
#include "support/fake_vlc.h"

#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// An entry that needs its own User-Agent (with letters beyond ASCII) and Referer.
struct Fixture
{
    // Declared before the provider so that it is destroyed after it: the provider's playlist
    // address points at this server.
    FakeProvider server;
    std::unique_ptr<M3uProvider> provider;
    QUrl address;

    Fixture()
    {
        server.setPathAnswer(QStringLiteral("/list.m3u"),
                             FakeProvider::Answer{200, "audio/x-mpegurl",
                                                  "#EXTM3U\n#EXTINF:-1 group-title=\"News\",News One\n"
                                                  "#EXTVLCOPT:http-user-agent=Agent \xC3\xA9t\xC3\xA9/1\n"
                                                  "#EXTVLCOPT:http-referrer=http://ref.example/\n"
                                                      + server.baseUrl().toUtf8() + "/live/news1.ts\n",
                                                  0});
        provider = std::make_unique<M3uProvider>(server.baseUrl() + QStringLiteral("/list.m3u"));
        const SharedList<Channel> channels = await(provider->getLiveChannels());
        address = await(provider->resolveLiveStream(channels->first()));
    }
};

} // namespace

class TestStreamHandOff : public QObject
{
    Q_OBJECT

private slots:
    // The window's player is given the header's bytes as the playlist wrote them,
    // not read as Latin-1 and encoded again.
    void playerHeadersKeepTheirBytes()
    {
        Fixture f;
        const PlayerService::Headers headers = playerHeadersFor(*f.provider, f.address);
        QCOMPARE(headers.size(), 2);
        QCOMPARE(headers[0].first, QStringLiteral("User-Agent"));
        // Each \xC3\xA9 is one letter in UTF-8. Read as Latin-1 it would be two characters, and
        // toUtf8() would then give the four bytes C3 83 C2 A9.
        QCOMPARE(headers[0].second.toUtf8(), QByteArray("Agent \xC3\xA9t\xC3\xA9/1"));
        QCOMPARE(headers[1], (std::pair<QString, QString>{QStringLiteral("Referer"), QStringLiteral("http://ref.example/")}));
    }

    // VLC is given the entry's headers as options of the one item it plays.
    void vlcIsGivenTheHeaders()
    {
        Fixture f;
        test::FakeVlc vlc(true);
        QVERIFY(vlc.ready());
        bool external = false;
        await(handOffStream(nullptr, f.provider.get(), f.address, true, true, [] { return true; }, [&](bool e) { external = e; }));
        QVERIFY(external);
        QTRY_VERIFY(vlc.ran());
        const QList<QByteArray> arguments = vlc.arguments().split('\n');
        const qsizetype at = arguments.indexOf(f.address.toString(QUrl::FullyEncoded).toUtf8());
        QVERIFY(at > 0);
        // VLC ties an option that starts with a colon to the item before it, so both must directly
        // follow the address.
        QCOMPARE(arguments.mid(at + 1, 2),
                 (QList<QByteArray>{":http-user-agent=Agent \xC3\xA9t\xC3\xA9/1", ":http-referrer=http://ref.example/"}));
    }
};

QTEST_GUILESS_MAIN(TestStreamHandOff)
#include "tst_stream_hand_off.moc"
