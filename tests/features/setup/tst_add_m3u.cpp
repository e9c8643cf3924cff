/*
 * Tests the playlist form in its "m3u" mode, from typing an address to reopening the saved
 * playlist. The tests set the form's fields, run its `_connect()` coroutine and then read the
 * error texts and what reached the `Connected` sink through the success callback. Answers come
 * from a local fake server or, where pace and length matter, from a media server that can trickle
 * or never end. The last tests leave the form and follow the profile through its JSON record, the
 * secure store, the root screen, the settings rows and the playlist tile.
 */
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "features/playlists/playlist_manager_state.h"
#include "features/playlists/saved_playlists.h"
#include "features/root/root_screen_state.h"
#include "features/settings/settings_screen_state.h"
#include "features/setup/add_xtream_state.h"
#include "providers/m3u/m3u_provider.h"
#include "support/fake_provider.h"
#include "support/media_server.h"
#include "support/temp_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Two entries, of which only the first has an address line. The second is dropped on reading but
// counted, so tests expect one channel and "1 entry could not be read".
constexpr char kPlaylist[] = "#EXTM3U\n#EXTINF:-1 tvg-id=\"a.one\" group-title=\"News\",A One\nhttp://127.0.0.1:9/a.ts\n"
                             "#EXTINF:-1,No Address\n";

// What the success callback received. `calls` staying 0 is how a test proves that a refused or
// cancelled connect never reached the caller. The callback keeps a plain pointer to this, so tests
// declare the sink before the form.
struct Connected
{
    XtreamProfile profile;
    XtreamCredentials secrets;
    std::shared_ptr<PlaylistProvider> provider;
    int calls = 0;
};

