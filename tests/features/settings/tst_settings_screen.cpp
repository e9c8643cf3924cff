/*
 * Drives SettingsScreenState without a user interface and checks what it stores, shows and applies
 * to an open playlist. A fixture wires one screen to a local fake provider, a temporary store and
 * an in-memory secure store. Tests change the screen's draft, await its underscore-named tasks or
 * call the plain slots and wait, then compare the screen, both stores and the open provider.
 * Confirmations and choices are answered through signals, so handlers are connected before the
 * action starts. A secure DNS fixture shared by the whole class answers for localhost, and tests
 * that rely on it select quad9 first.
 */
#include "core/error_message.h"
#include "core/network/network_privacy.h"
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "core/storage/storage_lists.h"
#include "features/live/live_tv_preferences.h"
#include "features/root/root_screen_state.h"
#include "features/movies/movie_preferences.h"
#include "features/series/series_preferences.h"
#include "features/settings/epg_clock.h"
#include "features/settings/settings_screen_state.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"
#include "support/catalog_server.h"
#include "support/fake_provider.h"
#include "support/secure_dns_fixture.h"
#include "support/temp_store.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTimer>

#include <QCoroTimer>
#include <QTest>
#include <QTimeZone>

using namespace velora;
using velora::test::await;
using velora::test::FakeProvider;

namespace {

// Stored viewing data is keyed by playlistScope() of the playlist name, so these two names give
// two separate sets of keys. The first is the open playlist and the second shows that its
// neighbour is left alone.
const QString kPlaylist = QStringLiteral("Living Room");
const QString kOther = QStringLiteral("Bedroom");

// The in-memory secure store, whose reads can also fail alone or take a while.
class Secrets : public MemoryCredentialBackend
{
public:
    // Text of the error thrown by read(); empty lets reads through. Writes are not overridden
    // here, so a record can be stored and then fail to be read back, which setFailure() of the
    // base class cannot produce.
    QString readFailure;
    int readDelayMs = 0;

    // The delay comes first, then the failure, then the real read, so a read can be both slow and
    // failing. The key is taken by value because the coroutine may be suspended before it uses it.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Awaiting a timer suspends this read without blocking the event loop, so the screen can
        // be observed while its proxy is still loading.
        if (readDelayMs > 0) {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(readDelayMs);
            co_await wait;
        }
        if (!readFailure.isEmpty())
            throw std::runtime_error(readFailure.toStdString());
        QCoro::Task<std::optional<QString>> stored = MemoryCredentialBackend::read(std::move(key));
        co_return co_await std::move(stored);
    }
};

// A settings screen for one open playlist on a fake provider, a fresh store and
// an in-memory secure store.
struct Fixture
{
    // The order of these members matters. They are built from top to bottom: the storage needs the
    // store, the vault needs the secrets and the provider needs the server's port. They are
    // destroyed in reverse, so the screen goes before the raw storage and provider pointers it was
    // given become invalid.
    FakeProvider server;
    test::TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    std::shared_ptr<Secrets> secrets = std::make_shared<Secrets>();
    CredentialVault vault{secrets};
    XtreamProvider provider{{QStringLiteral("u"), QStringLiteral("p")}, QStringLiteral("http://localhost:%1").arg(server.port())};
    std::unique_ptr<SettingsScreenState> screen;

    // The provider accepts the login by default; a test that needs another outcome replaces this
    // answer, as diagnosticsFaults() does with a 503.
    Fixture() { server.setAnswer(QString(), FakeProvider::activeAccount()); }

    // Builds a new screen on the same stores, gives it its backends and session, and starts it.
    // Anything a test wants the screen to load must therefore be stored before this call. The
    // returned reference is valid until the screen is reset or open() is called again.
    SettingsScreenState &open(const XtreamProfile &profile = XtreamProfile{QStringLiteral("id1"), kPlaylist})
    {
        screen = std::make_unique<SettingsScreenState>();
        screen->setStorage(storage.get());
        screen->setVault(vault);
        XtreamAccount account;
        account.status = QStringLiteral("Active");
        screen->setSession(profile, account, &provider);
        screen->start();
        // Waits up to five seconds for the stored proxy, because a save made earlier would not go
        // through. A time-out just prints a warning; the test goes on and its own checks decide.
        if (!QTest::qWaitFor([this] { return !screen->proxyLoading(); }, 5000))
            qWarning("The stored proxy record was not read in time.");
        return *screen;
    }
};

// Answers every confirmation of the screen with yes or no, after the question was asked.
void answerAll(SettingsScreenState &screen, bool yes)
{
    // The queued connection delivers the answer on a later turn of the event loop, once the code
    // that emitted the question has returned from the emit and can wait for a reply. The screen is
    // also the context object, so the connection and its captured reference end with the screen.
    QObject::connect(&screen, &SettingsScreenState::confirmationRequested, &screen,
                     [&screen, yes] { screen.answerConfirmation(yes); }, Qt::QueuedConnection);
}

Value listOf(const QStringList &ids)
{
    ValueList list;
    for (const QString &id : ids)
        list.append(Value(id));
    return Value(list);
}

} // namespace

// The test functions share just the secure DNS fixture; each of them builds its own stores,
// provider and screen, so they do not depend on the order in which they run.
class TestSettingsScreen : public QObject
{
    Q_OBJECT

    test::SecureDnsFixture _doh;

private slots:
    void initTestCase()
    {
        // Qt Test runs this function once, before the others, and skips them if it fails. The
        // fixture is started for the quad9 choice, which is why tests that need its answers set
        // secureDnsProvider to that value.
        QVERIFY(_doh.start(QStringLiteral("quad9")));
        _doh->setAddresses(QStringLiteral("localhost"), {QStringLiteral("127.0.0.1")});
    }

