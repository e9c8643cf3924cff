#include "core/storage/memory_credential_backend.h"
#include "core/error_message.h"
#include "core/storage/storage_keys.h"
#include "features/playlists/playlist_manager_state.h"
#include "features/root/root_screen_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/catalog_server.h"
#include "support/fake_provider.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    test::CatalogServer catalog;

    SavedPlaylists saved() const { return SavedPlaylists(storage.get(), CredentialVault(secrets)); }

    Fixture()
    {
        root.setStorage(storage.get());
        root.setVault(CredentialVault(secrets));
        root.setCatalogClient(catalog.client());
    }
    // Answers the server choice with this row and every address change with yes
    // or no, each after it was asked; counts the questions.
    int changeQuestions = 0;
    void answerDialogs(int row, bool approve)
    {
        QObject::connect(root.dnsChooser(), &ProviderDnsChooser::requested, root.dnsChooser(),
                         [this, row] { root.dnsChooser()->answer(row); }, Qt::QueuedConnection);
        QObject::connect(&root, &RootScreenState::confirmationRequested, &root, [this, approve] {
            ++changeQuestions;
            root.answerConfirmation(approve);
        }, Qt::QueuedConnection);
    }
    // id|address|managed id of each saved playlist.
    QStringList savedSummary() const
    {
        QStringList rows;
        for (const XtreamProfile &p : saved().read())
            rows.append(p.id + QLatin1Char('|') + p.serverUri.toString() + QLatin1Char('|') + p.remoteProviderId.value_or(QString()));
        return rows;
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

    void refreshSavedDns_data()
    {
        // Addresses: "up" and "up2" answer with an active account, "refusing" refuses the
        // login, "dead" takes no connection.
        QTest::addColumn<QStringList>("saved");         // id|name|address|managed id|"nologin"
        QTest::addColumn<QStringList>("entries");       // id|label|address of the provider list
        QTest::addColumn<int>("listStatus");            // 0: the entries; otherwise this answer
        QTest::addColumn<int>("chosenRow");             // the server tier picked for a manual playlist
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("stored");        // id|address|managed id; empty: nothing written
        QTest::addColumn<QStringList>("open");

        const QString nothing = QStringLiteral("No usable server update was found. Your saved playlists were kept.");
        const QString failed = QStringLiteral("Could not update provider DNS. Your saved playlists were kept.");
        QTest::newRow("managed, address unchanged") << QStringList{"1|Home|refusing|gold|"} << QStringList{"gold|GOLD|refusing"} << 0 << -1 << true
                                                    << nothing << 0 << QStringList{} << QStringList{};
        QTest::newRow("managed, moved") << QStringList{"1|Home|dead|gold|"} << QStringList{"gold|GOLD|up"} << 0 << -1 << true << QString() << 1
                                        << QStringList{"1|up|gold"} << QStringList{"1"};
        QTest::newRow("managed, change declined") << QStringList{"1|Home|dead|gold|"} << QStringList{"gold|GOLD|up"} << 0 << -1 << false
                                                  << nothing << 1 << QStringList{} << QStringList{};
        QTest::newRow("managed, entry gone") << QStringList{"1|Home|dead|silver|"} << QStringList{"gold|GOLD|up"} << 0 << -1 << true << nothing
                                             << 0 << QStringList{} << QStringList{};
        QTest::newRow("manual, linked to its own address") << QStringList{"1|Home|up||"} << QStringList{"gold|GOLD|up2", "silver|SILVER|up"} << 0
                                                           << 1 << true << QString() << 0 << QStringList{"1|up|silver"} << QStringList{"1"};
        QTest::newRow("manual, moved to the chosen tier") << QStringList{"1|Home|dead||"} << QStringList{"gold|GOLD|up"} << 0 << 0 << true
                                                          << QString() << 1 << QStringList{"1|up|gold"} << QStringList{"1"};
        QTest::newRow("manual, choice cancelled") << QStringList{"1|Home|dead||"} << QStringList{"gold|GOLD|up"} << 0 << -1 << true << nothing
                                                  << 0 << QStringList{} << QStringList{};
        QTest::newRow("login missing") << QStringList{"1|Home|dead|gold|nologin"} << QStringList{"gold|GOLD|up"} << 0 << -1 << true << nothing
                                       << 1 << QStringList{} << QStringList{};
        QTest::newRow("the second fails validation") << QStringList{"1|Home|dead|gold|", "2|Work|dead|silver|"}
                                                     << QStringList{"gold|GOLD|up", "silver|SILVER|refusing"} << 0 << -1 << true << failed << 2
                                                     << QStringList{} << QStringList{};
        QTest::newRow("the first skipped, the second moved") << QStringList{"1|Home|up|gold|", "2|Work|dead|silver|"}
                                                             << QStringList{"gold|GOLD|up", "silver|SILVER|up2"} << 0 << -1 << true << QString() << 1
                                                             << QStringList{"1|up|gold", "2|up2|silver"} << QStringList{"1", "2"};
        QTest::newRow("new address unreachable") << QStringList{"1|Home|up|gold|"} << QStringList{"gold|GOLD|dead"} << 0 << -1 << true << failed
                                                 << 1 << QStringList{} << QStringList{};
        QTest::newRow("provider list answers 204") << QStringList{"1|Home|dead|gold|"} << QStringList{} << 204 << -1 << true << failed << 0
                                                   << QStringList{} << QStringList{};
        QTest::newRow("provider list is a web page") << QStringList{"1|Home|dead|gold|"} << QStringList{} << 200 << -1 << true << failed << 0
                                                     << QStringList{} << QStringList{};
    }

    void refreshSavedDns()
    {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, entries);
        QFETCH(int, listStatus);
        QFETCH(int, chosenRow);
        QFETCH(bool, approve);
        QFETCH(QString, message);
        QFETCH(int, questions);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, open);

        FakeProvider up2;
        up2.setAnswer(QString(), FakeProvider::activeAccount());
        const QHash<QString, QString> addresses{{"up", _up.baseUrl()},
                                                {"up2", up2.baseUrl()},
                                                {"refusing", _rejecting.baseUrl()},
                                                {"dead", QStringLiteral("http://127.0.0.1:9")}};
        Fixture f;
        ValueList records;
        for (const QString &row : saved) {
            const QStringList part = row.split(QLatin1Char('|'));
            XtreamProfile p;
            p.id = part[0];
            p.name = part[1];
            p.serverUri = QUrl(addresses.value(part[2]));
            p.createdAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
            p.rememberCredentials = true;
            if (!part[3].isEmpty())
                p.remoteProviderId = part[3];
            records.append(Value(p.toJson()));
            if (part[4] != QLatin1String("nologin"))
                f.credentials(p.id);
        }
        f.save(records);
        QList<test::CatalogServer::Entry> list;
        for (const QString &row : entries) {
            const QStringList part = row.split(QLatin1Char('|'));
            list.append({part[0], part[1], addresses.value(part[2])});
        }
        if (listStatus == 0)
            f.catalog.setEntries(list);
        else if (listStatus == 204)
            f.catalog.setAnswer(FakeProvider::Answer{204, "application/json", "", 0});
        else
            f.catalog.setAnswer(FakeProvider::Answer{200, "text/html", "<html><body>Sign in</body></html>", 0});
        f.answerDialogs(chosenRow, approve);
        const QStringList before = f.savedSummary();
        const QByteArray beforeBytes = f.store.logBytes();

        // No playlist is open, as after a failed restore; a successful refresh restores them.
        await(f.root._refreshSavedDns());
        if (!stored.isEmpty())
            QVERIFY(!f.root.restoring()); // the restore after the write has ended

        QCOMPARE(f.changeQuestions, questions);
        QCOMPARE(f.root.restoreMessage(), message);
        QCOMPARE(f.openIds(), open);
        if (stored.isEmpty()) {
            QCOMPARE(f.savedSummary(), before);
        } else {
            QStringList expected;
            for (const QString &row : stored) {
                QStringList part = row.split(QLatin1Char('|'));
                part[1] = QUrl(addresses.value(part[1])).toString();
                expected.append(part.join(QLatin1Char('|')));
            }
            QCOMPARE(f.savedSummary(), expected);
        }
        if (stored.isEmpty() && message == QStringLiteral("Could not update provider DNS. Your saved playlists were kept."))
            QCOMPARE(f.store.logBytes(), beforeBytes);
    }

    void approvalNamesBothAddressesWithoutTheLogin()
    {
        Fixture f;
        XtreamProfile p = profile("1");
        p.name = QStringLiteral("Home");
        p.serverUri = QUrl(QStringLiteral("http://bob:secret@127.0.0.1:9"));
        p.remoteProviderId = QStringLiteral("gold");
        f.save({Value(p.toJson())});
        f.credentials("1");
        f.catalog.setEntries({{QStringLiteral("gold"), QStringLiteral("GOLD"), _up.baseUrl()}});
        QStringList questions;
        QObject::connect(&f.root, &RootScreenState::confirmationRequested, &f.root, [&](const QString &title, const QString &text) {
            questions << title << text;
            f.root.answerConfirmation(false);
        }, Qt::QueuedConnection);
        await(f.root._refreshSavedDns());
        QCOMPARE(questions, (QStringList{QStringLiteral("Use updated server?"),
                                         QStringLiteral("The server for Home changed from http://127.0.0.1:9 to %1. Velora will test your "
                                                        "saved login with the new server before switching.")
                                             .arg(_up.baseUrl())}));
    }

    void playlistOpenedDuringTheRefreshEndsItUnwritten()
    {
        Fixture f;
        f.save({record("1", "Home", QStringLiteral("http://127.0.0.1:9"))});
        XtreamProfile saved = f.saved().read().first();
        saved.remoteProviderId = QStringLiteral("gold");
        f.save({Value(saved.toJson())});
        f.credentials("1");
        // The new server takes its time to check the login; meanwhile the user connects
        // another playlist on the form.
        FakeProvider slow;
        FakeProvider::Answer account = FakeProvider::activeAccount();
        account.delayMs = 400;
        slow.setAnswer(QString(), account);
        f.catalog.setEntries({{QStringLiteral("gold"), QStringLiteral("GOLD"), slow.baseUrl()}});
        QObject::connect(&f.root, &RootScreenState::confirmationRequested, &f.root, [&] {
            f.root.answerConfirmation(true);
            QTimer::singleShot(100, &f.root, [&] { f.root._addSession(profile("9", false), nullptr, XtreamAccount()); });
        }, Qt::QueuedConnection);
        const QStringList before = f.savedSummary();
        await(f.root._refreshSavedDns());
        QVERIFY(!slow.requests().isEmpty()); // the login was being checked when the playlist opened
        QCOMPARE(f.savedSummary(), before);
        QCOMPARE(f.openIds(), QStringList{"9"});
    }

    void refreshSavedDnsOnlyWithAnEndpointAndSavedPlaylists()
    {
        Fixture f;
        await(f.root._prepareSavedPlaylists());
        QVERIFY(!f.root.firstPlaylistForm()->canRefreshSavedDns()); // nothing saved
        f.save({record("1", "Down", _rejecting.baseUrl())});
        f.credentials("1");
        await(f.root._prepareSavedPlaylists());
        QVERIFY(f.root.firstPlaylistForm()->canRefreshSavedDns());
        f.root.setCatalogClient(RemoteProviderCatalogClient(std::nullopt, {}));
        QVERIFY(!f.root.firstPlaylistForm()->canRefreshSavedDns());
        QVERIFY(f.root.firstPlaylistForm()->canRetrySaved());
    }

    void refreshFailureShowsOnTheFormAndRunsOnce()
    {
        Fixture f;
        f.save({record("1", "Down", _rejecting.baseUrl())});
        f.credentials("1");
        f.catalog.setAnswer(FakeProvider::Answer{204, "application/json", "", 0});
        await(f.root._prepareSavedPlaylists());
        AddXtreamState *form = f.root.firstPlaylistForm();
        // The form loads the server list for its own choice; wait for that first.
        QVERIFY(QTest::qWaitFor([&] { return !form->catalogLoading(); }, 10000));
        const int listFetches = f.catalog.fetches();
        form->refreshSavedDns();
        QVERIFY(form->refreshing());
        form->refreshSavedDns(); // a second press while it runs does nothing
        QVERIFY(QTest::qWaitFor([&] { return !form->refreshing(); }, 10000));
        QCOMPARE(f.catalog.fetches(), listFetches + 1);
        QCOMPARE(form->restoreMessage(), QStringLiteral("Could not update provider DNS. Your saved playlists were kept."));
    }

    void providerUpdatedReplacesTheSessionAndTheSavedRecord_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::newRow("remembered") << true;
        QTest::newRow("session only") << false;
    }

    void providerUpdatedReplacesTheSessionAndTheSavedRecord()
    {
        QFETCH(bool, remembered);
        Fixture f;
        f.save({record("0", "Other", _up.baseUrl())});
        XtreamProfile old = profile("5", remembered);
        auto provider = std::make_shared<XtreamProvider>(XtreamCredentials{"u", "p"}, _up.baseUrl());
        if (remembered)
            await(f.saved().remember(old, XtreamCredentials{"u", "p"}));
        f.root._addSession(old, provider, XtreamAccount());
        const QString keyBefore = f.root.hubKey();
        const QStringList savedBefore = f.savedSummary();

        const XtreamProfile moved = old.withManagedServer(QUrl(QStringLiteral("http://new.tv")), QStringLiteral("gold"));
        await(f.root._onRemoteProviderUpdated(moved, nullptr, XtreamAccount()));
        QCOMPARE(f.root.sessions().size(), 1);
        QCOMPARE(f.root.sessions().first().profile.serverUri, QUrl(QStringLiteral("http://new.tv")));
        QVERIFY(f.root.sessions().first().provider == provider); // a link keeps the connection
        QVERIFY(f.root.hubKey() != keyBefore);
        if (remembered)
            QCOMPARE(f.savedSummary(), (QStringList{"0|" + _up.baseUrl() + "|", "5|http://new.tv|gold"}));
        else
            QCOMPARE(f.savedSummary(), savedBefore);

        // Gone from the saved list, or no longer open.
        if (remembered) {
            await(f.saved().write({}));
            try {
                await(f.root._onRemoteProviderUpdated(moved, nullptr, XtreamAccount()));
                QFAIL("a playlist gone from the saved list cannot be replaced there");
            } catch (const FixedMessageError &e) {
                QCOMPARE(e.message(), QStringLiteral("The saved playlist was not found."));
            }
        }
        XtreamProfile stranger = moved;
        stranger.id = QStringLiteral("9");
        try {
            await(f.root._onRemoteProviderUpdated(stranger, nullptr, XtreamAccount()));
            QFAIL("a playlist that is not open cannot move");
        } catch (const FixedMessageError &e) {
            QCOMPARE(e.message(), QStringLiteral("The playlist is no longer connected."));
        }
    }

    // A saved playlist whose address never finishes (a server that trickles bytes)
    // is named after a while and can be skipped; the others open.
    void aPlaylistThatNeverFinishesCanBeSkipped()
    {
        QTemporaryDir folder;
        QFile list(folder.filePath(QStringLiteral("slow.m3u")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("#EXTM3U\n" + QByteArray(200000, '#') + "\n#EXTINF:-1,A One\nhttp://127.0.0.1:9/a.ts\n");
        list.close();
        test::MediaServer trickling(folder.path());
        trickling.setBytesPerSecond(40);

        Fixture f;
        XtreamProfile slow = profile("1");
        slow.name = QStringLiteral("Slow");
        slow.kind = QStringLiteral("m3u");
        slow.serverUri = XtreamProfile::m3uDisplayAddress(trickling.url(QStringLiteral("slow.m3u")).toString());
        f.save({Value(slow.toJson()), record("2", "Home", _up.baseUrl())});
        await(f.secrets->write(keys::profileUsername(QStringLiteral("1")), trickling.url(QStringLiteral("slow.m3u")).toString()));
        await(f.secrets->write(keys::profilePassword(QStringLiteral("1")), QString()));
        f.credentials("2");

        QElapsedTimer clock;
        clock.start();
        f.root.start();
        QVERIFY(f.root.restoring());
        QTRY_COMPARE_WITH_TIMEOUT(f.root.restoreWaitingFor(), QStringLiteral("Slow"), 10000);
        // Not before the wait (a coarse timer may fire up to 5 % early).
        QVERIFY2(clock.elapsed() >= RootScreenState::kRestoreWaitMs * 9 / 10, qPrintable(QString::number(clock.elapsed())));
        f.root.skipRestoring();
        QTRY_VERIFY(!f.root.restoring());
        QCOMPARE(f.root.restoreWaitingFor(), QString());
        QCOMPARE(f.openIds(), QStringList{"2"});
        QCOMPARE(f.root.restoreMessage(), QStringLiteral("Could not reconnect Slow. Check that the provider is online, then retry."));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.saved().read().size(), 2); // skipped, not forgotten
    }

    // A saved record this version cannot read is listed where the user is (the
    // playlist manager, or the first-playlist form when nothing opened) and can be
    // removed with its login, never dropped unseen.
    void unreadableSavedPlaylistIsListedAndRemovable_data()
    {
        QTest::addColumn<bool>("anotherOpens");
        QTest::newRow("in the playlist manager") << true;
        QTest::newRow("on the first-playlist form") << false;
    }

    void unreadableSavedPlaylistIsListedAndRemovable()
    {
        QFETCH(bool, anotherOpens);
        Fixture f;
        ValueMap broken = record("9", "Old Share", _up.baseUrl()).toMap();
        broken.insert(QStringLiteral("server_uri"), Value(QString()));
        f.save({record("1", "Home", anotherOpens ? _up.baseUrl() : _rejecting.baseUrl()), Value(broken)});
        f.credentials("1");
        f.credentials("9");
        await(f.root._prepareSavedPlaylists());
        QCOMPARE(f.openIds(), anotherOpens ? QStringList{"1"} : QStringList());
        const QString line = QStringLiteral("Old Share could not be read. It was saved by another version of Velora or is damaged.");
        if (anotherOpens) {
            PlaylistManagerState manager;
            manager.setPlaylists(&f.root);
            QCOMPARE(manager.unreadable().size(), 1);
            QCOMPARE(manager.unreadable().first().toMap().value(QStringLiteral("line")).toString(), line);
            QSignalSpy changed(&manager, &PlaylistManagerState::playlistsChanged);
            manager.removeUnreadable(QStringLiteral("9"));
            QTRY_VERIFY(!changed.isEmpty());
            QVERIFY(manager.unreadable().isEmpty());
        } else {
            AddXtreamState *form = f.root.firstPlaylistForm();
            QCOMPARE(form->unreadableSaved().size(), 1);
            QCOMPARE(form->unreadableSaved().first().toMap().value(QStringLiteral("line")).toString(), line);
            QSignalSpy changed(form, &AddXtreamState::stateChanged);
            form->removeUnreadable(QStringLiteral("9"));
            QTRY_VERIFY(!changed.isEmpty());
            QVERIFY(form->unreadableSaved().isEmpty());
        }
        QVERIFY(!f.secrets->entries().contains(keys::profilePassword(QStringLiteral("9"))));
        QVERIFY(f.secrets->entries().contains(keys::profilePassword(QStringLiteral("1"))));
        QCOMPARE(f.saved().read().size(), 1);
        QVERIFY(f.saved().unreadable().isEmpty());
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
