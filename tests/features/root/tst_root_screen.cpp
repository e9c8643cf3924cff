#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "features/root/root_screen_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/temp_store.h"

#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;
using velora::test::TempStore;

namespace {

Value record(const QString &id, const QString &name, const QString &server, bool remember = true)
{
    XtreamProfile p;
    p.id = id;
    p.name = name;
    p.serverUri = QUrl(server);
    p.createdAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    p.rememberCredentials = remember;
    return Value(p.toJson());
}

XtreamProfile profile(const QString &id, bool remember = true)
{
    XtreamProfile p;
    p.id = id;
    p.name = QStringLiteral("Playlist ") + id;
    p.serverUri = QUrl(QStringLiteral("http://h.tv"));
    p.createdAt = QDateTime::currentDateTime();
    p.rememberCredentials = remember;
    return p;
}

// A root screen state on a fresh store and an in-memory secure store.
struct Fixture
{
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    std::shared_ptr<MemoryCredentialBackend> secrets = std::make_shared<MemoryCredentialBackend>();
    RootScreenState root;

    SavedPlaylists saved() const { return SavedPlaylists(storage.get(), CredentialVault(secrets)); }

    Fixture()
    {
        root.setStorage(storage.get());
        root.setVault(CredentialVault(secrets));
    }
    void save(const ValueList &records) { test::await(storage->write(QLatin1String(keys::kSavedProfiles), Value(records))); }
    void credentials(const QString &id, const QString &user = QStringLiteral("u"), const QString &password = QStringLiteral("p"))
    {
        await(secrets->write(keys::profileUsername(id), user));
        await(secrets->write(keys::profilePassword(id), password));
    }
    QStringList openIds() const
    {
        QStringList ids;
        for (const auto &s : root.sessions())
            ids.append(s.profile.id);
        return ids;
    }
};

} // namespace

class TestRootScreen : public QObject
{
    Q_OBJECT

private:
    FakeProvider _up;
    FakeProvider _rejecting;

private slots:
    void initTestCase()
    {
        _up.setAnswer(QString(), FakeProvider::activeAccount());
        _rejecting.setAnswer(QString(), FakeProvider::json("{\"user_info\":{\"auth\":0}}"));
    }

    void nothingSaved()
    {
        Fixture f;
        QVERIFY(f.root.restoring());
        await(f.root._prepareSavedPlaylists());
        QVERIFY(!f.root.restoring());
        QVERIFY(!f.root.hasSavedPlaylists());
        QVERIFY(!f.root.restoreMessageValue());
        QVERIFY(!f.root.hasActiveSession());
    }

    void restoreKeepsFailuresAndPicksTheActive()
    {
        Fixture f;
        f.save({record("1", "Home", _up.baseUrl()), record("2", "Down", _rejecting.baseUrl()), record("3", "Work", _up.baseUrl())});
        f.credentials("1");
        f.credentials("2");
        f.credentials("3");
        test::await(f.storage->write(QLatin1String(keys::kActiveProfileId), Value(QStringLiteral("3"))));
        const QByteArray before = f.store.logBytes();
        await(f.root._prepareSavedPlaylists());
        QCOMPARE(f.openIds(), (QStringList{"1", "3"}));
        QCOMPARE(f.root.activeProfileId(), QStringLiteral("3"));
        QCOMPARE(f.root.restoreMessage(), QStringLiteral("Could not reconnect Down. Check that the provider is online, then retry."));
        QVERIFY(f.root.hasSavedPlaylists());
        QCOMPARE(f.saved().read().size(), 3);
        QCOMPARE(f.store.logBytes(), before); // nothing rewritten
        QCOMPARE(f.root.hubKey(), QStringLiteral("3:") + _up.baseUrl());
    }

    void failedActiveFallsBackToTheFirst()
    {
        Fixture f;
        f.save({record("1", "Home", _up.baseUrl()), record("2", "Down", _rejecting.baseUrl())});
        f.credentials("1");
        f.credentials("2");
        test::await(f.storage->write(QLatin1String(keys::kActiveProfileId), Value(QStringLiteral("2"))));
        await(f.root._prepareSavedPlaylists());
        QCOMPARE(f.root.activeProfileId(), QStringLiteral("1"));
        QCOMPARE(f.storage->readString(QLatin1String(keys::kActiveProfileId)), std::optional<QString>(QStringLiteral("2")));
    }

    void everyFailureCounted()
    {
        Fixture f;
        f.save({record("1", "A", _rejecting.baseUrl()), record("2", "B", _up.baseUrl()), record("3", "C", _up.baseUrl())});
        // 1 is refused by its server; 2 lost its password, 3 its username.
        f.credentials("1");
        await(f.secrets->write(keys::profileUsername(QStringLiteral("2")), QStringLiteral("u")));
        await(f.secrets->write(keys::profilePassword(QStringLiteral("3")), QStringLiteral("p")));
        const QByteArray before = f.store.logBytes();
        await(f.root._prepareSavedPlaylists());
        QVERIFY(f.openIds().isEmpty());
        QVERIFY(!f.root.hasActiveSession());
        QCOMPARE(f.root.restoreMessage(), QStringLiteral("Could not reconnect 3 saved playlists. Check that the providers are online, then retry."));
        QCOMPARE(f.secrets->entries().size(), 4); // nothing of the failed playlists is removed
        QCOMPARE(f.store.logBytes(), before);
    }