    // A failed save says, whichever section shows, what was stored and what was not;
    // settings stored but not applied are applied by the next save.
    void save_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("failure");     // of the secure store
        QTest::addColumn<QString>("readFailure"); // of the secure store's reads only
        QTest::addColumn<QString>("error");
        // The last three columns follow the stages of a save: the proxy record, then the settings,
        // then the open playlist. A row can stop between stages, as "stored, not applied" does
        // with true, true, false.
        QTest::addColumn<bool>("proxyStored");
        QTest::addColumn<bool>("settingsStored");
        QTest::addColumn<bool>("applied");
        const QString refused = QStringLiteral("Enter a valid HTTP proxy such as http://proxy.example:3128. Nothing was saved.");
        // The outer spaces are part of the test: the record must hold the trimmed address.
        QTest::newRow("proxy with a valid address") << "proxy" << " http://proxy.lan:3128 " << "" << "" << "" << true << true << true;
        // The address lacks a scheme. In proxy mode that refuses the whole save, including the
        // unrelated changes to the format and the DNS provider.
        QTest::newRow("proxy with an invalid address") << "proxy" << "proxy.lan" << "" << "" << refused << false << false << false;
        QTest::newRow("proxy with https") << "proxy" << "https://proxy.lan" << "" << "" << refused << false << false << false;
        // The same kind of bad address does not stop a save in a mode that needs no proxy: the
        // settings are stored and applied, and no proxy record is written.
        QTest::newRow("direct with an invalid address") << "direct" << "not a proxy" << "" << "" << "" << false << true << true;
        QTest::newRow("enhanced keeps a valid address") << "enhanced" << "http://proxy.lan" << "" << "" << "" << true << true << true;
        // When the secure store refuses the proxy, the settings must not be stored either, or they
        // would name a proxy mode without its record. The message can then truthfully say that
        // nothing was saved.
        QTest::newRow("secure store fails") << "proxy" << "http://proxy.lan" << "keyring locked" << ""
                                            << "Could not save network settings: keyring locked. Nothing was saved." << false << false << false;
        // Writes succeed here and reads do not. The record and the settings are stored, but
        // applying them has to read the proxy back from the secure store, and that fails.
        QTest::newRow("stored, not applied") << "proxy" << "http://proxy.lan" << "" << "keyring locked"
                                             << "Settings saved, but the open playlists could not switch to the new connection: keyring locked. "
                                                "They keep their previous connection; press Save changes to try again."
                                             << true << true << false;
    }

    void save()
    {
        QFETCH(QString, mode);
        QFETCH(QString, address);
        QFETCH(QString, failure);
        QFETCH(QString, readFailure);
        QFETCH(QString, error);
        QFETCH(bool, proxyStored);
        QFETCH(bool, settingsStored);
        QFETCH(bool, applied);
        Fixture f;
        SettingsScreenState &screen = f.open();
        QSignalSpy notices(&screen, &SettingsScreenState::noticeRequested);
        // The mode varies by row, while the format and the DNS provider change in each one, so a
        // save has something to store and apply even when the mode is direct.
        screen.change(QStringLiteral("networkPrivacyMode"), mode);
        screen.change(QStringLiteral("liveStreamFormat"), QStringLiteral("m3u8"));
        screen.change(QStringLiteral("secureDnsProvider"), QStringLiteral("quad9"));
        screen.setProxyAddress(address);
        screen.setProxyUsername(QStringLiteral(" ann "));
        screen.setProxyPassword(QStringLiteral("pw "));
        // Both failures are set after open(), so the first read of the proxy succeeds and the
        // error belongs to the save.
        if (!failure.isEmpty())
            f.secrets->setFailure(failure);
        f.secrets->readFailure = readFailure;
        await(screen._save());
        QVERIFY(!screen.saving());
        QCOMPARE(screen.saveError(), error);
        // Save errors have a place of their own; the message of the network section must stay
        // empty, or the same failure would be shown twice.
        QCOMPARE(screen.networkError(), QString());
        QCOMPARE(notices.size(), error.isEmpty() ? 1 : 0);
        if (error.isEmpty())
            QCOMPARE(notices.first().first().toString(), QStringLiteral("Settings saved."));
        // The store is new, so a null value means that no settings were written at all, not that
        // defaults were written.
        QCOMPARE(f.storage->read(QLatin1String(keys::kSettings)).isNull(), !settingsStored);
        QCOMPARE(f.secrets->entries().contains(QLatin1String(keys::kProxyRecord)), proxyStored);
        // The open playlist takes the format from a stored save and the connection once applied.
        QCOMPARE(f.provider.liveStreamFormat(), settingsStored ? QStringLiteral("m3u8") : QStringLiteral("auto"));
        QCOMPARE(f.provider.networkConfig().mode, applied ? mode : QStringLiteral("direct"));
        // In these rows a stored proxy comes with stored settings, so the result follows
        // settingsStored.
        QCOMPARE(screen.storedChanges(), settingsStored || proxyStored);
        if (proxyStored) {
            // Clearing the read failure is needed twice: for loadProxy() just below, and for the
            // second save at the end, which could not apply the settings in the "stored, not
            // applied" row while reads still failed.
            f.secrets->readFailure.clear();
            const auto record = await(NetworkPrivacyService::loadProxy(f.vault));
            QCOMPARE(record->address, address.trimmed());
            QCOMPARE(record->username, QStringLiteral("ann"));
            QCOMPARE(record->password, QStringLiteral("pw "));
        }
        // The stored settings must equal the whole draft, not merely the three fields changed
        // above.
        if (settingsStored)
            QCOMPARE(VeloraSettings::load(*f.storage), screen.draft());
        if (settingsStored && !applied) {
            // The next save applies what is stored.
            await(screen._save());
            // Nothing was edited since the failed attempt, so a save that skipped an unchanged
            // draft would leave the provider on its old connection and fail here.
            QCOMPARE(screen.saveError(), QString());
            QCOMPARE(f.provider.networkConfig().mode, mode);
        }
    }

    // A second press while a save runs starts nothing; a save before the stored
    // proxy is read would judge empty fields, so it waits for the read.
    void oneSaveAtATime()
    {
        Fixture f;
        SettingsScreenState &screen = f.open();
        QSignalSpy notices(&screen, &SettingsScreenState::noticeRequested);
        // save() starts the work and returns, so the second call arrives while the first is still
        // running.
        screen.save();
        screen.save();
        QTRY_VERIFY(!screen.saving());
        // The extra wait gives a wrongly started second save time to show its notice before the
        // count is taken.
        QTest::qWait(50);
        QCOMPARE(notices.size(), 1);

        // This screen is given its backends but is not started, so its proxy stays unread. The
        // awaited _save() must come back without a "Settings saved." notice, because its fields do
        // not yet show what is stored.
        SettingsScreenState unread;
        unread.setStorage(f.storage.get());
        unread.setVault(f.vault);
        unread.setSession({QStringLiteral("id1"), kPlaylist}, {}, &f.provider);
        QVERIFY(unread.proxyLoading());
        QSignalSpy unreadNotices(&unread, &SettingsScreenState::noticeRequested);
        await(unread._save());
        QCOMPARE(unreadNotices.size(), 0);
    }

    void proxyFieldsComeFromTheSecureStore_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("a stored record") << true << "" << "http://p.lan:3128" << "";
        QTest::newRow("nothing stored") << false << "" << "" << "";
        // A record exists here but cannot be read. The fields stay empty, as they do with nothing
        // stored, so the error is what tells the two cases apart.
        QTest::newRow("unreadable store") << true << "locked" << "" << "Could not read the saved proxy: locked";
    }

    // The record is saved before the failure is set, since setFailure() makes writes fail as well,
    // and open() comes last because it is the call that reads the record.
    void proxyFieldsComeFromTheSecureStore()
    {
        QFETCH(bool, stored);
        QFETCH(QString, failure);
        QFETCH(QString, address);
        QFETCH(QString, error);
        Fixture f;
        if (stored)
            await(NetworkPrivacyService::saveProxy(f.vault, {QStringLiteral("http://p.lan:3128"), QStringLiteral("u"), QStringLiteral("x")}));
        if (!failure.isEmpty())
            f.secrets->setFailure(failure);
        SettingsScreenState &screen = f.open();
        QCOMPARE(screen.proxyAddress(), address);
        QCOMPARE(screen.proxyPassword(), address.isEmpty() ? QString() : QStringLiteral("x"));
        QCOMPARE(screen.networkError(), error);
    }

    // Positions go to the nearest step of 15 minutes, with halves away from zero, and stay within
    // -720 to 720. For example 22.4 / 15 is about 1.49 and gives 15, while 22.5 / 15 is 1.5 and
    // gives 30. The rows at 7.5 and -7.5 pin the halves: rounding to even would give 0 for both,
    // and rounding halves up would give 0 for the negative one.
    void sliderRounding_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("stored");
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("just below half a step") << 7.49 << 0;
        QTest::newRow("half a step") << 7.5 << 15;
        QTest::newRow("minus half a step") << -7.5 << -15;
        QTest::newRow("between 15 and 30, lower") << 22.4 << 15;
        QTest::newRow("between 15 and 30, half") << 22.5 << 30;
        QTest::newRow("minus one and a half steps") << -22.5 << -30;
        QTest::newRow("a slider division") << 142.5 << 150;
        QTest::newRow("upper end") << 720.0 << 720;
        QTest::newRow("lower end") << -720.0 << -720;
        // 900 is itself a multiple of 15, so rounding leaves it alone and the limit alone brings
        // it down to 720.
        QTest::newRow("beyond the range") << 900.0 << 720;
    }

    void sliderRounding()
    {
        QFETCH(double, position);
        QFETCH(int, stored);
        Fixture f;
        SettingsScreenState &screen = f.open();
        screen.setShiftFromSlider(position);
        QCOMPARE(screen.draft().epgShiftMinutes, stored);
        // The label is compared with the one for the rounded shift, so the screen must describe
        // what will be stored and not the raw slider position.
        QCOMPARE(screen.shiftLabel(), EpgClock::shiftLabel(stored));
        screen.resetShift();
        QCOMPARE(screen.draft().epgShiftMinutes, 0);
    }

    // The previews belong to the fixed time 12:30 UTC set in the test. Tokyo is nine hours ahead
    // and shows 21:30; UTC with the 12-hour clock shows 12:30 PM. The preview of the last row is
    // just a beginning, because the device's own time depends on the machine that runs the test.
    void timeZoneAndPreview_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("use24");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("preview");
        QTest::newRow("named zone") << "Asia/Tokyo" << true << "Asia/Tokyo" << "Japan · Tokyo · guide preview 21:30";
        QTest::newRow("UTC, 12-hour") << "UTC" << false << "UTC" << "UTC · guide preview 12:30 PM";
        QTest::newRow("zone not offered") << "Mars/Olympus" << true << "device" << "Mars/Olympus · guide preview ";
    }

    void timeZoneAndPreview()
    {
        QFETCH(QString, stored);
        QFETCH(bool, use24);
        QFETCH(QString, selected);
        QFETCH(QString, preview);
        Fixture f;
        // The settings are stored first, because the screen takes its draft from the storage.
        await(VeloraSettings().copyWith({.epgTimeZoneId = stored, .use24HourClock = use24}).save(*f.storage));
        const QDateTime now(QDate(2025, 3, 1), QTime(12, 30), QTimeZone::utc());
        // The screen is put together by hand instead of with open(), so the fixed clock is in
        // place before start(). No session is needed: the zone and its preview come from the
        // settings.
        f.screen = std::make_unique<SettingsScreenState>();
        f.screen->setClock([now] { return now; });
        f.screen->setStorage(f.storage.get());
        f.screen->setVault(f.vault);
        f.screen->start();
        SettingsScreenState &screen = *f.screen;
        QCOMPARE(screen.selectedTimeZoneId(), selected);
        // The index and the id are separate properties for the drop-down and must name the same
        // option. A zone that is not offered selects the device entry in both.
        QCOMPARE(EpgClock::timeZoneOptions().at(screen.selectedTimeZoneIndex()).id, selected);
        // A zone that is not offered keeps its name in the preview, with the device's time.
        const QString expected = selected == QLatin1String("device") ? preview + EpgClock::formatTime(now, screen.draft()) : preview;
        QCOMPARE(screen.timeZonePreview(), expected);
        // The time zone is the last of the about rows, and it shows the stored zone even when the
        // drop-down has fallen back to the device entry.
        QCOMPARE(screen.aboutRows().last().toMap().value(QStringLiteral("value")).toString(), EpgClock::zoneLabel(stored));

        QSignalSpy preview2(&screen, &SettingsScreenState::previewChanged);
        screen.change(QStringLiteral("epgTimeZoneId"), QStringLiteral("Europe/Berlin"));
        QCOMPARE(preview2.size(), 1);
        // On 1 March Berlin is still on winter time, one hour ahead of UTC, so 12:30 becomes 13:30
        // or 1:30 PM.
        QCOMPARE(screen.timeZonePreview(), QStringLiteral("Germany · Berlin · guide preview ") + (use24 ? QStringLiteral("13:30") : QStringLiteral("1:30 PM")));
        // The same unknown zone is treated in two ways: loaded from the storage it is kept and
        // shown by name, but chosen on the screen it is refused and the previous choice stays.
        screen.change(QStringLiteral("epgTimeZoneId"), QStringLiteral("Mars/Olympus")); // not an option: ignored
        QCOMPARE(screen.draft().epgTimeZoneId, QStringLiteral("Europe/Berlin"));
    }

    // Selectors and drop-downs hold one of their values at all times.
    void valuesOutsideAChoiceAreIgnored_data()
    {
        // Each row pairs a value that the field takes with one that it does not. The number rows
        // matter as much as the text ones: 10 listings or a warning after 5 seconds are plausible
        // numbers, but not among the choices.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("accepted");
        QTest::addColumn<QVariant>("refused");
        QTest::newRow("engine") << "playbackEngine" << QVariant(QStringLiteral("vlc")) << QVariant(QStringLiteral("exoplayer"));
        QTest::newRow("format") << "liveStreamFormat" << QVariant(QStringLiteral("ts")) << QVariant(QString());
        QTest::newRow("startup") << "startupSection" << QVariant(QStringLiteral("series")) << QVariant(QStringLiteral("replay"));
        QTest::newRow("mode") << "networkPrivacyMode" << QVariant(QStringLiteral("enhanced")) << QVariant(QStringLiteral("vpn"));
        QTest::newRow("dns") << "secureDnsProvider" << QVariant(QStringLiteral("google")) << QVariant(QStringLiteral("opendns"));
        QTest::newRow("listing") << "epgListingLimit" << QVariant(12) << QVariant(10);
        QTest::newRow("warning") << "bufferingWarningSeconds" << QVariant(30) << QVariant(5);
        // The volume is a range and not a list, so a value outside it is moved to the nearest end
        // instead of being refused: -10 becomes 0.
        QTest::newRow("volume in steps of 5") << "startupVolume" << QVariant(55.0) << QVariant(-10.0);
    }

    void valuesOutsideAChoiceAreIgnored()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, accepted);
        QFETCH(QVariant, refused);
        Fixture f;
        SettingsScreenState &screen = f.open();
        // The accepted value goes in first, so a refusal shows as that value staying in the draft.
        screen.change(field, accepted);
        QCOMPARE(screen.draftVariant().value(field), accepted);
        screen.change(field, refused);
        if (field == QLatin1String("startupVolume"))
            QCOMPARE(screen.draftVariant().value(field).toDouble(), 0.0); // clamped, not refused
        else
            QCOMPARE(screen.draftVariant().value(field), accepted);
    }

    void leavingStoresNothing()
    {
        Fixture f;
        // The raw bytes of the store's log are compared, which would reveal a write even if it
        // left the settings with the same values.
        const QByteArray before = f.store.logBytes();
        {
            SettingsScreenState &screen = f.open();
            screen.change(QStringLiteral("startupSection"), QStringLiteral("movies"));
            screen.change(QStringLiteral("networkPrivacyMode"), QStringLiteral("proxy"));
            screen.setProxyAddress(QStringLiteral("http://p.lan"));
            // The screen is destroyed inside the block that holds the reference to it, so the
            // reference cannot be used afterwards. The checks below then include whatever the
            // destructor might have written.
            f.screen.reset();
        }
        QCOMPARE(f.store.logBytes(), before);
        // The typed proxy address is valid, so an unwanted save on leaving would have put a record
        // here.
        QVERIFY(f.secrets->entries().isEmpty());
    }

    // Diagnostics try the draft on a provider of their own; the open one keeps
    // its connection, format and address.
    void diagnosticsTestTheDraft()
    {
        Fixture f;
        SettingsScreenState &screen = f.open();
        // Kept for comparison: the three changes below must take effect in the trial connection
        // and leave this configuration as it is.
        const NetworkRuntimeConfig before = f.provider.networkConfig();
        screen.change(QStringLiteral("secureDnsProvider"), QStringLiteral("quad9"));
        screen.change(QStringLiteral("preferHttps"), true);
        screen.change(QStringLiteral("liveStreamFormat"), QStringLiteral("ts"));
        // Forgets earlier requests, so the count below can come from the diagnostics alone.
        f.server.clearRequests();
        await(screen._runNetworkDiagnostics());
        QCOMPARE(screen.networkError(), QString());
        QVERIFY(screen.hasDiagnostics());
        QVERIFY(f.server.countFor(QString()) >= 1); // the trial reached the provider
        QCOMPARE(f.provider.networkConfig(), before);
        QCOMPARE(f.provider.liveStreamFormat(), QStringLiteral("auto"));
        // preferHttps is on in the draft, yet the open provider must still use its configured
        // address; a trial that looked for HTTPS on the shared provider could have moved it.
        QCOMPARE(f.provider.serverUri(), f.provider.configuredServerUri());
        const QVariantList rows = screen.diagnosticsRows();
        QStringList labels, tones;
        for (const QVariant &row : rows) {
            labels.append(row.toMap().value(QStringLiteral("label")).toString());
            tones.append(row.toMap().value(QStringLiteral("tone")).toString());
        }
        // The order of the rows is fixed, and the checks below rely on it: row 1 is Secure DNS and
        // row 3 is the Provider API.
        QCOMPARE(labels, (QStringList{SettingsScreenState::platformName() + QStringLiteral(" DNS"), QStringLiteral("Secure DNS"),
                                      QStringLiteral("DNS comparison"), QStringLiteral("Provider API"), QStringLiteral("HTTPS endpoint")}));
        // The server answers over plain http, so no HTTPS endpoint is found. That counts as
        // neutral and not as a fault, and the summary can still call the connection healthy.
        QCOMPARE(tones, (QStringList{"good", "good", "good", "good", "neutral"}));
        QVERIFY(rows.at(1).toMap().value(QStringLiteral("value")).toString().startsWith(QStringLiteral("127.0.0.1 · ")));
        QVERIFY(rows.at(3).toMap().value(QStringLiteral("value")).toString().startsWith(QStringLiteral("Reachable · ")));
        QCOMPARE(screen.diagnosticsSummary(),
                 QStringLiteral("Provider connectivity looks healthy. Different DNS answers can be normal on CDN-backed services."));

        // Changing a network choice drops the result.
        screen.change(QStringLiteral("preferHttps"), false);
        QVERIFY(!screen.hasDiagnostics());
    }

    void diagnosticsFaults_data()
    {
        QTest::addColumn<QString>("mode");
        // The word "closed" is not an address: the test replaces it with a local URL whose port
        // has nothing listening. An empty value leaves the proxy field empty.
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<bool>("providerDown");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("apiValue");
        QTest::addColumn<QString>("proxyValue");
        // Without a proxy to try, the diagnostics stop before they start: the error is shown and
        // there is no report. In the other two rows the run itself succeeds, and the faults appear
        // in its rows.
        QTest::newRow("proxy mode without a proxy") << "proxy" << "" << false << "Enter a valid HTTP proxy before running proxy diagnostics." << "" << "";
        QTest::newRow("provider down") << "direct" << "" << true << "" << "Not reachable · ProviderException: Could not reach the Xtream server." << "";
        // The provider is up, but the trial goes through the proxy. When that refuses, the API row
        // fails along with the proxy row.
        QTest::newRow("proxy refuses") << "proxy" << "closed" << false << "" << "Not reachable · ProviderException: Could not reach the Xtream server."
                                       << "Not reachable";
    }

    void diagnosticsFaults()
    {
        QFETCH(QString, mode);
        QFETCH(QString, proxy);
        QFETCH(bool, providerDown);
        QFETCH(QString, error);
        QFETCH(QString, apiValue);
        QFETCH(QString, proxyValue);
        // Listening without a port number lets the system pick a free one. Closing the server
        // again leaves a port that refuses connections at once, which is quicker and more
        // predictable than an address that times out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        Fixture f;
        SettingsScreenState &screen = f.open();
        if (providerDown)
            f.server.setAnswer(QString(), FakeProvider::Answer{503, "text/plain", "down", 0});
        // Selects the DNS provider that the shared fixture stands in for.
        screen.change(QStringLiteral("secureDnsProvider"), QStringLiteral("quad9"));
        screen.change(QStringLiteral("networkPrivacyMode"), mode);
        if (proxy == QLatin1String("closed"))
            screen.setProxyAddress(QStringLiteral("http://127.0.0.1:%1").arg(closed));
        await(screen._runNetworkDiagnostics());
        QVERIFY(!screen.diagnosticsRunning());
        QCOMPARE(screen.networkError(), error);
        QCOMPARE(screen.hasDiagnostics(), error.isEmpty());
        // With an error there is no report, so there are no rows to examine.
        if (!error.isEmpty())
            return;
        const QVariantList rows = screen.diagnosticsRows();
        const QVariantMap api = rows.at(3).toMap();
        QCOMPARE(api.value(QStringLiteral("label")).toString(), QStringLiteral("Provider API"));
        // The first 13 characters are exactly "Not reachable". The comparison ends there, so the
        // reason after it may vary, and the full value is printed when the check fails.
        QVERIFY2(api.value(QStringLiteral("value")).toString().startsWith(apiValue.left(13)), qPrintable(api.value(QStringLiteral("value")).toString()));
        QCOMPARE(api.value(QStringLiteral("tone")).toString(), QStringLiteral("bad"));
        // The proxy row is added at the end, and just when a proxy was tried, so the first five
        // rows keep their positions.
        QCOMPARE(rows.size(), proxyValue.isEmpty() ? 5 : 6);
        if (!proxyValue.isEmpty()) {
            const QVariantMap row = rows.last().toMap();
            QCOMPARE(row.value(QStringLiteral("label")).toString(), QStringLiteral("Custom proxy"));
            QVERIFY(row.value(QStringLiteral("value")).toString().startsWith(proxyValue));
            QCOMPARE(row.value(QStringLiteral("tone")).toString(), QStringLiteral("bad"));
        }
    }

    // The proxy record goes, and a stored proxy mode with it: Direct is stored and the
    // open playlist leaves the proxy at once; other stored settings and the rest of
    // the draft stay as they were.
    void clearSavedProxy_data()
    {
        // Clearing the record matters to the mode only if the mode needs it. A stored proxy mode
        // without a record could not work and becomes direct; enhanced mode does not use the
        // record and stays, so its notice mentions nothing more.
        QTest::addColumn<QString>("storedMode");
        QTest::addColumn<QString>("modeAfter");
        QTest::addColumn<QString>("notice");
        QTest::newRow("proxy mode") << "proxy" << "direct"
                                    << "Saved proxy cleared. Connection mode saved as Direct and applied to the open playlists.";
        QTest::newRow("enhanced mode") << "enhanced" << "enhanced" << "Saved proxy cleared.";
    }

    void clearSavedProxy()
    {
        QFETCH(QString, storedMode);
        QFETCH(QString, modeAfter);
        QFETCH(QString, notice);
        Fixture f;
        await(NetworkPrivacyService::saveProxy(f.vault, {QStringLiteral("http://p.lan:3128"), QStringLiteral("u"), QStringLiteral("x")}));
        // The stored startup section is "movies" and the draft later says "series". The two values
        // show whether clearing rewrites one field of the stored settings or wrongly saves the
        // whole draft.
        await(VeloraSettings().copyWith({.networkPrivacyMode = storedMode, .startupSection = QStringLiteral("movies")}).save(*f.storage));
        // The provider is put into the state that the stored settings describe, as if they had
        // been applied when it was opened. Without this, leaving the proxy could not be observed.
        NetworkRuntimeConfig before;
        before.mode = storedMode;
        if (storedMode == QLatin1String("proxy"))
            before.proxyUri = QUrl(QStringLiteral("http://u:x@p.lan:3128"));
        await(f.provider.configureNetwork(before));
        SettingsScreenState &screen = f.open();
        QSignalSpy notices(&screen, &SettingsScreenState::noticeRequested);
        QCOMPARE(screen.draft().networkPrivacyMode, storedMode);
        QCOMPARE(screen.proxyAddress(), QStringLiteral("http://p.lan:3128"));
        // An unsaved edit that clearing must neither store nor discard.
        screen.change(QStringLiteral("startupSection"), QStringLiteral("series"));
        await(screen._clearSavedProxy());
        QVERIFY(f.secrets->entries().isEmpty());
        QCOMPARE(screen.proxyAddress(), QString());
        QCOMPARE(screen.proxyUsername(), QString());
        QCOMPARE(screen.proxyPassword(), QString());
        QCOMPARE(screen.draft().networkPrivacyMode, modeAfter);
        QCOMPARE(screen.draft().startupSection, QStringLiteral("series"));
        const VeloraSettings stored = VeloraSettings::load(*f.storage);
        QCOMPARE(stored.networkPrivacyMode, modeAfter);
        // Still "movies": storing the direct mode must not carry the unsaved draft along.
        QCOMPARE(stored.startupSection, QStringLiteral("movies"));
        QCOMPARE(f.provider.networkConfig().mode, modeAfter);
        // In the proxy row this proves that the old proxy was dropped from the live connection,
        // login included, and not just from the secure store.
        QVERIFY(!f.provider.networkConfig().customProxy());
        QCOMPARE(screen.networkError(), QString());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
    }

    // The login line says what is true here: forgetting the playlist removes a
    // remembered login; uninstalling leaves it in the platform's secret store.
    void loginNote_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("note");
