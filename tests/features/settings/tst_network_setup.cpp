/*
 * Checks how a NetworkSetupState loads, edits and saves the connection mode and proxy. The mode is
 * read back from the application storage, the proxy record from an in-memory secure store, and
 * both backends are handed to the state before _load(). Tests then edit the fields and await
 * _save(), which reports through errorText() and the saved signal and also reaches playlists given
 * with setPlaylists(). Tasks are awaited directly, so the checks after them see finished work.
 */
#include "core/network/network_privacy.h"
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "features/settings/network_setup_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_open_playlists.h"
#include "support/temp_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;
using velora::test::await;

class TestNetworkSetup : public QObject
{
    Q_OBJECT

private slots:
    // The address is judged strictly in proxy mode: it must be present and a usable http URL. In
    // the other modes a bad address is dropped without an error, while a good one is still stored,
    // so the last two rows differ in proxyStored although both succeed.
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
        // A state that has its backends but has not run _load() counts as loading.
        QVERIFY(setup.loading());
        await(setup._load());
        QVERIFY(!setup.loading());
        QSignalSpy saved(&setup, &NetworkSetupState::saved);
        setup.setMode(mode);
        setup.setMode(QStringLiteral("none")); // ignored
        // The padding shows what is trimmed: the address and username lose their outer spaces, but
        // the password keeps its trailing one, because a space can be part of a password.
        setup.setProxyFields(address, QStringLiteral(" ann "), QStringLiteral("pw "));
        await(setup._save());
        QCOMPARE(setup.errorText(), error);
        QCOMPARE(saved.size(), error.isEmpty() ? 1 : 0);
        QCOMPARE(secrets->entries().contains(QLatin1String(keys::kProxyRecord)), proxyStored);
        // A refused save must leave the mode alone as well. The store is new, so the mode read
        // back is then the default, direct.
        QCOMPARE(VeloraSettings::load(*storage).networkPrivacyMode, error.isEmpty() ? mode : QStringLiteral("direct"));
        if (proxyStored) {
            const auto record = await(NetworkPrivacyService::loadProxy(CredentialVault(secrets)));
            QCOMPARE(record->address, address.trimmed());
            QCOMPARE(record->username, QStringLiteral("ann"));
            QCOMPARE(record->password, QStringLiteral("pw "));
        }
    }

    // Saved from the add form while playlists are open: every open playlist goes the
    // stored way at once, not only the next one to connect.
    void saveReachesTheOpenPlaylists_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("proxy"); // the proxy the open playlists use afterwards
        QTest::newRow("direct to proxy") << "proxy" << "http://proxy.lan:3128" << "http://proxy.lan:3128";
        QTest::newRow("proxy back to direct") << "direct" << "http://proxy.lan:3128" << "";
    }

    // Two providers are opened, so a save that reached just the first or the last playlist would
    // fail the loop at the end.
    void saveReachesTheOpenPlaylists()
    {
        QFETCH(QString, mode);
        QFETCH(QString, address);
        QFETCH(QString, proxy);
        test::TempStore store;
        auto storage = store.open();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        test::FakeOpenPlaylists open;
        QList<std::shared_ptr<XtreamProvider>> providers;
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
            providers.append(std::make_shared<XtreamProvider>(XtreamCredentials{QStringLiteral("u"), QStringLiteral("p")},
                                                              QStringLiteral("http://127.0.0.1:9")));
            // Each starts on the other way than the one saved.
            NetworkRuntimeConfig start;
            start.mode = mode == QLatin1String("proxy") ? QStringLiteral("direct") : QStringLiteral("proxy");
            if (mode != QLatin1String("proxy"))
                start.proxyUri = QUrl(QStringLiteral("http://old.lan:3128"));
            await(providers.last()->configureNetwork(start));
            open.sessions.append(PlaylistSession{XtreamProfile{id, id}, XtreamAccount(), providers.last()});
        }
        NetworkSetupState setup;
        setup.setStorage(storage.get());
        setup.setVault(CredentialVault(secrets));
        setup.setPlaylists(&open);
        await(setup._load());
        QSignalSpy saved(&setup, &NetworkSetupState::saved);
        setup.setMode(mode);
        setup.setProxyFields(address, {}, {});
        await(setup._save());
        QCOMPARE(setup.errorText(), QString());
        QCOMPARE(saved.size(), 1);
        for (const auto &provider : providers) {
            QCOMPARE(provider->networkConfig().mode, mode);
            // A direct configuration has no custom proxy, so it is compared as an empty string. In
            // the second row the typed address is valid and may be stored, yet the providers must
            // not use it.
            QCOMPARE(provider->networkConfig().customProxy() ? provider->networkConfig().proxyUri->toString() : QString(), proxy);
        }
    }

    void loadFillsTheFieldsAndCancelStoresNothing()
    {
        test::TempStore store;
        auto storage = store.open();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        await(NetworkPrivacyService::saveProxy(CredentialVault(secrets), {QStringLiteral("http://p.lan"), QStringLiteral("u"), QStringLiteral("x")}));
        // Taken after the proxy record is saved, so the later comparison covers just what the
        // state object does, including its destruction at the end of the block.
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

    // The dialog keeps one state object for all its openings: each opening
    // starts again from what is stored, whatever the last visit left behind.
    void eachOpeningStartsFromTheStoredRecord_data()
    {
        QTest::addColumn<QString>("storedAddress");
        QTest::newRow("nothing stored") << QString();
        QTest::newRow("a record stored") << QStringLiteral("http://p.lan:3128");
    }

    void eachOpeningStartsFromTheStoredRecord()
    {
        QFETCH(QString, storedAddress);
        test::TempStore store;
        auto storage = store.open();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        const CredentialVault vault(secrets);
        if (!storedAddress.isEmpty())
            await(NetworkPrivacyService::saveProxy(vault, {storedAddress, QStringLiteral("u"), QStringLiteral("x")}));
        NetworkSetupState setup;
        setup.setStorage(storage.get());
        setup.setVault(vault);

        // A visit that types a proxy, reveals the password, meets an error and is cancelled.
        await(setup._load());
        setup.setMode(QStringLiteral("proxy"));
        setup.setProxyFields(QStringLiteral("typed.lan"), QStringLiteral("bob"), QStringLiteral("secret"));
        setup.setProperty("passwordVisible", true);
        // "typed.lan" has no http scheme, so this save is refused in proxy mode. It leaves an
        // error behind and stores nothing.
        await(setup._save());
        QVERIFY(!setup.errorText().isEmpty());
        // The fields now hold a valid address on purpose. Were it to survive the next _load(), the
        // later save in enhanced mode would store it, since a valid address is kept in that mode
        // too.
        setup.setProxyFields(QStringLiteral("http://typed.lan:8080"), QStringLiteral("bob"), QStringLiteral("secret"));

        // The next opening shows the stored record, hidden, without the old error.
        await(setup._load());
        // The cancelled visit chose proxy but its save was refused, so the stored mode is still
        // the default.
        QCOMPARE(setup.mode(), QStringLiteral("direct"));
        QCOMPARE(setup.property("proxyAddress").toString(), storedAddress);
        QCOMPARE(setup.property("proxyUsername").toString(), storedAddress.isEmpty() ? QString() : QStringLiteral("u"));
        QCOMPARE(setup.property("proxyPassword").toString(), storedAddress.isEmpty() ? QString() : QStringLiteral("x"));
        QCOMPARE(setup.property("passwordVisible").toBool(), false);
        QCOMPARE(setup.errorText(), QString());

        // Saving in another mode stores nothing typed in the cancelled visit.
        setup.setMode(QStringLiteral("enhanced"));
        await(setup._save());
        QCOMPARE(setup.errorText(), QString());
        // With nothing stored the record must still be absent after the save; with a stored one it
        // must hold the old address and username, not those typed as bob.
        const auto record = await(NetworkPrivacyService::loadProxy(vault));
        QCOMPARE(record.has_value(), !storedAddress.isEmpty());
        if (record) {
            QCOMPARE(record->address, storedAddress);
            QCOMPARE(record->username, QStringLiteral("u"));
        }
        QCOMPARE(VeloraSettings::load(*storage).networkPrivacyMode, QStringLiteral("enhanced"));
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
        // The failure is set after _load(), so loading succeeds and the error can come from the
        // save alone.
        secrets->setFailure(QStringLiteral("keyring locked"));
        setup.setMode(QStringLiteral("proxy"));
        setup.setProxyFields(QStringLiteral("http://p.lan"), {}, {});
        await(setup._save());
        QCOMPARE(setup.errorText(), QStringLiteral("Could not save connection options: keyring locked"));
        // The saving flag must drop on the failure path too, or the state would look busy for good
        // after one error.
        QVERIFY(!setup.saving());
    }
};

// Runs the tests on a QCoreApplication: there is an event loop for the awaited tasks, but no
// display is needed.
QTEST_GUILESS_MAIN(TestNetworkSetup)
#include "tst_network_setup.moc"
