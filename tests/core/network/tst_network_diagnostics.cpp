#include "providers/xtream/xtream_provider.h"
#include "core/platform_name.h"
#include "support/await.h"
#include "support/fake_provider.h"
#include "support/secure_dns_fixture.h"
#include "support/test_proxy.h"

#include <QTcpServer>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

NetworkRuntimeConfig config(const char *mode, std::optional<QUrl> proxy = std::nullopt)
{
    NetworkRuntimeConfig c;
    c.mode = QLatin1String(mode);
    c.secureDnsProvider = QStringLiteral("quad9");
    c.proxyUri = proxy;
    return c;
}

} // namespace

class TestNetworkDiagnostics : public QObject
{
    Q_OBJECT

private:
    test::SecureDnsFixture _doh;

private slots:
    void initTestCase()
    {
        QVERIFY(_doh.start(QStringLiteral("quad9")));
        _doh->setAddresses(QStringLiteral("localhost"), {QStringLiteral("127.0.0.1")});
        _doh->setAddresses(QStringLiteral("only-secure.invalid"), {QStringLiteral("127.0.0.1")});
    }

    void healthyDirectProvider()
    {
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://localhost:%1").arg(server.port()));
        await(provider.configureNetwork(config("direct")));
        const NetworkDiagnosticsReport report = await(provider.runNetworkDiagnostics());
        QVERIFY(report.systemAddresses.contains(QStringLiteral("127.0.0.1")));
        QCOMPARE(report.secureAddresses, QStringList{QStringLiteral("127.0.0.1")});
        QVERIFY(report.apiReachable);
        QVERIFY(!report.apiError);
        QVERIFY(!report.httpsAvailable);
        QVERIFY(!report.proxyReachable);
        QVERIFY(!report.dnsAnswersDiffer());
        QCOMPARE(report.summary, QStringLiteral("Provider connectivity looks healthy. Different DNS answers can be normal on CDN-backed services."));
    }

    void onlySecureDnsResolves()
    {
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://only-secure.invalid:1"));
        await(provider.configureNetwork(config("direct")));
        const NetworkDiagnosticsReport report = await(provider.runNetworkDiagnostics());
        QVERIFY(report.systemAddresses.isEmpty());
        QVERIFY(!report.apiReachable);
        QCOMPARE(report.apiError, std::optional<QString>(QStringLiteral("ProviderException: Could not reach the Xtream server.")));
        QCOMPARE(report.summary, QStringLiteral("Secure DNS can resolve the provider while ") + platformName() + QStringLiteral(" DNS cannot. DNS interference or a local resolver problem is possible."));
    }

    void nothingWorks()
    {
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://nowhere.invalid:1"));
        await(provider.configureNetwork(config("direct")));
        const NetworkDiagnosticsReport report = await(provider.runNetworkDiagnostics());
        QVERIFY(report.systemAddresses.isEmpty() && report.secureAddresses.isEmpty());
        QCOMPARE(report.summary, QStringLiteral("Velora could not confirm provider connectivity."));
    }

    void apiUnreachableThoughResolved()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://localhost:%1").arg(closed));
        await(provider.configureNetwork(config("direct")));
        const NetworkDiagnosticsReport report = await(provider.runNetworkDiagnostics());
        QCOMPARE(report.summary, QStringLiteral("The provider resolves, but its API is not reachable through the current connection mode. Check routing, proxy settings, provider status or ISP filtering."));
    }

    void enhancedAndProxySentences()
    {
        FakeProvider server;
        server.setAnswer(QString(), FakeProvider::activeAccount());
        XtreamProvider enhanced({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://localhost:%1").arg(server.port()));
        await(enhanced.configureNetwork(config("enhanced")));
        QCOMPARE(await(enhanced.runNetworkDiagnostics()).summary,
                 QStringLiteral("Enhanced Privacy is active for this HTTP provider using a securely resolved provider address."));

        test::TestProxy proxy;
        XtreamProvider proxied({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://localhost:%1").arg(server.port()));
        await(proxied.configureNetwork(config("proxy", proxy.address())));
        const NetworkDiagnosticsReport report = await(proxied.runNetworkDiagnostics());
        QCOMPARE(report.proxyReachable, std::optional<bool>(true));
        QCOMPARE(report.summary, QStringLiteral("The custom proxy and provider API are reachable."));
    }

    void httpsServerNeedsNoProbe()
    {
        XtreamProvider provider({QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("https://nowhere.invalid"));
        QVERIFY(await(provider.runNetworkDiagnostics()).httpsAvailable);
    }

    void dnsAnswersDiffer()
    {
        NetworkDiagnosticsReport r;
        r.systemAddresses = {QStringLiteral("1.1.1.1")};
        QVERIFY(!r.dnsAnswersDiffer());
        r.secureAddresses = {QStringLiteral("2.2.2.2")};
        QVERIFY(r.dnsAnswersDiffer());
        r.secureAddresses.append(QStringLiteral("1.1.1.1"));
        QVERIFY(!r.dnsAnswersDiffer());
    }
};

QTEST_GUILESS_MAIN(TestNetworkDiagnostics)
#include "tst_network_diagnostics.moc"
