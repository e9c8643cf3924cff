#include "core/network/network_privacy.h"
#include "providers/provider_exception.h"
#include "providers/xtream/xtream_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"
#include "support/secure_dns_fixture.h"
#include "support/test_proxy.h"
#include "support/tls_fixture.h"

#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

NetworkRuntimeConfig mode(const char *name, bool preferHttps = false, std::optional<QUrl> proxy = std::nullopt)
{
    NetworkRuntimeConfig config;
    config.mode = QLatin1String(name);
    config.secureDnsProvider = QStringLiteral("google");
    config.preferHttps = preferHttps;
    config.proxyUri = proxy;
    return config;
}

} // namespace

class TestConnectionModes : public QObject
{
    Q_OBJECT

private:
    test::SecureDnsFixture _doh;

private slots:
    void initTestCase()
    {
        QVERIFY(_doh.start(QStringLiteral("google")));
    }

    void enhancedModePinsTheResolvedAddress()
    {
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        _doh->setAddresses(QStringLiteral("provider.test"), {QStringLiteral("127.0.0.1")});
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://provider.test:%1").arg(server.port()));
        await(provider.configureNetwork(mode("enhanced")));
        QCOMPARE(provider.networkConfig().secureResolvedIpv4, std::optional<QString>(QStringLiteral("127.0.0.1")));
        await(provider.validateAccount());
        // The system resolver never saw provider.test: the request went to the address with the real Host.
        const auto &request = server.requests().last();
        QCOMPARE(request.header("Host"), QStringLiteral("provider.test:%1").arg(server.port()).toUtf8());
        QCOMPARE(_doh->askedNames().last(), QStringLiteral("provider.test"));
    }

    void enhancedModeFallsBackSilently_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no address") << "none";
        QTest::newRow("service error") << "error";
        QTest::newRow("service silent") << "silent";
    }

    void enhancedModeFallsBackSilently()
    {
        QFETCH(QString, situation);
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        _doh->setAddresses(QStringLiteral("localhost"), {});
        _doh->setStatus(situation == QLatin1String("error") ? 503 : 200);
        _doh->setNeverAnswer(situation == QLatin1String("silent"));
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://localhost:%1").arg(server.port()));
        QElapsedTimer timer;
        timer.start();
        await(provider.configureNetwork(mode("enhanced")));
        QVERIFY(timer.elapsed() < 8000); // the DoH time-out is 5 seconds
        QVERIFY(!provider.networkConfig().secureResolvedIpv4);
        QCOMPARE(provider.networkConfig().mode, QStringLiteral("enhanced"));
        await(provider.validateAccount()); // still works through the system resolver
        _doh->setStatus(200);
        _doh->setNeverAnswer(false);
    }

    void httpsServersAreNeverPinned()
    {
        const int before = _doh->queries();
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("https://provider.test"));
        await(provider.configureNetwork(mode("enhanced")));
        QCOMPARE(_doh->queries(), before);
        QVERIFY(!provider.networkConfig().secureResolvedIpv4);
    }

    void preferHttpsUpgradesOnlyWhenTheProbeAnswers()
    {
        // A server that speaks only TLS on the port of the typed http address.
        FakeProvider secure(_doh.tls().certificate(), _doh.tls().key());
        secure.setAnswer(QString(), FakeProvider::activeAccount());
        XtreamProvider upgraded({QStringLiteral("u"), QStringLiteral("p")}, secure.baseUrl() + QStringLiteral("/base"));
        await(upgraded.configureNetwork(mode("direct", true)));
        QCOMPARE(upgraded.serverUri().toString(), QStringLiteral("https://127.0.0.1:%1/base").arg(secure.port()));
        QCOMPARE(secure.requests().last().path, QStringLiteral("/base/player_api.php"));
        QCOMPARE(secure.requests().last().rawQuery, QByteArray("username=u&password=p"));
        await(upgraded.validateAccount());

        // Off again: the typed address comes back.
        await(upgraded.configureNetwork(mode("direct", false)));
        QCOMPARE(upgraded.serverUri(), upgraded.configuredServerUri());

        // A plain http server: the probe fails, the provider stays on http and works.
        FakeProvider plain;
        plain.setAnswer(QString(), FakeProvider::activeAccount());
        XtreamProvider stays({QStringLiteral("u"), QStringLiteral("p")}, plain.baseUrl());
        await(stays.configureNetwork(mode("direct", true)));
        QCOMPARE(stays.serverUri().scheme(), QStringLiteral("http"));
        await(stays.validateAccount());
    }

    void untrustedCertificateKeepsHttp()
    {
        test::TlsFixture untrusted;
        QVERIFY(untrusted.isValid());
        FakeProvider server(untrusted.certificate(), untrusted.key());
        server.setAnswer(QString(), FakeProvider::activeAccount());
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        await(provider.configureNetwork(mode("direct", true)));
        QCOMPARE(provider.serverUri().scheme(), QStringLiteral("http"));
        QVERIFY(server.requests().isEmpty()); // the handshake failed before any request
    }

    void httpsCandidates_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("candidate");
        QTest::newRow("no port") << "http://h.tv/a" << "https://h.tv/a";
        QTest::newRow("port 8080 kept") << "http://h.tv:8080" << "https://h.tv:8080";
        QTest::newRow("user info kept") << "http://u@h.tv" << "https://u@h.tv";
    }

    void httpsCandidates()
    {
        QFETCH(QString, uri);
        QFETCH(QString, candidate);
        QCOMPARE(XtreamProvider::_httpsCandidate(XtreamProvider::normalizeServerUri(uri)).toString(), candidate);
    }

    void proxyModeSendsApiTrafficThroughTheProxy()
    {
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        test::TestProxy proxy;
        proxy.requireBasic("ann", "p@ss word");
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        NetworkProxyCredentials credentials{proxy.address().toString(), QStringLiteral("ann"), QStringLiteral("p@ss word")};
        await(provider.configureNetwork(mode("proxy", false, credentials.uri())));
        await(provider.validateAccount());
        QCOMPARE(proxy.passed().size(), 1);
        QVERIFY(proxy.passed().first().requestLine.startsWith("GET http://127.0.0.1:" + QByteArray::number(server.port()) + "/player_api.php?"));
        QCOMPARE(proxy.passed().first().proxyAuthorization, QByteArray("Basic ") + QByteArray("ann:p@ss word").toBase64());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(provider.playbackProxyUri(), credentials.uri());
        QVERIFY(!provider.networkConfig().secureResolvedIpv4);
    }

    void refusingProxyFailsTheCall()
    {
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        test::TestProxy proxy;
        proxy.requireBasic("ann", "right");
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, server.baseUrl());
        await(provider.configureNetwork(mode("proxy", false, NetworkProxyCredentials{proxy.address().toString(), QStringLiteral("ann"), QStringLiteral("wrong")}.uri())));
        try {
            await(provider.validateAccount());
            QFAIL("a refusing proxy must fail the call");
        } catch (const ProviderException &e) {
            QVERIFY(e.message() == QLatin1String("Could not reach the Xtream server.") || e.message().startsWith(QLatin1String("Xtream server returned HTTP 407")));
        }
        QVERIFY(server.requests().isEmpty());
        QVERIFY(proxy.refusedForAuthentication() > 0);
    }
};

QTEST_GUILESS_MAIN(TestConnectionModes)
#include "tst_connection_modes.moc"