// With `offerM3u` false the playlist callback stays empty, and that alone makes the form refuse
// the "m3u" kind.
AddXtreamState::Options options(Connected *sink, bool offerM3u = true)
{
    AddXtreamState::Options o;
    o.title = QStringLiteral("Add Playlist");
    o.submitLabel = QStringLiteral("Add Playlist");
    o.existingNames = {QStringLiteral("Home")};
    o.initialName = QStringLiteral("My IPTV");
    // The Xtream callback leaves the sink alone, so a form that wrongly connected as Xtream would
    // show as `calls` being 0.
    o.onConnected = [](XtreamProfile, XtreamCredentials, std::shared_ptr<XtreamProvider>, XtreamAccount) -> QCoro::Task<void> { co_return; };
    if (offerM3u) {
        // The profile, secrets and provider are taken by value and copied out before the coroutine
        // ends. It never suspends, so the captured `sink` is read while the closure still exists.
        o.onConnectedPlaylist = [sink](XtreamProfile profile, XtreamCredentials secrets, std::shared_ptr<PlaylistProvider> provider,
                                       XtreamAccount) -> QCoro::Task<void> {
            sink->profile = profile;
            sink->secrets = secrets;
            sink->provider = provider;
            ++sink->calls;
            co_return;
        };
    }
    return o;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one server and its request
// log. Tests that expect an empty log must therefore stay ahead of those that download.
class TestAddM3u : public QObject
{
    Q_OBJECT

private:
    // Declared before `_storage` so that it is destroyed after it; the open storage must not
    // outlive the store it came from.
    test::TempStore _store;
    std::unique_ptr<AppStorage> _storage;
    std::shared_ptr<MemoryCredentialBackend> _secrets = std::make_shared<MemoryCredentialBackend>();
    FakeProvider _server;

private slots:
    void initTestCase()
    {
        _storage = _store.open();
        _server.setPathAnswer(QStringLiteral("/get.php"), FakeProvider::Answer{200, "audio/x-mpegurl", kPlaylist, 0});
        // The status is 200 on purpose: the refusal has to come from what was sent back, not from
        // an HTTP error.
        _server.setPathAnswer(QStringLiteral("/portal"), FakeProvider::Answer{200, "text/html", "<html><body>Sign in</body></html>", 0});
    }

    void kindIsOfferedOnlyWhenTheRootTakesIt()
    {
        Connected sink;
        AddXtreamState without(_storage.get(), CredentialVault(_secrets), options(&sink, false));
        // An unsupported kind is ignored without an error, and the form stays on "xtream".
        without.setKind(QStringLiteral("m3u"));
        QCOMPARE(without.kind(), QStringLiteral("xtream"));
        AddXtreamState with(_storage.get(), CredentialVault(_secrets), options(&sink));
        with.setKind(QStringLiteral("m3u"));
        QCOMPARE(with.kind(), QStringLiteral("m3u"));
        QVERIFY(!with.serverListMode());
    }

    void fieldChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("guides");
        QTest::addColumn<QStringList>("errors"); // name, address, guides
        QTest::newRow("all empty") << " " << "" << ""
                                   << QStringList{"Give this playlist a name.", "Enter your playlist address or choose a file.", ""};
        // "Home" is already taken, and " home " still clashes with it: names are compared without
        // outer spaces and without regard to case.
        QTest::newRow("name taken, ftp address") << " home " << "ftp://h.tv/list.m3u" << ""
                                                 << QStringList{"That playlist name is already in use.",
                                                                "Enter a valid http/https playlist address or choose a file.", ""};
        // One bad entry fails the whole field, even though the address before the comma is valid.
        QTest::newRow("a guide that is no address") << "Trip" << "http://h.tv/list.m3u" << "http://h.tv/a.xml, file:///etc/passwd"
                                                    << QStringList{"", "", "Enter guide addresses as http/https addresses, separated by commas."};
    }

    void fieldChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, guides);
        QFETCH(QStringList, errors);
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), options(&sink));
        screen.setKind(QStringLiteral("m3u"));
        // The fields are set by property name. A misspelt name would not fail here: Qt would add a
        // dynamic property and the form would keep its old value.
        screen.setProperty("name", name);
        screen.setProperty("playlistAddress", address);
        screen.setProperty("guideAddresses", guides);
        await(screen._connect());
        // All three texts are compared together, so a row also proves that its valid fields show
        // no error.
        QCOMPARE((QStringList{screen.nameError(), screen.playlistAddressError(), screen.guideAddressesError()}), errors);
        QCOMPARE(sink.calls, 0);
        // Holds only while no earlier slot has used the shared server; it shows that the field
        // checks stop the connect before any request.
        QVERIFY(_server.requests().isEmpty());
    }

    // An empty `message` marks the row that must succeed. The "missing" path has no answer set up,
    // which the server turns into a 404.
    void connect_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("playlist") << "/get.php?username=me&password=secret&type=m3u_plus" << "";
        QTest::newRow("web page") << "/portal" << "The address returned a web page, not a playlist.";
        QTest::newRow("missing") << "/nothing.m3u" << "The playlist address returned HTTP 404.";
    }

    void connect()
    {
        QFETCH(QString, path);
        QFETCH(QString, message);
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), options(&sink));
        screen.setKind(QStringLiteral("m3u"));
        screen.setProperty("name", QStringLiteral(" Lounge "));
        screen.setProperty("playlistAddress", _server.baseUrl() + path);
        // The two guides are separated by a comma and a line break together. Both are taken as
        // separators with no empty entry between them, and the stored form has one address per
        // line.
        screen.setProperty("guideAddresses", _server.baseUrl() + QStringLiteral("/a.xml,\n") + _server.baseUrl() + QStringLiteral("/b.xml"));
        screen.setProperty("remember", false);
        await(screen._connect());
        QVERIFY(!screen.connecting());
        // Only the end of the message is compared, so the form may put its own words in front of
        // the reason.
        QVERIFY2(message.isEmpty() ? screen.errorMessage().isEmpty() : screen.errorMessage().endsWith(message),
                 qPrintable(screen.errorMessage()));
        if (!message.isEmpty()) {
            QVERIFY(!screen.errorMessage().contains(QLatin1String("secret")));
            QCOMPARE(sink.calls, 0);
            return;
        }
        QCOMPARE(screen.errorMessage(), QString());
        QCOMPARE(sink.calls, 1);
        QCOMPARE(sink.profile.name, QStringLiteral("Lounge"));
        QCOMPARE(sink.profile.kind, QStringLiteral("m3u"));
        QVERIFY(!sink.profile.rememberCredentials);
        // The shown address keeps no login; the whole one travels to the secure store.
        QCOMPARE(sink.profile.serverUri, QUrl(_server.baseUrl()));
        // An M3U playlist reuses the Xtream credential fields: `username` carries the full
        // playlist address with its login, `password` the guide addresses.
        QCOMPARE(sink.secrets.username, _server.baseUrl() + path);
        QCOMPARE(sink.secrets.password, _server.baseUrl() + QStringLiteral("/a.xml\n") + _server.baseUrl() + QStringLiteral("/b.xml"));
        QVERIFY(sink.provider);
        QCOMPARE(sink.provider->kind(), PlaylistProvider::Kind::M3u);
        // One channel of the two entries, as the entry without an address is left out.
        QCOMPARE(await(sink.provider->getLiveChannels())->size(), 1);
    }

    // A live channel's address given as the playlist's: told apart within moments,
    // not read line by line for as long as the channel runs.
    void endlessStreamIsNoPlaylist()
    {
        QTemporaryDir folder;
        QFile stream(folder.filePath(QStringLiteral("live.ts")));
        QVERIFY(stream.open(QIODevice::WriteOnly));
        // Writes 100 packets of 4 + 184 = 188 bytes, the MPEG transport stream size, 18,800 bytes
        // in all. The explicit length 4 is needed because the header holds a zero byte, which
        // would otherwise end the string early.
        for (int i = 0; i < 100; ++i)
            stream.write(QByteArray("\x47\x41\x00\x10", 4) + QByteArray(184, char(0xff)));
        stream.close();
        test::MediaServer live(folder.path());
        live.setEndless(true);
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), options(&sink));
        screen.setKind(QStringLiteral("m3u"));
        screen.setProperty("name", QStringLiteral("Live"));
        screen.setProperty("playlistAddress", live.url(QStringLiteral("live.ts")).toString());
        QElapsedTimer clock;
        clock.start();
        await(screen._connect());
        // Since the body never ends, a form that waited for its end would hang here; the limit of
        // ten seconds is generous.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!screen.connecting());
        QVERIFY2(screen.errorMessage().endsWith(QLatin1String("The address did not return a playlist.")), qPrintable(screen.errorMessage()));
        QCOMPARE(sink.calls, 0);
    }

    // "Cancel" while connecting frees the form at once, stops the download, and
    // the connection given up on never opens the playlist later.
    void cancelWhileConnecting()
    {
        QTemporaryDir folder;
        QFile list(folder.filePath(QStringLiteral("slow.m3u")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The padding is blank lines after a valid playlist, so the download would succeed if left
        // to finish. A sink without calls is therefore the work of the cancel.
        list.write(QByteArray(kPlaylist) + QByteArray(20000, '\n')); // twenty seconds at its pace
        list.close();
        test::MediaServer trickling(folder.path());
        trickling.setBytesPerSecond(1000);
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), options(&sink));
        screen.setKind(QStringLiteral("m3u"));
        screen.setProperty("name", QStringLiteral("Slow"));
        screen.setProperty("playlistAddress", trickling.url(QStringLiteral("slow.m3u")).toString());
        bool ended = false;
        // The form and the flag are passed as parameters, not captured: the closure is a temporary
        // that dies at the end of this statement, while the coroutine is still suspended. The
        // references stay good because both locals live until the test ends, and the wait for
        // `ended` below lets the coroutine finish first.
        [](AddXtreamState &form, bool &done) -> QCoro::Task<void> {
            co_await form._connect();
            done = true;
        }(screen, ended);
        QVERIFY(screen.connecting());
        // Waits until the download has really begun, so the cancel meets a transfer under way and
        // not one still being set up.
        QTRY_COMPARE(trickling.openConnections(), 1);
        QVERIFY(screen.cancellable());
        QTest::qWait(300);
        QVERIFY(!ended);
        QElapsedTimer clock;
        clock.start();
        screen.cancelConnecting();
        // Checked without returning to the event loop: the form must be free as soon as
        // `cancelConnecting()` returns, though the abandoned coroutine ends a little later.
        QVERIFY(!screen.connecting());
        QVERIFY(!screen.cancellable());
        QCOMPARE(screen.errorMessage(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(ended, 1000);
        // The download stops at its next piece, long before the body's end.
        QTRY_COMPARE_WITH_TIMEOUT(trickling.openConnections(), 0, 3000);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        // Gives a late result time to arrive before checking that it changes neither the sink nor
        // the form.
        QTest::qWait(300);
        QCOMPARE(sink.calls, 0);
        QVERIFY(!screen.connecting());
        QCOMPARE(screen.errorMessage(), QString());
    }

    void storedRecordsKeepTheirKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::newRow("Xtream") << "xtream" << "http://tv.example:8080";
        // Has the same address as the Xtream row, so the kind must come from the record and cannot
        // be worked out from the address.
        QTest::newRow("M3U address") << "m3u" << "http://tv.example:8080";
        QTest::newRow("M3U file") << "m3u" << "file:///home/me/my%20list.m3u";
    }

    void storedRecordsKeepTheirKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, address);
        XtreamProfile p;
        p.id = QStringLiteral("7");
        p.name = QStringLiteral("Den");
        p.kind = kind;
        p.serverUri = QUrl(address);
        const ValueMap map = p.toJson();
        // Xtream records are written as earlier versions wrote them.
        QCOMPARE(map.find(QStringLiteral("kind")) != nullptr, kind == QLatin1String("m3u"));
        const XtreamProfile back = XtreamProfile::fromJson(map);
        // For the Xtream row the map has no "kind" key, so this also checks that a missing key
        // reads back as "xtream".
        QCOMPARE(back.kind, kind);
        QCOMPARE(back.serverUri, p.serverUri);
    }

    void savedPlaylistReopensAndShowsItsKind()
    {
        // A store and backend of its own, so that the playlist saved here is the only one to
        // restore.
        test::TempStore store;
        std::unique_ptr<AppStorage> storage = store.open();
        auto secrets = std::make_shared<MemoryCredentialBackend>();
        XtreamProfile p;
        p.id = QStringLiteral("5");
        p.name = QStringLiteral("Lounge");
        p.kind = QStringLiteral("m3u");
        p.serverUri = XtreamProfile::m3uDisplayAddress(_server.baseUrl() + QStringLiteral("/get.php?username=me&password=secret"));
        {
            // The first root screen is gone before the second one is made. What the second
            // restores can come only from the storage and the credential backend.
            RootScreenState first;
            first.setStorage(storage.get());
            first.setVault(CredentialVault(secrets));
            // The second credential field is empty: no guide addresses were entered. The playlist
            // text names none either, which leads to the "names no guide" row below.
            await(first._rememberPlaylist(p, XtreamCredentials{_server.baseUrl() + QStringLiteral("/get.php?username=me&password=secret"), {}}));
        }
        // Nothing of the address's login reaches the local store.
        QVERIFY(!store.logBytes().contains("secret"));

        RootScreenState root;
        root.setStorage(storage.get());
        root.setVault(CredentialVault(secrets));
        await(root._prepareSavedPlaylists());
        QCOMPARE(root.restoreMessage(), QString());
        QVERIFY(root.hasActiveSession());
        QCOMPARE(root.activeProvider()->kind(), PlaylistProvider::Kind::M3u);
        QCOMPARE(await(root.activeProvider()->getLiveChannels())->constFirst().name, QStringLiteral("A One"));

        // The settings screen's About rows say what reading the playlist left out.
        const auto aboutRow = [&](const QString &label) {
            // Built anew for each call, while the provider is shared. The guide row can thus
            // change between two calls as the provider learns more.
            SettingsScreenState settings;
            settings.setSession(p, XtreamAccount(), root.activeProvider());
            for (const QVariant &row : settings.aboutRows()) {
                if (row.toMap().value(QStringLiteral("label")).toString() == label)
                    return row.toMap().value(QStringLiteral("value")).toString();
            }
            return QString();
        };
        QCOMPARE(aboutRow(QStringLiteral("Playlist entries")), QStringLiteral("1 entry could not be read"));
        QCOMPARE(aboutRow(QStringLiteral("Programme guide")), QStringLiteral("Not read yet"));
        // The result is not used. The call makes the provider look for its guide, which moves the
        // row on from "Not read yet".
        test::await(root.activeProvider()->getShortEpg(Channel(), 1));
        QCOMPARE(aboutRow(QStringLiteral("Programme guide")), QStringLiteral("This playlist names no guide."));

        PlaylistManagerState manager;
        manager.setPlaylists(&root);
        const QVariantMap tile = manager.tiles().constFirst().toMap();
        QCOMPARE(tile.value(QStringLiteral("kind")).toString(), QStringLiteral("M3U playlist"));
        // The tile shows the bare host, without scheme or path.
        QCOMPARE(tile.value(QStringLiteral("server")).toString(), QStringLiteral("127.0.0.1"));
    }
};

QTEST_GUILESS_MAIN(TestAddM3u)
#include "tst_add_m3u.moc"
