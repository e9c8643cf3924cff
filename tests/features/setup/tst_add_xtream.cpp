/*
 * Tests the form's Xtream mode, with a typed server address and with a server chosen from a
 * downloaded list, and then the root screen that owns such forms. Each form test fills the fields,
 * awaits `_connect()` and checks the error texts and the sink filled by the success callback. The
 * last test uses the root screen's own callbacks instead, so a connect there opens a session and,
 * when asked to remember it, saves the playlist. It also plays the part of the view, which has to
 * report a closed page before `_addPlaylist()` can finish.
 */
#include "core/json/json_value.h"
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "features/root/root_screen_state.h"
#include "features/setup/add_xtream_state.h"
#include "providers/xtream/xtream_provider.h"
#include "support/fake_provider.h"
#include "support/temp_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Records what the success callback was given; `calls` tells a connect that never reached the
// caller from one that did so twice.
struct Connected
{
    XtreamProfile profile;
    XtreamCredentials credentials;
    int calls = 0;
};

// The callback writes through `sink` without a check, so a null sink is allowed only if
// `onConnected` is replaced before connecting.
AddXtreamState::Options manualOptions(Connected *sink, QStringList existing = {})
{
    AddXtreamState::Options options;
    options.title = QStringLiteral("Add Playlist");
    options.submitLabel = QStringLiteral("Add Playlist");
    options.existingNames = existing;
    options.initialName = QStringLiteral("My IPTV");
    options.onConnected = [sink](XtreamProfile profile, XtreamCredentials credentials, std::shared_ptr<XtreamProvider>,
                                 XtreamAccount) -> QCoro::Task<void> {
        sink->profile = profile;
        sink->credentials = credentials;
        ++sink->calls;
        co_return;
    };
    return options;
}

// A server list client that answers with the given text whatever address is asked, so nothing goes
// over the network. The text is captured by value because the load can run after the caller's own
// copy is gone.
RemoteProviderCatalogClient catalogOf(QByteArray document)
{
    return RemoteProviderCatalogClient(QUrl(QStringLiteral("https://store.example/doc")), [document](QUrl) -> QCoro::Task<json::JsonDocument> {
        co_return json::JsonDocument::parse(document);
    });
}

} // namespace

class TestAddXtream : public QObject
{
    Q_OBJECT

private:
    // Must stay above `_storage`: members are destroyed in reverse order, so the storage goes
    // before the store that opened it.
    test::TempStore _store;
    std::unique_ptr<AppStorage> _storage;
    std::shared_ptr<MemoryCredentialBackend> _secrets = std::make_shared<MemoryCredentialBackend>();
    FakeProvider _server;

private slots:
    void initTestCase()
    {
        _storage = _store.open();
        // The shared server accepts the login. Tests that need a refusal or a slow answer start a
        // `FakeProvider` of their own and leave this one as it is.
        _server.setAnswer(QString(), FakeProvider::activeAccount());
    }

    void fieldChecks_data()
    {
        QTest::addColumn<QStringList>("fields"); // name, server, username, password
        QTest::addColumn<QStringList>("errors"); // name, server, username, password
        // A name or user name of one space counts as empty.
        QTest::newRow("all empty") << QStringList{" ", "", " ", ""}
                                   << QStringList{"Give this playlist a name.", "Enter your Xtream server URL.", "Enter your username.", "Enter your password."};
        // The password is a single space and shows no error, since spaces can be part of a
        // password. "h.tv" without a scheme passes the field checks too.
        QTest::newRow("name taken") << QStringList{" home ", "h.tv", "u", " "} << QStringList{"That playlist name is already in use.", "", "", ""};
    }