    void rememberingAndForgettingTrackTheSavedPlaylists()
    {
        Fixture f;
        await(f.root._rememberPlaylist(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        QVERIFY(f.root.hasSavedPlaylists());
        await(f.root._rememberPlaylist(profile("2"), {QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(f.storage->readString(QLatin1String(keys::kActiveProfileId)), std::optional<QString>(QStringLiteral("2")));

        await(f.root._forgetPlaylist(QStringLiteral("2")));
        QVERIFY(f.root.hasSavedPlaylists());
        await(f.root._forgetPlaylist(QStringLiteral("1")));
        QVERIFY(!f.storage->contains(QLatin1String(keys::kSavedProfiles)));
        QVERIFY(!f.root.hasSavedPlaylists());
        QVERIFY(f.secrets->entries().isEmpty());
    }

    void removingKeepsThePosition()
    {
        Fixture f;
        for (const char *id : {"1", "2", "3", "4"})
            f.root._addSession(profile(QLatin1String(id), false), nullptr, XtreamAccount());
        f.root._switchPlaylist(QStringLiteral("2"));
        await(f.root._removeActivePlaylist());
        QCOMPARE(f.root.activeProfileId(), QStringLiteral("3"));
        f.root._switchPlaylist(QStringLiteral("4"));
        await(f.root._removePlaylistById(QStringLiteral("4")));
        QCOMPARE(f.root.activeProfileId(), QStringLiteral("3"));
        await(f.root._removePlaylistById(QStringLiteral("1")));
        QCOMPARE(f.root.activeProfileId(), QStringLiteral("3")); // not the active one: unchanged
        await(f.root._removePlaylistById(QStringLiteral("missing")));
        QCOMPARE(f.openIds(), QStringList{"3"});
    }

    void removingTheOnlyRememberedPlaylistClearsEverything()
    {
        Fixture f;
        await(f.root._rememberPlaylist(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        f.root._addSession(profile("1"), nullptr, XtreamAccount());
        await(f.root._removePlaylistById(QStringLiteral("1")));
        QVERIFY(!f.root.hasActiveSession());
        QVERIFY(!f.storage->contains(QLatin1String(keys::kActiveProfileId)));
        QVERIFY(!f.storage->contains(QLatin1String(keys::kSavedProfiles)));
        QVERIFY(f.secrets->entries().isEmpty());
    }

    void failedForgetKeepsThePlaylistOpen()
    {
        Fixture f;
        await(f.root._rememberPlaylist(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        f.root._addSession(profile("1"), nullptr, XtreamAccount());
        f.secrets->setFailure(QStringLiteral("locked"));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(f.root._removePlaylistById(QStringLiteral("1"))));
        QCOMPARE(f.openIds(), QStringList{"1"});
        QCOMPARE(f.saved().read().size(), 1); // nothing half done: still saved, with its login
        QCOMPARE(f.secrets->entries().size(), 2);
    }

    void disconnectingFromTheHubWithALockedSecureStoreShowsAnError()
    {
        Fixture f;
        await(f.root._rememberPlaylist(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        f.root._addSession(profile("1"), nullptr, XtreamAccount());
        f.secrets->setFailure(QStringLiteral("locked"));
        f.root.removeActivePlaylist(); // the hub's disconnect dialog
        QTRY_COMPARE(f.root.error(), QStringLiteral("Could not disconnect the playlist: locked"));
        QCOMPARE(f.openIds(), QStringList{"1"});
        QCOMPARE(f.saved().read().size(), 1);

        f.secrets->setFailure(QString());
        f.root.removeActivePlaylist();
        QTRY_VERIFY(!f.root.hasActiveSession());
        QVERIFY(f.root.error().isEmpty());
    }

    void switchingToASessionOnlyPlaylistKeepsTheStoredActive()
    {
        Fixture f;
        await(f.root._rememberPlaylist(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        f.root._addSession(profile("1"), nullptr, XtreamAccount());
        f.root._addSession(profile("2", false), nullptr, XtreamAccount());
        QCOMPARE(f.root.activeProfileId(), QStringLiteral("2"));
        f.root._switchPlaylist(QStringLiteral("1"));
        f.root._switchPlaylist(QStringLiteral("2"));
        f.storage->waitForPendingWritesForTesting();
        QTest::qWait(10);
        QCOMPARE(f.storage->readString(QLatin1String(keys::kActiveProfileId)), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(f.root.playlistNames(), (QStringList{"Playlist 1", "Playlist 2"}));
    }

    void addingReplacesTheSameIdAndClearsTheMessage()
    {
        Fixture f;
        f.save({record("1", "Down", _rejecting.baseUrl())});
        f.credentials("1");
        await(f.root._prepareSavedPlaylists());
        QVERIFY(f.root.restoreMessageValue());
        f.root._addSession(profile("5", false), nullptr, XtreamAccount());
        f.root._addSession(profile("5", false), nullptr, XtreamAccount());
        QCOMPARE(f.openIds(), QStringList{"5"});
        QVERIFY(!f.root.restoreMessageValue());
    }

    void secureStoreFailureIsAFailedPlaylist()
    {
        Fixture f;
        f.save({record("1", "Home", _up.baseUrl())});
        f.credentials("1");
        f.secrets->setFailure(QStringLiteral("keyring locked"));
        await(f.root._prepareSavedPlaylists());
        // The legacy clean-up reads nothing from the secure store, so only the playlist fails.
        QCOMPARE(f.root.restoreMessage(), QStringLiteral("Could not reconnect Home. Check that the provider is online, then retry."));
    }
};

QTEST_GUILESS_MAIN(TestRootScreen)
#include "tst_root_screen.moc"
