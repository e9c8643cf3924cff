#include "core/network/network_privacy.h"
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "features/settings/network_setup_state.h"
#include "support/temp_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;
using velora::test::await;

class TestNetworkSetup : public QObject
{
    Q_OBJECT

private slots:
    void savesModeAndProxy_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("proxyStored");
        QTest::newRow("proxy with address") << "proxy" << " http://proxy.lan:3128 " << "" << true;
        QTest::newRow("proxy without address") << "proxy" << "" << "Enter a valid HTTP proxy such as http://proxy.example:3128." << false;
        QTest::newRow("proxy with https") << "proxy" << "https://proxy.lan" << "Enter a valid HTTP proxy such as http://proxy.example:3128." << false;
        QTest::newRow("direct keeps a valid proxy") << "direct" << "http://proxy.lan" << "" << true;
        QTest::newRow("enhanced ignores an invalid one") << "enhanced" << "proxy.lan" << "" << false;
    }

    void savesModeAndProxy()
    {
        QFETCH(QString, mode);
        QFETCH(QString, address);
        QFETCH(QString, error);
        QFETCH(bool, proxyStored);
        test::TempStore store;
        auto storage = store.open();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        NetworkSetupState setup;
        setup.setStorage(storage.get());
        setup.setVault(CredentialVault(secrets));
        QVERIFY(setup.loading());
        await(setup._load());
        QVERIFY(!setup.loading());
        QSignalSpy saved(&setup, &NetworkSetupState::saved);
        setup.setMode(mode);
        setup.setMode(QStringLiteral("none")); // ignored
        setup.setProxyFields(address, QStringLiteral(" ann "), QStringLiteral("pw "));
        await(setup._save());
        QCOMPARE(setup.errorText(), error);
        QCOMPARE(saved.size(), error.isEmpty() ? 1 : 0);
        QCOMPARE(secrets->entries().contains(QLatin1String(keys::kProxyRecord)), proxyStored);
        QCOMPARE(VeloraSettings::load(*storage).networkPrivacyMode, error.isEmpty() ? mode : QStringLiteral("direct"));
        if (proxyStored) {
            const auto record = await(NetworkPrivacyService::loadProxy(CredentialVault(secrets)));
            QCOMPARE(record->address, address.trimmed());
            QCOMPARE(record->username, QStringLiteral("ann"));
            QCOMPARE(record->password, QStringLiteral("pw "));
        }
    }

    void loadFillsTheFieldsAndCancelStoresNothing()
    {
        test::TempStore store;
        auto storage = store.open();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        await(NetworkPrivacyService::saveProxy(CredentialVault(secrets), {QStringLiteral("http://p.lan"), QStringLiteral("u"), QStringLiteral("x")}));
        const QByteArray before = store.logBytes();
        {
            NetworkSetupState setup;
            setup.setStorage(storage.get());
            setup.setVault(CredentialVault(secrets));
            await(setup._load());
            QCOMPARE(setup.property("proxyAddress").toString(), QStringLiteral("http://p.lan"));
            setup.setMode(QStringLiteral("enhanced"));
        } // closed without saving
        QCOMPARE(store.logBytes(), before);
    }

    void storeFailureIsShown()
    {
        test::TempStore store;
        auto storage = store.open();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        NetworkSetupState setup;
        setup.setStorage(storage.get());
        setup.setVault(CredentialVault(secrets));
        await(setup._load());
        secrets->setFailure(QStringLiteral("keyring locked"));
        setup.setMode(QStringLiteral("proxy"));
        setup.setProxyFields(QStringLiteral("http://p.lan"), {}, {});
        await(setup._save());
        QCOMPARE(setup.errorText(), QStringLiteral("Could not save connection options: keyring locked"));
        QVERIFY(!setup.saving());
    }
};

QTEST_GUILESS_MAIN(TestNetworkSetup)
#include "tst_network_setup.moc"
