/*
 * Checks that the list of saved playlists and their logins in the secure store stay in step.
 * Remembering writes the login and the record and makes the playlist active, and forgetting
 * deletes both. Records that cannot be read are carried along in the same list and removed on
 * request. Fixture opens both stores to the tests, so they can plant raw records and look at what
 * is left, while HeldWrites suspends a write so that another operation can run in between.
 */
#include "core/storage/memory_credential_backend.h"
#include "core/storage/storage_keys.h"
#include "features/playlists/saved_playlists.h"
#include "support/await.h"
#include "support/temp_store.h"

#include <QFuture>
#include <QPromise>
#include <QTest>

#include <QCoroFuture>

using namespace velora;
using velora::test::await;
using velora::test::TempStore;

namespace {

// Builds a record in its stored form. The server text is not checked here, so a record the reader
// will refuse can be made too.
Value record(const QString &id, const QString &name, const QString &server)
{
    XtreamProfile p;
    p.id = id;
    p.name = name;
    p.serverUri = QUrl(server);
    p.createdAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    return Value(p.toJson());
}

XtreamProfile profile(const QString &id)
{
    XtreamProfile p;
    p.id = id;
    p.name = QStringLiteral("Playlist ") + id;
    p.serverUri = QUrl(QStringLiteral("http://h.tv"));
    p.createdAt = QDateTime::currentDateTime();
    return p;
}

// The saved playlists on a fresh store and an in-memory secure store.
struct Fixture
{
    // The order of these members matters: storage is opened from store, and saved is built from
    // storage and secrets. Destruction runs the other way round.
    TempStore store;
    std::unique_ptr<AppStorage> storage = store.open();
    std::shared_ptr<MemoryCredentialBackend> secrets = std::make_shared<MemoryCredentialBackend>();
    SavedPlaylists saved{storage.get(), CredentialVault(secrets)};

    // Writes the list directly, past SavedPlaylists, so that damaged records can be put in.
    void save(const ValueList &records) { await(storage->write(QLatin1String(keys::kSavedProfiles), Value(records))); }
    void credentials(const QString &id)
    {
        await(secrets->write(keys::profileUsername(id), QStringLiteral("u")));
        await(secrets->write(keys::profilePassword(id), QStringLiteral("p")));
    }
    // Lists the readable records in stored order; unreadable ones do not show up here.
    QStringList savedIds() const
    {
        QStringList ids;
        for (const auto &p : saved.read())
            ids.append(p.id);
        return ids;
    }
};

// Holds every write until opened, as a keyring waiting to be unlocked does.
class HeldWrites : public CredentialBackend
{
public:
    // The gate is one future that the held writes wait on. Once it has finished, later writes pass
    // straight through even though _held stays true.
    HeldWrites() { _gate.start(); }
    void hold() { _held = true; }
    void open() { _gate.finish(); }

    // Reading and removing are not held, so a forget can finish while a remember is still waiting.
    QCoro::Task<std::optional<QString>> read(QString key) override { return _inner.read(std::move(key)); }
    QCoro::Task<void> remove(QString key) override { return _inner.remove(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override
    {
        if (_held) {
            const QFuture<void> opened = _gate.future();
            co_await opened;
        }
        QCoro::Task<void> written = _inner.write(std::move(key), std::move(value));
        co_await std::move(written);
    }

private:
    MemoryCredentialBackend _inner;
    QPromise<void> _gate;
    bool _held = false;
};

} // namespace

class TestSavedPlaylists : public QObject
{
    Q_OBJECT

private slots:
    // A record this version cannot read is kept through every rewrite of the list
    // (its login would otherwise stay behind with nothing to name it), listed, and
    // removed with its login only when asked.
    void unreadableRecordsAreKeptUntilRemoved()
    {
        Fixture f;
        // An id stored as a number is read as the text "77", and a missing remember flag counts as
        // true, so this record is still readable.
        ValueMap numbered = record("x", "Numbered", QStringLiteral("http://h.tv")).toMap();
        numbered.insert(QStringLiteral("id"), Value(qint64(77)));
        numbered.remove(QStringLiteral("remember_credentials"));
        f.credentials(QStringLiteral("bad"));
        // The first item has no fields at all and the second has a server that is no full address,
        // so one of the three can be read.
        f.save({Value(QStringLiteral("not a map")), record("bad", "Bad", QStringLiteral("example")), Value(numbered)});
        const auto profiles = f.saved.read();
        QCOMPARE(profiles.size(), 1);
        QCOMPARE(profiles.first().id, QStringLiteral("77"));
        QVERIFY(profiles.first().rememberCredentials);
        const auto listed = [&] {
            QStringList out;
            for (const UnreadablePlaylist &p : f.saved.unreadable())
                out << p.id + QLatin1Char('=') + p.name;
            return out;
        };
        QCOMPARE(listed(), (QStringList{"=A saved playlist", "bad=Bad"}));

        await(f.saved.remember(profile("9"), {QStringLiteral("user"), QStringLiteral("pass")}));
        const auto stored = f.storage->readList(QLatin1String(keys::kSavedProfiles));
        QCOMPARE(stored->size(), 4);
        // The list is rewritten with the readable records first, 77 and then 9, and the two
        // unreadable ones after them. That is why the new record is at index 1 and not at the end.
        QCOMPARE(stored->at(1).toMap().value(QStringLiteral("id")), Value(QStringLiteral("9")));
        QCOMPARE(f.secrets->entries().value(keys::profilePassword(QStringLiteral("9"))), QStringLiteral("pass"));
        QCOMPARE(f.storage->readString(QLatin1String(keys::kActiveProfileId)), std::optional<QString>(QStringLiteral("9")));
        QCOMPARE(f.saved.activeId(), std::optional<QString>(QStringLiteral("9")));
        QCOMPARE(listed(), (QStringList{"=A saved playlist", "bad=Bad"}));

        await(f.saved.forgetUnreadable(QStringLiteral("bad")));
        QVERIFY(!f.secrets->entries().contains(keys::profileUsername(QStringLiteral("bad"))));
        QVERIFY(!f.secrets->entries().contains(keys::profilePassword(QStringLiteral("bad"))));
        QCOMPARE(listed(), QStringList{"=A saved playlist"});
        // An empty id stands for the record that has none, listed above with nothing before the
        // equals sign.
        await(f.saved.forgetUnreadable(QString()));
        QVERIFY(listed().isEmpty());
        QCOMPARE(f.savedIds(), (QStringList{"77", "9"}));
        QCOMPARE(f.storage->readList(QLatin1String(keys::kSavedProfiles))->size(), 2);
    }