    void fieldChecks()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, errors);
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), manualOptions(&sink, {QStringLiteral("Home")}));
        // No list client was passed, so the form starts with a typed address.
        QVERIFY(!screen.catalogConfigured());
        QVERIFY(!screen.serverListMode());
        screen.setFields(fields[0], fields[1], fields[2], fields[3], true);
        await(screen._connect());
        QCOMPARE((QStringList{screen.nameError(), screen.serverError(), screen.usernameError(), screen.passwordError()}), errors);
        QCOMPARE(sink.calls, 0);
    }

    void manualConnect()
    {
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), manualOptions(&sink));
        QCOMPARE(screen.property("name").toString(), QStringLiteral("My IPTV"));
        // A pasted API address with path and query is accepted; the profile below keeps only the
        // server's base address.
        screen.setFields(QStringLiteral("  Living Room "), _server.baseUrl() + QStringLiteral("/player_api.php?x=1"),
                         QStringLiteral(" user "), QStringLiteral(" pass "), false);
        await(screen._connect());
        QCOMPARE(screen.errorMessage(), QString());
        QCOMPARE(sink.calls, 1);
        QCOMPARE(sink.profile.name, QStringLiteral("Living Room"));
        QCOMPARE(sink.profile.serverUri, QUrl(_server.baseUrl()));
        QVERIFY(!sink.profile.rememberCredentials);
        QVERIFY(!sink.profile.remoteProviderId);
        // For example, 1,700,000,000 seconds is 1700000000000000 microseconds, which has 16
        // digits.
        QCOMPARE(sink.profile.id.size(), 16); // microseconds since the epoch
        QCOMPARE(sink.credentials.username, QStringLiteral("user"));
        QCOMPARE(sink.credentials.password, QStringLiteral(" pass "));
        // The user name loses its outer spaces, but the password must reach the server exactly as
        // typed.
        QCOMPARE(_server.requests().last().queryValue(QStringLiteral("password")), QStringLiteral(" pass "));
        QVERIFY(!screen.connecting());
    }

    // An empty `server` stands for the test's own provider, whose address is known only once it
    // runs. The bad address row never gets as far as using its answer.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad address") << "ftp://h.tv" << QByteArray() << "Enter a valid http/https Xtream server URL.";
        QTest::newRow("rejected") << "" << QByteArray("{\"user_info\":{\"auth\":0}}") << "The server rejected this username or password.";
        // The login itself is accepted here; the account's status refuses the connect and is
        // repeated in the message.
        QTest::newRow("expired") << "" << QByteArray("{\"user_info\":{\"auth\":1,\"status\":\"Expired\"}}") << "This Xtream account is Expired.";
    }

    void connectFailures()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        FakeProvider provider;
        provider.setAnswer(QString(), FakeProvider::json(answer));
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), manualOptions(&sink));
        screen.setFields(QStringLiteral("Home"), server.isEmpty() ? provider.baseUrl() : server, QStringLiteral("u"), QStringLiteral("p"), true);
        await(screen._connect());
        QCOMPARE(screen.errorMessage(), message);
        QCOMPARE(sink.calls, 0);
        QVERIFY(!screen.connecting());
        // An address with the wrong scheme must be refused before any request is sent.
        if (server == QLatin1String("ftp://h.tv"))
            QVERIFY(provider.requests().isEmpty());
    }

    void failureInsideTheCallerIsShown()
    {
        // The null sink is never touched, because the callback that would write to it is replaced
        // next.
        AddXtreamState::Options options = manualOptions(nullptr);
        options.onConnected = [](XtreamProfile, XtreamCredentials, std::shared_ptr<XtreamProvider>, XtreamAccount) -> QCoro::Task<void> {
            // The `co_return` after the throw is never reached, but it makes the lambda a
            // coroutine. The exception is therefore kept in the task and thrown where the form
            // awaits it, not at the call.
            throw std::runtime_error("disk full");
            co_return;
        };
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), options);
        screen.setFields(QStringLiteral("Home"), _server.baseUrl(), QStringLiteral("u"), QStringLiteral("p"), true);
        await(screen._connect());
        // Login succeeded, so this failure is the caller's own; the form shows its text after a
        // fixed prefix instead of letting the exception escape.
        QCOMPARE(screen.errorMessage(), QStringLiteral("Connection failed: disk full"));
    }

    void secondConnectWhileRunningDoesNothing()
    {
        FakeProvider slow;
        slow.setAnswer(QString(), FakeProvider::Answer{200, "application/json", FakeProvider::activeAccount().body, 200});
        Connected sink;
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), manualOptions(&sink));
        screen.setFields(QStringLiteral("Home"), slow.baseUrl(), QStringLiteral("u"), QStringLiteral("p"), true);
        // The coroutine runs at once up to its first wait, so `connecting()` is already true on
        // the next line. The task is kept to be awaited after the second call.
        auto first = screen._connect();
        QVERIFY(screen.connecting());
        await(screen._connect());
        await(std::move(first));
        QCOMPARE(sink.calls, 1);
        // A single request shows that the second call did not even contact the server, beyond not
        // calling back twice.
        QCOMPARE(slow.requests().size(), 1);
    }

    void serverList()
    {
        const QByteArray one = "{\"version\":1,\"providers\":[{\"id\":\"gold\",\"label\":\"GOLD\",\"server_url\":\"" + _server.baseUrl().toUtf8() + "\"}]}";
        Connected sink;
        // The existing name "gold" clashes with the label "GOLD" despite the different case, so
        // the profile is named "GOLD 2" below.
        AddXtreamState screen(_storage.get(), CredentialVault(_secrets), manualOptions(&sink, {QStringLiteral("gold")}), catalogOf(one));
        QVERIFY(screen.catalogConfigured());
        QVERIFY(screen.serverListMode());
        // The list starts loading when the form is made, so the test has to let the event loop run
        // before it looks at the entries.
        QTRY_VERIFY(!screen.catalogLoading());
        QCOMPARE(screen.selectedId(), QStringLiteral("gold")); // the only entry is chosen
        // Name and address stay empty, as in list mode both come from the chosen entry.
        screen.setFields(QString(), QString(), QStringLiteral("u"), QStringLiteral("p"), true);
        await(screen._connect());
        QCOMPARE(sink.calls, 1);
        QCOMPARE(sink.profile.name, QStringLiteral("GOLD 2"));
        QCOMPARE(sink.profile.remoteProviderId, std::optional<QString>(QStringLiteral("gold")));

        // A failed connect's banner goes when the mode changes.
        screen.setSelectedId(QStringLiteral("missing"));
        // The chosen id is not in the list, so the connect ends with a banner and not with a
        // server taken by default.
        await(screen._connect());
        QCOMPARE(screen.errorMessage(), QStringLiteral("Choose a server from the list first."));
        screen.setServerListMode(false);
        QCOMPARE(screen.errorMessage(), QString());
    }

    void catalogueErrors()
    {
        const QByteArray two = "{\"version\":1,\"providers\":[{\"id\":\"a\",\"label\":\"A\",\"server_url\":\"http://a.tv\"},{\"id\":\"b\",\"label\":\"B\",\"server_url\":\"http://b.tv\"}]}";
        Connected sink;
        AddXtreamState listed(_storage.get(), CredentialVault(_secrets), manualOptions(&sink), catalogOf(two));
        QTRY_VERIFY(!listed.catalogLoading());
        // With two entries nothing is chosen for the user, unlike the list of one above.
        QCOMPARE(listed.selectedId(), QString());
        QCOMPARE(listed.catalogEntries().size(), 2);
        listed.setFields(QString(), QString(), QStringLiteral("u"), QStringLiteral("p"), true);
        QVERIFY(!listed.validate());
        QCOMPARE(listed.choiceError(), QStringLiteral("Choose a server."));

        // This is valid JSON, so the refusal comes from reading it as a server list and not from
        // parsing. The user sees the same general text as for a failed download.
        AddXtreamState broken(_storage.get(), CredentialVault(_secrets), manualOptions(&sink), catalogOf("{\"version\":3}"));
        QTRY_VERIFY(!broken.catalogLoading());
        QCOMPARE(broken.catalogError(), QStringLiteral("Could not load the server list. Check your connection and retry."));
    }

    void rootScreenFlows()
    {
        RootScreenState root;
        root.setStorage(_storage.get());
        root.setVault(CredentialVault(_secrets));
        // Nothing is saved yet, so there is no session to restore and the first playlist form is
        // used.
        await(root._prepareSavedPlaylists());

        // First playlist, remembered.
        AddXtreamState *form = root.firstPlaylistForm();
        QCOMPARE(form->property("title").toString(), QStringLiteral("Add Playlist"));
        QVERIFY(!form->property("canCancel").toBool());
        QVERIFY(!form->canRetrySaved());
        form->setFields(form->property("name").toString(), _server.baseUrl(), QStringLiteral("u"), QStringLiteral("p"), true);
        await(form->_connect());
        QVERIFY(root.hasActiveSession());
        QCOMPARE(root._activeSession()->profile.name, QStringLiteral("My IPTV"));
        // The store is shared by the whole class. A count of 1 also relies on the tests before
        // this one saving nothing: their callbacks fill a sink or throw.
        QCOMPARE(root._savedPlaylists().read().size(), 1);

        // A further, session-only playlist through the pushed page.
        QSignalSpy requested(&root, &RootScreenState::addPageRequested);
        // Asks for the page at once and then waits for it to close, so the task must be kept and
        // awaited later. Awaiting it here would never return, as nothing would close the page.
        auto adding = root._addPlaylist();
        QCOMPARE(requested.size(), 1);
        auto *page = requested.first().first().value<AddXtreamState *>();
        QVERIFY(page->property("canCancel").toBool());
        QCOMPARE(page->property("submitLabel").toString(), QStringLiteral("Connect playlist"));
        // The suggested name counts the playlist already open.
        QCOMPARE(page->property("name").toString(), QStringLiteral("Playlist 2"));
        QSignalSpy closing(page, &AddXtreamState::closeRequested);
        page->setFields(QStringLiteral("Travel"), _server.baseUrl(), QStringLiteral("u"), QStringLiteral("p"), false);
        await(page->_connect());
        QCOMPARE(closing.size(), 1);
        // The form only asks to be closed. This call stands in for the view's answer and lets
        // `_addPlaylist()` finish with true, because a connect came first.
        page->pageClosed();
        QVERIFY(await(std::move(adding)));
        QCOMPARE(root.sessions().size(), 2);
        QCOMPARE(root._activeSession()->profile.name, QStringLiteral("Travel"));
        QCOMPARE(root._savedPlaylists().read().size(), 1); // session-only: not saved

        // Cancelling returns false.
        auto cancelled = root._addPlaylist();
        // Takes the last request, since the spy still holds the earlier page as its first.
        auto *other = requested.last().first().value<AddXtreamState *>();
        other->pageClosed();
        QVERIFY(!await(std::move(cancelled)));
    }
};

// Runs without a GUI application; the screen states are plain objects driven by the event loop.
QTEST_GUILESS_MAIN(TestAddXtream)
#include "tst_add_xtream.moc"
