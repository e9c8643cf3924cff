/*
 * Checks that CredentialVault stores, replaces and removes secrets, and that backend failures
 * reach the caller as SecureStoreError. One round trip runs on both the in-memory backend and the
 * real keychain. The environment decides which of the service tests run: a working service, no
 * service, or a bus that stays silent. Those last two need a process of their own, since the
 * session bus connection is shared by the whole process.
 */
#include "core/storage/credential_vault.h"
#include "core/storage/keychain_credential_backend.h"
#include "core/storage/memory_credential_backend.h"
#include "support/await.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUuid>

using namespace velora;

namespace {

using velora::test::await;

// scripts/test runs the tests with an unlocked keyring; there the real
// Secret Service is required, elsewhere its tests are skipped.
bool secretServiceRequired()
{
    // Being required turns a missing or refusing service from a skip into a failure, so a broken
    // test setup cannot pass unnoticed. The second variable marks the run that leaves the service
    // out on purpose.
    return !qEnvironmentVariableIsEmpty("VELORA_TEST_HOME") && qEnvironmentVariableIsEmpty("VELORA_EXPECT_NO_SECRET_SERVICE");
}

// Needs a key that holds nothing yet and leaves it empty again on success. The QVERIFY and
// QCOMPARE macros return from this function alone: a failure is recorded, but the calling test
// goes on. Exceptions from the backend pass through to the caller.
void roundTrip(const CredentialVault &vault, const QString &key)
{
    QVERIFY(!await(vault.read(key)).has_value());
    const QString secret = QStringLiteral("p@ss/wörd & = \"quoted\"");
    await(vault.write(key, secret));
    QCOMPARE(await(vault.read(key)), std::optional<QString>(secret));
    await(vault.write(key, QStringLiteral("second")));
    QCOMPARE(await(vault.read(key)), std::optional<QString>(QStringLiteral("second")));
    await(vault.remove(key));
    QVERIFY(!await(vault.read(key)).has_value());
    await(vault.remove(key)); // deleting twice is fine
}

} // namespace

class TestCredentialVault : public QObject
{
    Q_OBJECT

private slots:
    void inMemoryBackend()
    {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        roundTrip(CredentialVault(backend), QStringLiteral("xtream.1.password"));
    }

    void vaultsShareTheDefaultBackend()
    {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        CredentialVault::setDefaultBackend(backend);
        await(CredentialVault().write(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(await(CredentialVault().read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        // The default backend is process-wide, so it is cleared here to keep later tests from
        // reading what this one stored.
        CredentialVault::setDefaultBackend(nullptr);
    }

    void failuresReachTheCaller()
    {
        auto backend = std::make_shared<MemoryCredentialBackend>();
        backend->setFailure(QStringLiteral("locked"));
        const CredentialVault vault(backend);
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(vault.read(QStringLiteral("k"))));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(vault.write(QStringLiteral("k"), QStringLiteral("v"))));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(vault.remove(QStringLiteral("k"))));
    }

    void realSecretService()
    {
        if (!await(KeychainCredentialBackend::serviceAvailable())) {
            if (secretServiceRequired())
                QFAIL("No Secret Service on the session bus; scripts/test starts one.");
            QSKIP("No Secret Service on this session bus.");
        }
        const CredentialVault vault(std::make_shared<KeychainCredentialBackend>(std::chrono::seconds(3)));
        // A random key cannot clash with an entry in the user's own keyring, and it makes the
        // first check of roundTrip, that nothing is stored, hold on repeated runs.
        const QString key = QStringLiteral("velora-test.%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        try {
            roundTrip(vault, key);
        } catch (const SecureStoreError &e) {
            // Outside scripts/test the session's keyring may be locked or refuse.
            if (secretServiceRequired())
                QFAIL(qPrintable(e.message()));
            QSKIP(qPrintable(QStringLiteral("The session's Secret Service refused: ") + e.message()));
        }
    }

    void unavailableServiceFailsFast()
    {
        if (qEnvironmentVariableIsEmpty("VELORA_EXPECT_NO_SECRET_SERVICE"))
            QSKIP("Runs as its own test without a session bus.");
        QVERIFY(!await(KeychainCredentialBackend::serviceAvailable()));
        const CredentialVault vault(std::make_shared<KeychainCredentialBackend>());
        QElapsedTimer timer;
        timer.start();
        try {
            await(vault.write(QStringLiteral("k"), QStringLiteral("secret-value")));
            QFAIL("must fail without a Secret Service");
        } catch (const SecureStoreError &e) {
            QVERIFY(e.message().contains(QLatin1String("not available")));
            // Error messages may end up in logs or on screen, so they must not repeat the secret.
            QVERIFY(!e.message().contains(QLatin1String("secret-value")));
        }
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(vault.read(QStringLiteral("k"))));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, await(vault.remove(QStringLiteral("k"))));
        // The limit covers the write, read and removal together, so none of them may wait for a
        // long timeout.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // A bus that takes the connection but never answers must not hold the
    // UI thread: the operation returns at once, the event loop keeps turning
    // while the bus is asked, and the operation fails within its timeout.
    void silentBusDoesNotBlock()
    {
        if (qEnvironmentVariableIsEmpty("VELORA_TEST_SILENT_BUS"))
            QSKIP("Runs as its own test against a bus that never answers.");
        QProcess bus;
        bus.start(QStringLiteral(VELORA_SILENT_SESSION_BUS), {});
        // The guard stops the helper process on every return from here on, including those made by
        // failing checks.
        const auto stopBus = qScopeGuard([&bus] {
            bus.kill();
            bus.waitForFinished();
        });
        QVERIFY(bus.waitForReadyRead(10000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Has to be set before the first use of sessionBus() in this process, because Qt connects
        // once and then keeps that connection. The helper prints its address as its first line.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());

        const CredentialVault vault(std::make_shared<KeychainCredentialBackend>(std::chrono::milliseconds(1500)));
        bool turned = false;
        // The timer dies with this scope, so it never touches `turned` after the test returns.
        QObject scope;
        // Fires only if the event loop runs during the wait; had the read blocked the thread,
        // turned would still be false when the timeout ended it.
        QTimer::singleShot(100, &scope, [&turned] { turned = true; });
        QElapsedTimer timer;
        timer.start();
        auto task = vault.read(QStringLiteral("k"));
        // Measures only the call that creates the task, which must return long before the 1500 ms
        // timeout.
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        try {
            await(std::move(task));
            QFAIL("must fail when the bus does not answer");
        } catch (const SecureStoreError &e) {
            QCOMPARE(e.message(), QStringLiteral("The secure store is not available: the session bus did not answer."));
        }
        QVERIFY(turned);
        // The lower bound shows that the bus was really given its 1500 ms, with 100 ms allowed for
        // timer inaccuracy. The upper bound shows that the timeout is not waited out twice.
        QVERIFY2(timer.elapsed() >= 1400 && timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestCredentialVault)
#include "tst_credential_vault.moc"