    void rememberMovesToTheEndAndForgetDeletesTheLastList()
    {
        Fixture f;
        await(f.saved.remember(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        await(f.saved.remember(profile("2"), {QStringLiteral("c"), QStringLiteral("d")}));
        // Remembering a known id replaces its record and login instead of adding a second one, and
        // the record moves behind 2.
        await(f.saved.remember(profile("1"), {QStringLiteral("a"), QStringLiteral("b2")}));
        QCOMPARE(f.savedIds(), (QStringList{"2", "1"}));
        const auto login = await(f.saved.credentials(QStringLiteral("1")));
        QVERIFY(login);
        QCOMPARE(login->password, QStringLiteral("b2"));

        // Forget returns false here, with playlist 1 still in the list, and true below, when the
        // list has become empty.
        QVERIFY(!await(f.saved.forget(QStringLiteral("2"))));
        QCOMPARE(f.savedIds(), QStringList{"1"});
        QVERIFY(!f.secrets->entries().contains(keys::profileUsername(QStringLiteral("2"))));
        QVERIFY(!await(f.saved.credentials(QStringLiteral("2"))));
        QVERIFY(await(f.saved.forget(QStringLiteral("1"))));
        // The key itself is deleted with the last playlist; no empty list is left behind.
        QVERIFY(!f.storage->contains(QLatin1String(keys::kSavedProfiles)));
        QVERIFY(f.secrets->entries().isEmpty());
        // Forgetting does not clear the active id, so it can name a playlist that is no longer
        // saved.
        QCOMPARE(f.storage->readString(QLatin1String(keys::kActiveProfileId)), std::optional<QString>(QStringLiteral("1")));
    }

    // The list has to be read after the wait for the secure store. A copy read before it would
    // still contain 2, and writing that back would undo the forget.
    void rememberWaitingOnTheSecureStoreKeepsAForgetMadeMeanwhile()
    {
        TempStore store;
        std::unique_ptr<AppStorage> storage = store.open();
        auto secrets = std::make_shared<HeldWrites>();
        const SavedPlaylists saved(storage.get(), CredentialVault(secrets));
        await(saved.remember(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        await(saved.remember(profile("2"), {QStringLiteral("c"), QStringLiteral("d")}));

        secrets->hold();
        // The task starts at the call and stops at the held write, so it is halfway through when 2
        // is forgotten.
        QCoro::Task<void> waiting = saved.remember(profile("3"), {QStringLiteral("e"), QStringLiteral("f")});
        await(saved.forget(QStringLiteral("2")));
        // The gate has to open before the task is awaited, otherwise the test would wait for good.
        secrets->open();
        await(std::move(waiting));

        QStringList ids;
        for (const auto &p : saved.read())
            ids.append(p.id);
        QCOMPARE(ids, (QStringList{"1", "3"}));
    }

    void forgetWithALockedSecureStoreChangesNothing()
    {
        Fixture f;
        await(f.saved.remember(profile("1"), {QStringLiteral("a"), QStringLiteral("b")}));
        // Takes a copy, so the comparison at the end is with the state before the failed attempt.
        const auto secretsBefore = f.secrets->entries();
        f.secrets->setFailure(QStringLiteral("locked"));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(f.saved.forget(QStringLiteral("1"))));
        // Still saved, login and all: a later try can finish the job.
        QCOMPARE(f.savedIds(), QStringList{"1"});
        QCOMPARE(f.secrets->entries(), secretsBefore);
    }

    void legacyRecord_data()
    {
        QTest::addColumn<Value>("legacy");
        QTest::addColumn<bool>("secretsRemoved");
        // The id is trimmed to "7" before the login's keys are formed, so the entries stored under
        // "7" are found.
        QTest::newRow("map with blanks around the id") << Value(ValueMap{{QStringLiteral("id"), Value(QStringLiteral(" 7 "))}}) << true;
        // Without an id there is no telling whose login to delete: the old record goes and the
        // secure store keeps its entries.
        QTest::newRow("map without id") << Value(ValueMap{{QStringLiteral("name"), Value(QStringLiteral("x"))}}) << false;
        QTest::newRow("not a map") << Value(QStringLiteral("7")) << false;
    }

    void legacyRecord()
    {
        QFETCH(Value, legacy);
        QFETCH(bool, secretsRemoved);
        Fixture f;
        await(f.storage->write(QLatin1String(keys::kLegacyActiveProfile), legacy));
        f.credentials("7");
        await(f.saved.removeLegacySingleProfile());
        QVERIFY(!f.storage->contains(QLatin1String(keys::kLegacyActiveProfile)));
        QCOMPARE(f.secrets->entries().isEmpty(), secretsRemoved);
    }
};

QTEST_GUILESS_MAIN(TestSavedPlaylists)
#include "tst_saved_playlists.moc"