#if defined(Q_OS_LINUX)
        // This row exists on Linux alone, because its text names the desktop keyring. The
        // session-only row below is compiled on all platforms, so the table has data everywhere.
        QTest::newRow("remembered") << true
                                    << "Remembered login is active. Forgetting this playlist removes the saved login. Uninstalling Velora "
                                       "does not: it stays in your desktop keyring (Secret Service) until you delete it there.";
#endif
        QTest::newRow("session-only") << false << "Session-only login is active. Closing Velora requires the provider login again.";
    }

    void loginNote()
    {
        QFETCH(bool, remembered);
        QFETCH(QString, note);
        Fixture f;
        XtreamProfile profile{QStringLiteral("id1"), kPlaylist};
        // The note depends on the profile handed to the screen, so the flag has to be set before
        // open().
        profile.rememberCredentials = remembered;
        SettingsScreenState &screen = f.open(profile);
        QCOMPARE(screen.loginNote(), note);
    }

    // Diagnostics asked for before the stored proxy is read wait for it, rather
    // than taking the still empty fields for no proxy.
    void diagnosticsWaitForTheStoredProxy()
    {
        // Reserves a local port and releases it again, so the stored proxy address refuses
        // connections.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        Fixture f;
        await(NetworkPrivacyService::saveProxy(f.vault, {QStringLiteral("http://127.0.0.1:%1").arg(closed), {}, {}}));
        await(VeloraSettings().copyWith({.networkPrivacyMode = QStringLiteral("proxy")}).save(*f.storage));
        // The delay is set after the record is saved, and is long enough for the screen to be seen
        // still loading once start() has returned.
        f.secrets->readDelayMs = 300;
        // Built by hand because Fixture::open() waits until the proxy has been read, which is the
        // very moment this test must act before. As a local declared after the fixture, the screen
        // is destroyed before the provider and storage it points to.
        SettingsScreenState screen;
        screen.setStorage(f.storage.get());
        screen.setVault(f.vault);
        screen.setSession({QStringLiteral("id1"), kPlaylist}, {}, &f.provider);
        screen.start();
        QVERIFY(screen.proxyLoading());
        await(screen._runNetworkDiagnostics());
        QVERIFY(!screen.proxyLoading());
        QVERIFY(!screen.diagnosticsRunning());
        // An empty field in proxy mode gives the error about a missing valid proxy, so an empty
        // error here shows that the run used the record.
        QCOMPARE(screen.networkError(), QString());
        QVERIFY(screen.hasDiagnostics());
        // The proxy row appears just when a proxy was tried. Whether it was reachable does not
        // matter here.
        QCOMPARE(screen.diagnosticsRows().last().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Custom proxy"));
    }

    // A playlist read from a file on this computer reaches nothing over the network:
    // its diagnostics are the summary alone, with no failed lookups under it.
    void diagnosticsOfALocalPlaylist()
    {
        // The template gives the file a unique name that still ends in .m3u, and the file is
        // removed when this object is destroyed, so it has to outlive the test body.
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/velora-XXXXXX.m3u"));
        QVERIFY(file.open());
        file.write("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://127.0.0.1:9/one.ts\n");
        // Closing writes out the buffered text, so the provider can read the complete playlist;
        // the file itself stays.
        file.close();
        // Declared before the fixture, so it is destroyed after it. The fixture's screen gets a
        // plain pointer to this provider and must not outlive it.
        M3uProvider local(file.fileName());
        Fixture f;
        SettingsScreenState &screen = f.open();
        // Replaces the session set by open(), so the diagnostics have to follow the current
        // provider and not the one the screen started with.
        screen.setSession({QStringLiteral("id1"), kPlaylist}, {}, &local);
        await(screen._runNetworkDiagnostics());
        QCOMPARE(screen.networkError(), QString());
        QVERIFY(screen.hasDiagnostics());
        QCOMPARE(screen.diagnosticsRows(), QVariantList());
        QCOMPARE(screen.diagnosticsSummary(),
                 QStringLiteral("This playlist is read from a file on this computer; only its streams use the network."));
    }

    // Each clearing action overwrites only its own keys of the active playlist.
    void clearingActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("notice");
        // Lists the key prefixes that must be empty afterwards; the prefixes left out must keep
        // their data. For a cancelled action the list is empty, so everything has to survive.
        QTest::addColumn<QStringList>("emptied");
        // Resume positions belong to the history, and so the two progress maps are cleared with
        // the three recents lists. Live TV has no progress entry here.
        const QStringList history{QStringLiteral("live-tv.recents."), QStringLiteral("movies.recents."), QStringLiteral("movies.progress."),
                                  QStringLiteral("series.recents."), QStringLiteral("series.progress.")};
        const QStringList favourites{QStringLiteral("live-tv.favourites."), QStringLiteral("movies.favourites."), QStringLiteral("series.favourites.")};
        QTest::newRow("history") << "history" << true << "Viewing history and resume positions cleared." << history;
        QTest::newRow("favourites") << "favourites" << true << "Favourites cleared." << favourites;
        QTest::newRow("history cancelled") << "history" << false << "" << QStringList();
        QTest::newRow("favourites cancelled") << "favourites" << false << "" << QStringList();
    }

    void clearingActions()
    {
        QFETCH(QString, action);
        QFETCH(bool, yes);
        QFETCH(QString, notice);
        QFETCH(QStringList, emptied);
        Fixture f;
        const QStringList prefixes{QStringLiteral("live-tv.recents."), QStringLiteral("movies.recents."), QStringLiteral("series.recents."),
                                   QStringLiteral("live-tv.favourites."), QStringLiteral("movies.favourites."), QStringLiteral("series.favourites.")};
        // Progress is stored as a map from an item's id to a value, the other data as lists of
        // ids. The two groups are kept apart because they are filled and checked with different
        // types.
        const QStringList maps{QStringLiteral("movies.progress."), QStringLiteral("series.progress.")};
        // Both playlists get the same content under the same prefixes, so a clearing action that
        // ignored the scope would empty the second one too.
        for (const QString &name : {kPlaylist, kOther}) {
            for (const QString &prefix : prefixes)
                await(f.storage->write(prefix + playlistScope(name), listOf({QStringLiteral("7")})));
            ValueMap progress;
            progress.insert(QStringLiteral("7"), Value(qint64(90)));
            for (const QString &prefix : maps)
                await(f.storage->write(prefix + playlistScope(name), Value(progress)));
        }
        await(VeloraSettings().copyWith({.startupSection = QStringLiteral("live")}).save(*f.storage));
        SettingsScreenState &screen = f.open();
        // Connected before the action starts; a question without a handler would leave the awaited
        // task waiting for an answer.
        answerAll(screen, yes);
        QSignalSpy asked(&screen, &SettingsScreenState::confirmationRequested);
        QSignalSpy notices(&screen, &SettingsScreenState::noticeRequested);
        // The conditional calls just one of the two functions, so a single task is started and a
        // single question asked.
        await(action == QLatin1String("history") ? screen._clearHistory() : screen._clearFavourites());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices.first().first().toString(), notice);
        for (const QString &prefix : prefixes + maps) {
            const Value mine = f.storage->read(prefix + playlistScope(kPlaylist));
            const Value other = f.storage->read(prefix + playlistScope(kOther));
            QVERIFY2(!mine.isNull() && !other.isNull(), qPrintable(prefix)); // overwritten, never deleted
            const bool empty = maps.contains(prefix) ? mine.toMap().isEmpty() : mine.toList().isEmpty();
            // The comparison works in both directions: a listed prefix that kept its data fails,
            // and so does an unlisted one that was emptied. With the favourites action, for
            // instance, the progress maps must still hold the entry for "7".
            QVERIFY2(empty == emptied.contains(prefix), qPrintable(prefix));
            QVERIFY2(maps.contains(prefix) ? !other.toMap().isEmpty() : !other.toList().isEmpty(), qPrintable(prefix));
        }
        // The settings live in the same store as the viewing data, and clearing must not touch
        // them.
        QCOMPARE(VeloraSettings::load(*f.storage).startupSection, QStringLiteral("live"));
    }

    // A second clearing action while a question is open asks nothing and does
    // nothing; the one answer given applies only to the first.
    void oneQuestionAtATime()
    {
        Fixture f;
        await(f.storage->write(keys::liveFavourites(playlistScope(kPlaylist)), listOf({QStringLiteral("7")})));
        await(f.storage->write(keys::liveRecents(playlistScope(kPlaylist)), listOf({QStringLiteral("7")})));
        SettingsScreenState &screen = f.open();
        QSignalSpy asked(&screen, &SettingsScreenState::confirmationRequested);
        QSignalSpy notices(&screen, &SettingsScreenState::noticeRequested);
        // The question is emitted during this call, so it is already open when clearFavourites()
        // follows, and the count can be checked without waiting. answerAll() is not used here,
        // because the test has to choose the moment of the answer.
        screen.clearHistory();
        screen.clearFavourites();
        QCOMPARE(asked.size(), 1);
        screen.answerConfirmation(true);
        QTRY_COMPARE(notices.size(), 1);
        // Gives a wrongly remembered second action time to finish before the notices are counted
        // again.
        QTest::qWait(50);
        QCOMPARE(notices.size(), 1);
        QVERIFY(f.storage->read(keys::liveRecents(playlistScope(kPlaylist))).toList().isEmpty());
        QVERIFY(!f.storage->read(keys::liveFavourites(playlistScope(kPlaylist))).toList().isEmpty());
        // The next question is asked again.
        screen.clearFavourites();
        QCOMPARE(asked.size(), 2);
        screen.answerConfirmation(false);
        // The answer arrives on the next turn of the event loop; a no changes nothing.
        QTest::qWait(50);
        QCOMPARE(notices.size(), 1);
        QVERIFY(!f.storage->read(keys::liveFavourites(playlistScope(kPlaylist))).toList().isEmpty());
    }

    void resetSettings_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    // Reset drops the stored settings and the proxy, and the open playlist
    // goes direct with the automatic format at once; viewing data stays.
    void resetSettings()
    {
        // The provider, the stored settings and the secure store are all brought to the same
        // non-default state first, so that the two rows can be compared: confirmed returns each of
        // them to its default, and cancelled leaves each as it was.
        QFETCH(bool, yes);
        Fixture f;
        const VeloraSettings custom = VeloraSettings().copyWith(
            {.epgShiftMinutes = 60, .liveStreamFormat = QStringLiteral("ts"), .networkPrivacyMode = QStringLiteral("proxy"), .startupSection = QStringLiteral("series")});
        await(custom.save(*f.storage));
        await(NetworkPrivacyService::saveProxy(f.vault, {QStringLiteral("http://127.0.0.1:9"), {}, {}}));
        await(f.storage->write(keys::liveFavourites(playlistScope(kPlaylist)), listOf({QStringLiteral("7")})));
        f.provider.setLiveStreamFormat(QStringLiteral("ts"));
        // Builds the configuration from the vault, so the proxy record saved above has to exist
        // already. The outer await then applies it to the open provider.
        await(f.provider.configureNetwork(await(loadNetworkRuntimeConfig(QStringLiteral("proxy"), QStringLiteral("cloudflare"), false, f.vault))));
        // Makes sure that the provider really uses a proxy before the reset; without this the
        // check that it is gone could pass for nothing.
        QVERIFY(f.provider.playbackProxyUri());
        SettingsScreenState &screen = f.open();
        answerAll(screen, yes);
        QSignalSpy notices(&screen, &SettingsScreenState::noticeRequested);
        await(screen._resetSettings());
        // Null means that the settings entry is gone. A reset that wrote the default values
        // instead would fail here.
        QCOMPARE(f.storage->read(QLatin1String(keys::kSettings)).isNull(), yes);
        QCOMPARE(f.secrets->entries().isEmpty(), yes);
        QCOMPARE(screen.draft(), yes ? VeloraSettings() : custom);
        QCOMPARE(screen.proxyAddress().isEmpty(), yes);
        QCOMPARE(f.provider.liveStreamFormat(), yes ? QStringLiteral("auto") : QStringLiteral("ts"));
        QCOMPARE(f.provider.networkConfig().mode, yes ? QStringLiteral("direct") : QStringLiteral("proxy"));
        QCOMPARE(f.provider.playbackProxyUri().has_value(), !yes);
        QCOMPARE(notices.size(), yes ? 1 : 0);
        // Checked for both answers: favourites are viewing data and survive even a confirmed
        // reset.
        QVERIFY(!f.storage->read(keys::liveFavourites(playlistScope(kPlaylist))).toList().isEmpty());
    }

    void aboutRows_data()
    {
        QTest::addColumn<bool>("managed");
        QTest::addColumn<QDateTime>("expiry");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expiryText");
        // An invalid QDateTime stands for an account without an expiry date.
        QTest::newRow("manual, no expiry") << false << QDateTime() << "localhost" << "Not supplied";
        // A managed playlist shows a general text in place of its host name, and the date is
        // written with the day first.
        QTest::newRow("managed, first of March") << true << QDateTime(QDate(2025, 3, 1), QTime(10, 0)) << "Managed server" << "01/03/2025";
    }

    void aboutRows()
    {
        QFETCH(bool, managed);
        QFETCH(QDateTime, expiry);
        QFETCH(QString, host);
        QFETCH(QString, expiryText);
        Fixture f;
        XtreamProfile profile{QStringLiteral("id1"), kPlaylist};
        // The remote provider id is what makes a playlist managed; left unset, the playlist counts
        // as set up by hand.
        if (managed)
            profile.remoteProviderId = QStringLiteral("north");
        // No storage is set and start() is not called: the rows come from the session and the
        // default settings, so the time zone is that of the device.
        SettingsScreenState screen;
        XtreamAccount account;
        account.status = QStringLiteral("Active");
        if (expiry.isValid())
            account.expDate = expiry;
        screen.setSession(profile, account, &f.provider);
        QStringList values;
        for (const QVariant &row : screen.aboutRows())
            values.append(row.toMap().value(QStringLiteral("value")).toString());
        // Compares the values in the order of the rows. The first is the application version as
        // literal text, so this line has to change whenever the reported version does.
        QCOMPARE(values, (QStringList{QStringLiteral("0.8.10+21"), kPlaylist, host, QStringLiteral("Active"), expiryText,
                                      EpgClock::zoneLabel(QStringLiteral("device"))}));
    }

    void refreshProviderDns_data()
    {
        // Addresses: "here" is the open playlist's server, "up" another that takes the
        // login, "refusing" one that refuses it.
        QTest::addColumn<QString>("managedId");   // empty: set up by hand
        QTest::addColumn<QStringList>("entries"); // id|label|address
        QTest::addColumn<int>("listStatus");      // 0: the entries; 204: no content
        // The row picked in the chooser, counted from 0. With -1 the choice is cancelled; managed
        // playlists use -1 too, because they find their entry by its id.
        QTest::addColumn<int>("chosenRow");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<bool>("updateFails");    // the root screen no longer has the playlist
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("updatedTo");   // address key of the profile passed on; empty: none
        QTest::addColumn<bool>("newProvider");
        QTest::addColumn<QString>("notice");

        const QString failed = QStringLiteral("Could not update the server. Your current connection was kept.");
        // An entry with the address already in use ends the refresh with a status alone: no
        // question, no update and no return to the first page.
        QTest::newRow("managed, unchanged") << "gold" << QStringList{"gold|GOLD|here"} << 0 << -1 << true << false
                                            << "Server details are already up to date." << 0 << QString() << false << QString();
        QTest::newRow("managed, entry gone") << "silver" << QStringList{"gold|GOLD|here"} << 0 << -1 << true << false
                                             << "This server is no longer in the provider list." << 0 << QString() << false << QString();
        // The chosen entry has the address already in use, so there is nothing to switch. The
        // profile is still passed on to record the link to "silver", but without a new provider
        // and without a question.
        QTest::newRow("manual, linked to its own address") << QString() << QStringList{"gold|GOLD|up", "silver|SILVER|here"} << 0 << 1 << true
                                                           << false << QString() << 0 << "here" << false << "SILVER linked for future DNS updates.";
        QTest::newRow("manual, choice cancelled") << QString() << QStringList{"gold|GOLD|here"} << 0 << -1 << true << false << QString() << 0
                                                  << QString() << false << QString();
        QTest::newRow("managed, moved") << "gold" << QStringList{"gold|GOLD|up"} << 0 << -1 << true << false << QString() << 1 << "up" << true
                                        << "Server details updated.";
        // Choosing an entry at another address does two things at once: it links the playlist to
        // "gold" and, after the question, moves it there.
        QTest::newRow("manual, moved to the chosen tier") << QString() << QStringList{"gold|GOLD|up"} << 0 << 0 << true << false << QString() << 1
                                                          << "up" << true << "Server details updated.";
        QTest::newRow("change declined") << "gold" << QStringList{"gold|GOLD|up"} << 0 << -1 << false << false << QString() << 1 << QString()
                                         << false << QString();
        // The question comes before the login test, so it has been asked and approved when the
        // server refuses. The profile must then not be passed on at all.
        QTest::newRow("new address refuses the login") << "gold" << QStringList{"gold|GOLD|refusing"} << 0 << -1 << true << false << failed << 1
                                                       << QString() << false << QString();
        // The list itself cannot be used, so the refresh fails before there is anything to ask.
        QTest::newRow("provider list answers 204") << "gold" << QStringList{} << 204 << -1 << true << false << failed << 0 << QString() << false
                                                   << QString();
        // The login test passes and the update is handed over, but the receiver throws. The user
        // must see the failure status and no success notice, although the callback was called
        // once.
        QTest::newRow("playlist closed meanwhile") << "gold" << QStringList{"gold|GOLD|up"} << 0 << -1 << true << true << failed << 1 << "up"
                                                   << true << QString();
    }

    void refreshProviderDns()
    {
        QFETCH(QString, managedId);
        QFETCH(QStringList, entries);
        QFETCH(int, listStatus);
        QFETCH(int, chosenRow);
        QFETCH(bool, approve);
        QFETCH(bool, updateFails);
        QFETCH(QString, status);
        QFETCH(int, questions);
        QFETCH(QString, updatedTo);
        QFETCH(bool, newProvider);
        QFETCH(QString, notice);

        Fixture f;
        FakeProvider up;
        up.setAnswer(QString(), FakeProvider::activeAccount());
        FakeProvider refusing;
        // A valid reply that denies the login, so the failure is a refused login and not a broken
        // connection.
        refusing.setAnswer(QString(), FakeProvider::json("{\"user_info\":{\"auth\":0}}"));
        // Turns the short names of the rows into real addresses, which are known only now because
        // the fake servers choose their ports at run time.
        const QHash<QString, QString> addresses{{"here", f.provider.configuredServerUri().toString()}, {"up", up.baseUrl()}, {"refusing", refusing.baseUrl()}};
        test::CatalogServer catalog;
        QList<test::CatalogServer::Entry> list;
        for (const QString &row : entries) {
            const QStringList part = row.split(QLatin1Char('|'));
            list.append({part[0], part[1], addresses.value(part[2])});
        }
        if (listStatus == 0)
            catalog.setEntries(list);
        else
            catalog.setAnswer(FakeProvider::Answer{204, "application/json", "", 0});

        XtreamProfile profile{QStringLiteral("id1"), kPlaylist};
        profile.serverUri = f.provider.configuredServerUri();
        if (!managedId.isEmpty())
            profile.remoteProviderId = managedId;
        // The catalog client is set after the screen has started but before the first refresh,
        // which is when it is needed.
        SettingsScreenState &screen = f.open(profile);
        screen.setCatalogClient(catalog.client());
        QVERIFY(screen.canRefreshProviderDns());
        struct Update
        {
            XtreamProfile profile;
            std::shared_ptr<XtreamProvider> provider;
            XtreamAccount account;
        };
        QList<Update> updates;
        // The arguments are taken by value, so they belong to the coroutine and stay valid if it
        // is suspended. The update is recorded before the possible throw, which lets the test
        // count calls that fail. The throw stands for a root screen that has lost the playlist.
        screen.setOnProviderUpdated([&](XtreamProfile p, std::shared_ptr<XtreamProvider> provider, XtreamAccount account) -> QCoro::Task<void> {
            updates.append({p, provider, account});
            if (updateFails)
                throw FixedMessageError(QStringLiteral("The playlist is no longer connected."));
            co_return;
        });
        // Answers the chooser on a later turn of the event loop, for the same reason as in
        // answerAll(). Managed playlists do not need it.
        QObject::connect(screen.dnsChooser(), &ProviderDnsChooser::requested, &screen, [&] { screen.dnsChooser()->answer(chosenRow); },
                         Qt::QueuedConnection);
        answerAll(screen, approve);
        QSignalSpy asked(&screen, &SettingsScreenState::confirmationRequested);
        QSignalSpy back(&screen, &SettingsScreenState::returnToFirstPageRequested);

        screen.refreshProviderDns();
        // The flag is set during the call itself, so a second press right after the first already
        // finds it. The single catalog fetch counted below proves that the second press started
        // nothing.
        QVERIFY(screen.refreshingProviderDns());
        screen.refreshProviderDns(); // a second press while it runs does nothing
        QVERIFY(QTest::qWaitFor([&] { return !screen.refreshingProviderDns(); }, 15000));

        QCOMPARE(catalog.fetches(), 1);
        QCOMPARE(screen.providerDnsStatus(), status);
        QCOMPARE(asked.size(), questions);
        QCOMPARE(updates.size(), updatedTo.isEmpty() ? 0 : 1);
        if (!updatedTo.isEmpty()) {
            const Update &u = updates.first();
            QCOMPARE(u.profile.serverUri, QUrl(addresses.value(updatedTo)));
            QCOMPARE(u.profile.id, profile.id);
            QCOMPARE(u.profile.name, profile.name);
            // Finds the id of the entry whose address was used. In the "linked to its own address"
            // row, for instance, "here" belongs to the second entry and gives "silver", not the
            // first id in the list.
            QString linkedId;
            for (const QString &row : entries) {
                if (row.section(QLatin1Char('|'), 2, 2) == updatedTo)
                    linkedId = row.section(QLatin1Char('|'), 0, 0);
            }
            // Managed or set up by hand, a profile that is passed on must carry the link, so the
            // next refresh can find its entry without asking for a choice.
            QCOMPARE(u.profile.remoteProviderId, std::optional<QString>(linkedId));
            // A null provider tells the receiver to keep the open connection and to take over just
            // the profile.
            QCOMPARE(u.provider != nullptr, newProvider);
            if (newProvider) {
                // Tested with the open playlist's login on the new server.
                QCOMPARE(u.provider->configuredServerUri(), QUrl(addresses.value(updatedTo)));
                QCOMPARE(u.provider->credentials().username, f.provider.credentials().username);
                QVERIFY(!up.requests().isEmpty());
            }
        }
        QCOMPARE(back.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(back.first().first().toString(), notice);
        if (questions == 1) {
            // The first entry is the target in each row that asks, because those rows have a
            // single entry. A new row with a question and several entries would need the chosen
            // one here.
            const QString target = addresses.value(entries.first().section(QLatin1Char('|'), 2, 2));
            QCOMPARE(asked.first().at(0).toString(), QStringLiteral("Use updated server?"));
            // Both addresses are passed to one arg() call, which replaces the two markers in a
            // single pass. Two chained calls could mistake a percent sign inside the first address
            // for a marker.
            QCOMPARE(asked.first().at(1).toString(), QStringLiteral("The server for Living Room will change from %1 to %2 (GOLD). Velora will "
                                                                    "test your login before switching.")
                                                         .arg(addresses.value("here"), target));
        }
    }

    void saveEndsAfterThePageCloses()
    {
        // The save must finish on its own once it has begun: its task may not depend on the screen
        // object that started it.
        Fixture f;
        SettingsScreenState &screen = f.open();
        screen.change(QStringLiteral("startupSection"), QStringLiteral("series"));
        screen.change(QStringLiteral("liveStreamFormat"), QStringLiteral("m3u8"));
        screen.save();
        QVERIFY(screen.saving());
        // After this the reference "screen" is invalid, so the checks look at the storage and the
        // provider, which the fixture still owns.
        f.screen.reset(); // Back right after "Save changes"
        QVERIFY(QTest::qWaitFor([&] { return VeloraSettings::load(*f.storage).startupSection == QLatin1String("series"); }, 5000));
        // Waited for separately, because the settings are stored before the open playlist takes
        // them over.
        QVERIFY(QTest::qWaitFor([&] { return f.provider.liveStreamFormat() == QLatin1String("m3u8"); }, 5000));
    }

    // Joins the settings screen with a real RootScreenState in place of the recording callback, to
    // show that a moved playlist ends up in the root's list of sessions.
    void sessionOnlyPlaylistMovedThroughTheRootScreen()
    {
        Fixture f;
        FakeProvider up;
        up.setAnswer(QString(), FakeProvider::activeAccount());
        test::CatalogServer catalog;
        catalog.setEntries({{QStringLiteral("gold"), QStringLiteral("GOLD"), up.baseUrl()}});
        RootScreenState root;
        root.setStorage(f.storage.get());
        root.setVault(f.vault);
        root.setCatalogClient(catalog.client());
        XtreamProfile profile{QStringLiteral("id1"), kPlaylist};
        profile.serverUri = f.provider.configuredServerUri();
        profile.remoteProviderId = QStringLiteral("gold");
        profile.rememberCredentials = false;
        // The root shares ownership of its providers, so it gets one of its own, made with the
        // fixture's login and address. Keeping the pointer here also ensures that the later
        // comparison cannot be fooled by a reused address.
        auto provider = std::make_shared<XtreamProvider>(f.provider.credentials(), profile.serverUri.toString());
        root._addSession(profile, provider, XtreamAccount());
        const QString hubBefore = root.hubKey();
        // Taken after the session has been added, so the comparison covers the move alone.
        const QByteArray before = f.store.logBytes();

        // Declared after the root and therefore destroyed before it. The session and the handling
        // of updates come from setPlaylists(), so neither setSession() nor setOnProviderUpdated()
        // is called.
        SettingsScreenState screen;
        screen.setStorage(f.storage.get());
        screen.setVault(f.vault);
        screen.setPlaylists(&root);
        QVERIFY(screen.canRefreshProviderDns());
        // The profile is already linked to "gold", so the question about the new server is the one
        // thing to answer; no chooser handler is needed.
        answerAll(screen, true);
        QSignalSpy back(&screen, &SettingsScreenState::returnToFirstPageRequested);
        screen.refreshProviderDns();
        QVERIFY(QTest::qWaitFor([&] { return !screen.refreshingProviderDns(); }, 15000));
        QCOMPARE(screen.providerDnsStatus(), QString());
        QCOMPARE(back.size(), 1);
        QCOMPARE(root.sessions().first().profile.serverUri, QUrl(up.baseUrl()));
        QVERIFY(root.sessions().first().provider != provider);
        QVERIFY(root.hubKey() != hubBefore); // the hub is built again for the new server
        QCOMPARE(f.store.logBytes(), before);   // nothing stored for a session-only playlist
    }

    // The proxy column has three states because the report's value is optional: -1 leaves it unset
    // and gives five rows, while 0 and 1 set it and add a sixth.
    void diagnosticsRowsFollowTheReport_data()
    {
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QStringList>("secure");
        QTest::addColumn<bool>("api");
        QTest::addColumn<QString>("apiError");
        QTest::addColumn<int>("proxy"); // -1 none, 0 not reachable, 1 reachable
        QTest::addColumn<QString>("proxyError");
        QTest::addColumn<QStringList>("expected"); // label=value=tone, in order

        const QString dns = SettingsScreenState::platformName() + QStringLiteral(" DNS");
        QTest::newRow("all well") << QStringList{"1.1.1.1", "2.2.2.2"} << QStringList{"2.2.2.2"} << true << QString() << -1 << QString()
                                  << QStringList{dns + "=1.1.1.1, 2.2.2.2 · 7 ms=good", "Secure DNS=2.2.2.2 · 9 ms=good",
                                                 "DNS comparison=No obvious resolver mismatch=good", "Provider API=Reachable · 31 ms=good",
                                                 "HTTPS endpoint=Not detected=neutral"};
        // Here the answers have no address in common, so the comparison turns bad, although each
        // lookup on its own is good.
        QTest::newRow("different answers, API down with its error")
            << QStringList{"10.0.0.1"} << QStringList{"2.2.2.2"} << false << "Connection refused" << -1 << QString()
            << QStringList{dns + "=10.0.0.1 · 7 ms=good", "Secure DNS=2.2.2.2 · 9 ms=good", "DNS comparison=Different address sets detected=bad",
                           "Provider API=Not reachable · Connection refused=bad", "HTTPS endpoint=Not detected=neutral"};
        // With one side empty there is nothing to compare. The text stays the same as for matching
        // answers, but the tone is neutral, and the failed lookup is marked bad in its own row. A
        // missing API error leaves no separator behind the text.
        QTest::newRow("one resolver silent, API down without an error")
            << QStringList{} << QStringList{"2.2.2.2"} << false << QString() << -1 << QString()
            << QStringList{dns + "=No answer · 7 ms=bad", "Secure DNS=2.2.2.2 · 9 ms=good", "DNS comparison=No obvious resolver mismatch=neutral",
                           "Provider API=Not reachable=bad", "HTTPS endpoint=Not detected=neutral"};
        QTest::newRow("proxy refusing") << QStringList{"1.1.1.1"} << QStringList{"1.1.1.1"} << true << QString() << 0 << "Proxy refused the connection"
                                        << QStringList{dns + "=1.1.1.1 · 7 ms=good", "Secure DNS=1.1.1.1 · 9 ms=good",
                                                       "DNS comparison=No obvious resolver mismatch=good", "Provider API=Reachable · 31 ms=good",
                                                       "HTTPS endpoint=Not detected=neutral", "Custom proxy=Not reachable · Proxy refused the connection=bad"};
        QTest::newRow("proxy reachable") << QStringList{"1.1.1.1"} << QStringList{"1.1.1.1"} << true << QString() << 1 << QString()
                                         << QStringList{dns + "=1.1.1.1 · 7 ms=good", "Secure DNS=1.1.1.1 · 9 ms=good",
                                                        "DNS comparison=No obvious resolver mismatch=good", "Provider API=Reachable · 31 ms=good",
                                                        "HTTPS endpoint=Not detected=neutral", "Custom proxy=Reachable=good"};
    }

    void diagnosticsRowsFollowTheReport()
    {
        QFETCH(QStringList, system);
        QFETCH(QStringList, secure);
        QFETCH(bool, api);
        QFETCH(QString, apiError);
        QFETCH(int, proxy);
        QFETCH(QString, proxyError);
        QFETCH(QStringList, expected);
        // The report is filled in by hand, so wordings and tones are tested without a network, and
        // the fixed times 7, 9 and 31 ms can appear in the expected text.
        NetworkDiagnosticsReport report;
        report.systemAddresses = system;
        report.secureAddresses = secure;
        report.systemLookupMs = 7;
        report.secureLookupMs = 9;
        report.apiReachable = api;
        report.apiMs = 31;
        // Optional texts are set just when the row has one, so an absent error stays unset instead
        // of becoming an empty string.
        if (!apiError.isEmpty())
            report.apiError = apiError;
        if (proxy >= 0)
            report.proxyReachable = proxy == 1;
        if (!proxyError.isEmpty())
            report.proxyError = proxyError;
        QStringList rows;
        // rowsFor() is called on the class, so no screen is needed: its result depends on the
        // report alone.
        for (const QVariant &row : SettingsScreenState::rowsFor(report)) {
            const QVariantMap map = row.toMap();
            rows.append(map.value("label").toString() + "=" + map.value("value").toString() + "=" + map.value("tone").toString());
        }
        QCOMPARE(rows, expected);
    }
};

// A QCoreApplication is enough: the screen's state, the timers and the local servers need an event
// loop but no display.
QTEST_GUILESS_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
