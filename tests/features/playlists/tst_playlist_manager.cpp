/*
 * Drives the playlist manager on top of a real root screen state, with an in-memory secure store
 * and a local fake server at the edges. Sessions are added to the root, the manager is given the
 * root through setPlaylists, and then its tiles, dialogs and actions are checked. A switch or
 * removal that succeeds emits closeRequested, which a spy counts, while a cancelled add or a
 * failed removal leaves the page open. The test functions share one storage, except the
 * locked-store case, which opens its own.
 */
#include "core/storage/memory_credential_backend.h"
#include "features/playlists/playlist_manager_state.h"
#include "features/root/root_screen_state.h"
#include "providers/m3u/m3u_provider.h"
#include "support/await.h"
#include "support/fake_provider.h"
#include "support/temp_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;
using velora::test::await;

namespace {

// The address is the same for each profile, so differences between tiles come from the name, the
// remember flag and the remote id.
XtreamProfile profile(const QString &id, const QString &name, bool remember, std::optional<QString> remote = std::nullopt)
{
    XtreamProfile p;
    p.id = id;
    p.name = name;
    p.serverUri = QUrl(QStringLiteral("http://tv.example:8080"));
    p.createdAt = QDateTime::currentDateTime();
    p.rememberCredentials = remember;
    p.remoteProviderId = remote;
    return p;
}

} // namespace

class TestPlaylistManager : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the storage goes before the store it was opened
    // from. It is opened once for the whole class, so what one test leaves in it is there for the
    // next.
    test::TempStore _store;
    std::unique_ptr<AppStorage> _storage;
    // Shared ownership lets a test look at the same entries the vault writes.
    std::shared_ptr<MemoryCredentialBackend> _secrets = std::make_shared<MemoryCredentialBackend>();

