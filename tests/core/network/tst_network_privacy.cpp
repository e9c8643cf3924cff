#include "core/format_error.h"
#include "core/network/api_client.h"
#include "core/network/network_privacy.h"
#include "core/storage/credential_vault.h"
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "support/await.h"

#include <QTcpServer>
#include <QTest>

using namespace velora;
using velora::test::await;

class TestNetworkPrivacy : public QObject
{
    Q_OBJECT

private slots:
    void proxyAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("uri"); // empty: invalid
        QTest::newRow("no scheme") << "proxy.lan:3128" << "" << "" << "";
        QTest::newRow("https refused") << "https://proxy.lan:3128" << "" << "" << "";
        QTest::newRow("no port") << " http://proxy.lan " << "" << "" << "http://proxy.lan:8080";
        QTest::newRow("port 3128") << "http://proxy.lan:3128/ignored/path" << "" << "" << "http://proxy.lan:3128";
        QTest::newRow("port 80 kept") << "http://proxy.lan:80" << "" << "" << "http://proxy.lan:80";
        QTest::newRow("credentials") << "http://proxy.lan:3128" << "  ann  " << "p@ss word " << "http://ann:p%40ss%20word%20@proxy.lan:3128";
        QTest::newRow("password without user ignored") << "http://proxy.lan" << " " << "secret" << "http://proxy.lan:8080";
        QTest::newRow("user without password") << "http://proxy.lan" << "bob" << "" << "http://bob@proxy.lan:8080";
    }

    void proxyAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, uri);
        const auto result = NetworkProxyCredentials{address, username, password}.uri();
        QCOMPARE(result ? result->toString(QUrl::FullyEncoded) : QString(), uri);
    }

    void storedRecord()
    {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        const CredentialVault vault(backend);
        QVERIFY(!await(NetworkPrivacyService::loadProxy(vault)));

        const NetworkProxyCredentials record{QStringLiteral("http://proxy.lan:3128"), QStringLiteral("ann"), QStringLiteral("pw\"x")};
        await(NetworkPrivacyService::saveProxy(vault, record));
        QCOMPARE(await(NetworkPrivacyService::loadProxy(vault)), std::optional<NetworkProxyCredentials>(record));

        for (const char *stored : {"not json", "[1,2]", "   ", "{\"address\":5.0}"}) {
            await(vault.write(QLatin1String(keys::kProxyRecord), QLatin1String(stored)));
            const auto loaded = await(NetworkPrivacyService::loadProxy(vault));
            if (QByteArray(stored).startsWith("{"))
                QCOMPARE(loaded, std::optional<NetworkProxyCredentials>(NetworkProxyCredentials{QStringLiteral("5.0"), {}, {}}));
            else
                QVERIFY2(!loaded, stored);
        }
        await(NetworkPrivacyService::clearProxy(vault));
        QVERIFY(backend->entries().isEmpty());

        backend->setFailure(QStringLiteral("keyring locked"));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(NetworkPrivacyService::loadProxy(vault)));
    }

    void runtimeConfiguration()
    {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        const CredentialVault vault(backend);
        const auto proxyMode = [&] {
            return loadNetworkRuntimeConfig(QStringLiteral("proxy"), QStringLiteral("cloudflare"), false, vault);
        };
        try {
            await(proxyMode());
            QFAIL("proxy mode needs a proxy");
        } catch (const FormatError &e) {
            QCOMPARE(e.message(), QStringLiteral("Custom Proxy is selected but no valid HTTP proxy is saved. Open Connection options and configure the proxy first."));
        }
        await(NetworkPrivacyService::saveProxy(vault, {QStringLiteral("http://proxy.lan"), {}, {}}));
        const NetworkRuntimeConfig config =
            await(loadNetworkRuntimeConfig(QStringLiteral("enhanced"), QStringLiteral("quad9"), true, vault));
        QVERIFY(config.enhanced());
        QCOMPARE(config.secureDnsProvider, QStringLiteral("quad9"));
        QVERIFY(config.preferHttps);
        QCOMPARE(config.proxyUri, std::optional<QUrl>(QUrl(QStringLiteral("http://proxy.lan:8080"))));
        QVERIFY(!config.secureResolvedIpv4);
        QVERIFY(await(proxyMode()).customProxy());
    }

    void systemLookup()
    {
        QCOMPARE(await(NetworkPrivacyService::systemLookup(QStringLiteral("127.0.0.1"))), QStringList{QStringLiteral("127.0.0.1")});
        QVERIFY(await(NetworkPrivacyService::systemLookup(QStringLiteral("localhost"))).contains(QStringLiteral("127.0.0.1")));
        QVERIFY(await(NetworkPrivacyService::systemLookup(QStringLiteral(" "))).isEmpty());
        QVERIFY_THROWS_EXCEPTION(TransportError, await(NetworkPrivacyService::systemLookup(QStringLiteral("no-such-host.invalid"))));
    }

    void proxyReachability()
    {
        QTcpServer listening;
        QVERIFY(listening.listen(QHostAddress::LocalHost));
        QVERIFY(await(NetworkPrivacyService::canReachProxy(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(listening.serverPort())))));
        const quint16 closed = listening.serverPort();
        listening.close();
        QVERIFY_THROWS_EXCEPTION(TransportError, await(NetworkPrivacyService::canReachProxy(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed)))));
    }
};

QTEST_GUILESS_MAIN(TestNetworkPrivacy)
#include "tst_network_privacy.moc"