private slots:
    void initTestCase() { _storage = _store.open(); }

    void tilesAndCount()
    {
        RootScreenState root;
        root.setStorage(_storage.get());
        // The tiles checked here are built from the profile, so a null provider will do.
        root._addSession(profile("1", " home", true), nullptr, XtreamAccount());
        PlaylistManagerState one;
        one.setPlaylists(&root);
        QCOMPARE(one.countLine(), QStringLiteral("1 connected playlist"));
        const QVariantMap tile = one.tiles().constFirst().toMap();
        // The blank in front of "home" is skipped and the letter put in upper case.
        QCOMPARE(tile.value("initial").toString(), QStringLiteral("H"));
        // The tile shows the host without the scheme or port 8080.
        QCOMPARE(tile.value("server").toString(), QStringLiteral("tv.example"));
        QCOMPARE(tile.value("storage").toString(), QStringLiteral("Saved securely on this PC"));
        QVERIFY(tile.value("active").toBool());

        // This profile has the same address as the first, but its remote id makes the tile say
        // "Managed server" instead of the host.
        root._addSession(profile("2", "", false, QStringLiteral("gold")), nullptr, XtreamAccount());
        root._addSession(profile("3", "Work", false), nullptr, XtreamAccount());
        PlaylistManagerState three;
        three.setPlaylists(&root);
        QCOMPARE(three.countLine(), QStringLiteral("3 connected playlists"));
        const QVariantMap managed = three.tiles().at(1).toMap();
        QCOMPARE(managed.value("initial").toString(), QStringLiteral("?"));
        QCOMPARE(managed.value("server").toString(), QStringLiteral("Managed server"));
        QCOMPARE(managed.value("storage").toString(), QStringLiteral("Session only"));
        // A newly added session becomes the active one, so the last tile is marked now.
        QVERIFY(three.tiles().constLast().toMap().value("active").toBool());
    }

    // The open M3U playlist's row says what its reading left out.
    void m3uRowShowsTheReadingCounts()
    {
        test::FakeProvider server;
        const QByteArray base = server.baseUrl().toUtf8();
        // Entries A and B can be read, while the third points at a file address and is counted as
        // unreadable. The header names the guide that is fetched later.
        server.setPathAnswer(QStringLiteral("/list.m3u"),
                             test::FakeProvider::Answer{200, "audio/x-mpegurl",
                                                        "#EXTM3U url-tvg=\"" + base + "/guide.xml\"\n"
                                                        "#EXTINF:-1 tvg-id=\"a\",A\n" + base + "/a.ts\n"
                                                        "#EXTINF:-1 tvg-id=\"b\",B\n" + base + "/b.ts\n"
                                                        "#EXTINF:-1,Lost\nfile:///nowhere\n", 0});
        // The guide's id "A" matches tvg-id "a" despite the case and nothing matches "b", which
        // gives 1 of 2.
        server.setPathAnswer(QStringLiteral("/guide.xml"), test::FakeProvider::Answer{200, "application/xml", "<tv><channel id=\"A\"/></tv>", 0});
        auto provider = std::make_shared<M3uProvider>(server.baseUrl() + QStringLiteral("/list.m3u"));
        RootScreenState root;
        root.setStorage(_storage.get());
        XtreamProfile m3u = profile("9", "Lists", false);
        m3u.kind = QStringLiteral("m3u");
        root._addSession(m3u, provider, XtreamAccount());
        root._addSession(profile("8", "Other", false), nullptr, XtreamAccount());
        // Adding "Other" made it the active playlist, so "Lists" has to be made active again for
        // its row to be that of the open playlist.
        root._switchPlaylist(QStringLiteral("9"));
        // The count of lost entries comes from reading the list, so the reading must finish before
        // the row is checked.
        await(provider->getLiveChannels());
        PlaylistManagerState manager;
        manager.setPlaylists(&root);
        QCOMPARE(manager.tiles().at(0).toMap().value("reading").toString(), QStringLiteral("1 entry could not be read"));
        QCOMPARE(manager.tiles().at(1).toMap().value("reading").toString(), QString());
        // The guide part of the text appears after the guide has loaded; until then the row gives
        // the unreadable count alone.
        await(provider->guide());
        manager.setPlaylists(&root);
        QCOMPARE(manager.tiles().at(0).toMap().value("reading").toString(),
                 QStringLiteral("1 entry could not be read · Guide matched 1 of 2 channels"));
    }

    void dialogsAndActions()
    {
        RootScreenState root;
        root.setStorage(_storage.get());
        // The vault must be set before a playlist is remembered, because the login is written
        // through it.
        root.setVault(CredentialVault(_secrets));
        // Playlist 1 is saved as well as open, playlist 2 is just open. This decides the dialog's
        // wording and what a removal deletes.
        await(root._rememberPlaylist(profile("1", "Home", true), {QStringLiteral("u"), QStringLiteral("p")}));
        root._addSession(profile("1", "Home", true), nullptr, XtreamAccount());
        root._addSession(profile("2", "Trip", false), nullptr, XtreamAccount());
        PlaylistManagerState manager;
        manager.setPlaylists(&root);
        QSignalSpy closing(&manager, &PlaylistManagerState::closeRequested);

        // Asking for a dialog removes nothing: both playlists are still used further down.
        const QVariantMap forget = manager.removalDialog(QStringLiteral("1"));
        QCOMPARE(forget.value("title").toString(), QStringLiteral("Forget Home?"));
        QCOMPARE(forget.value("confirm").toString(), QStringLiteral("Forget playlist"));
        QVERIFY(forget.value("text").toString().startsWith(QLatin1String("This disconnects the playlist and deletes its saved login")));
        const QVariantMap disconnect = manager.removalDialog(QStringLiteral("2"));
        QCOMPARE(disconnect.value("title").toString(), QStringLiteral("Disconnect Trip?"));
        QCOMPARE(disconnect.value("confirm").toString(), QStringLiteral("Disconnect"));

        // Cancelling the add page keeps the manager open.
        QSignalSpy requested(&root, &RootScreenState::addPageRequested);
        // The task runs from the call until its first wait, so the signal is already in the spy on
        // the next line. The page must be closed before the task is awaited, or the wait would not
        // end.
        auto adding = manager._add();
        requested.first().constFirst().value<AddXtreamState *>()->pageClosed();
        await(std::move(adding));
        QCOMPARE(closing.size(), 0);

        manager.switchTo(QStringLiteral("1"));
        QCOMPARE(root.activeProfileId(), QStringLiteral("1"));
        QCOMPARE(closing.size(), 1);

        // Two entries are stored here, the username and password of playlist 1, and removing the
        // session-only playlist must leave both.
        const auto before = _secrets->entries().size();
        await(manager._remove(QStringLiteral("2"))); // session-only: nothing in the secure store changes
        QCOMPARE(_secrets->entries().size(), before);
        await(manager._remove(QStringLiteral("1")));
        QVERIFY(_secrets->entries().isEmpty());
        QCOMPARE(root.sessionCount(), 0);
        // One close comes from the switch and one from each of the two removals; the cancelled add
        // gave none.
        QCOMPARE(closing.size(), 3);
    }

    // Its own store and secure store keep the counts below free of what other tests saved.
    void aLockedSecureStoreDuringRemovalShowsAnError()
    {
        test::TempStore store;
        const auto storage = store.open();
        const auto secrets = std::make_shared<MemoryCredentialBackend>();
        RootScreenState root;
        root.setStorage(storage.get());
        root.setVault(CredentialVault(secrets));
        await(root._rememberPlaylist(profile("1", "Home", true), {QStringLiteral("u"), QStringLiteral("p")}));
        root._addSession(profile("1", "Home", true), nullptr, XtreamAccount());
        PlaylistManagerState manager;
        manager.setPlaylists(&root);
        QSignalSpy closing(&manager, &PlaylistManagerState::closeRequested);

        secrets->setFailure(QStringLiteral("The keyring is locked."));
        // This call is not awaited as _remove is above, so the test lets the event loop run until
        // the message shows up. The failure arrives as text in error() rather than as an
        // exception.
        manager.remove(QStringLiteral("1")); // as the confirmed dialog does
        QTRY_COMPARE(manager.error(), QStringLiteral("Could not disconnect the playlist: The keyring is locked."));
        // Nothing half done: the page stays, the playlist is open and saved with its login.
        QCOMPARE(closing.size(), 0);
        QCOMPARE(root.sessionCount(), 1);
        QCOMPARE(root._savedPlaylists().read().size(), 1);
        QCOMPARE(secrets->entries().size(), 2);

        // With the failure gone the same request goes through, which works because the first try
        // left the record and login whole. The old message must be cleared as well.
        secrets->setFailure(QString());
        manager.remove(QStringLiteral("1"));
        QTRY_COMPARE(closing.size(), 1);
        QVERIFY(manager.error().isEmpty());
        QCOMPARE(root.sessionCount(), 0);
        QVERIFY(secrets->entries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlaylistManager)
#include "tst_playlist_manager.moc"
