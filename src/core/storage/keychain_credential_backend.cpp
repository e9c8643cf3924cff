/*
 * Runs each credential operation as a QtKeychain job, after asking the session bus whether a
 * Secret Service can be reached. One time budget covers both stages: requireService() spends part
 * of it on the bus queries and returns the rest, which run() uses as the job's limit. read(),
 * write() and remove() follow the same path of check, job, wait and error mapping, and failures
 * reach the caller as SecureStoreError. The waits are coroutine suspensions, so the thread's event
 * loop must keep running for them to finish.
 */
#include "keychain_credential_backend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>

#include <QCoroDBusPendingCall>
#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <limits>

namespace velora {

namespace {

constexpr QLatin1String kSecretsName("org.freedesktop.secrets");

// NoAnswer is kept apart from Absent so that requireService() can report a stuck bus differently
// from a missing service.
enum class Presence { Present, Absent, NoAnswer };

int remainingMs(const QDeadlineTimer &deadline)
{
    // Zero would be taken as "no time-out of my own" by some calls: keep at least 1 ms.
    return int(std::clamp<qint64>(deadline.remainingTime(), 1, std::numeric_limits<int>::max()));
}

// Asks the bus daemon one question. The calls are asynchronous: a bus that
// is slow or stuck must never hold the UI thread (the bus's own time-out is
// 25 s per call).
QCoro::Task<QDBusMessage> askBus(QDBusConnection bus, QString method, QVariantList arguments, QDeadlineTimer deadline)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(call, remainingMs(deadline));
    const QDBusMessage reply = co_await pending;
    co_return reply;
}

// Other error replies are not time-outs; secretService() takes them as a plain no to that
// question.
bool timedOut(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ErrorMessage
           && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
               || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
}

// Whether a Secret Service runs now or can be started on demand.
QCoro::Task<Presence> secretService(QDeadlineTimer deadline)
{
    // Both questions share one deadline, so the second gets only the time the first left. The
    // activatable list matters because the bus can start a service that has no owner yet when it
    // is first called.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return Presence::Absent;
    QCoro::Task<QDBusMessage> ownerCall = askBus(bus, QStringLiteral("NameHasOwner"), {kSecretsName}, deadline);
    const QDBusMessage owner = co_await ownerCall;
    if (timedOut(owner))
        co_return Presence::NoAnswer;
    if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool())
        co_return Presence::Present;
    QCoro::Task<QDBusMessage> activatableCall = askBus(bus, QStringLiteral("ListActivatableNames"), {}, deadline);
    const QDBusMessage activatable = co_await activatableCall;
    if (timedOut(activatable))
        co_return Presence::NoAnswer;
    if (activatable.type() == QDBusMessage::ReplyMessage && activatable.arguments().value(0).toStringList().contains(kSecretsName))
        co_return Presence::Present;
    co_return Presence::Absent;
}

// Fails at once when no Secret Service is there; otherwise gives the part of
// the operation's budget that is left for the job itself.
QCoro::Task<std::chrono::milliseconds> requireService(std::chrono::milliseconds budget)
{
    const QDeadlineTimer deadline(budget);
    QCoro::Task<Presence> check = secretService(deadline);
    const Presence presence = co_await check;
    if (presence == Presence::NoAnswer)
        throw SecureStoreError(QStringLiteral("The secure store is not available: the session bus did not answer."));
    if (presence == Presence::Absent)
        throw SecureStoreError(QStringLiteral(
            "The secure store is not available: no Secret Service (such as GNOME Keyring or KWallet) is running."));
    // With a budget of 60 s and a check that took 2 s, this gives about 58000 ms.
    co_return std::chrono::milliseconds(remainingMs(deadline));
}

// Starts the job and waits for it within the timeout.
QCoro::Task<bool> run(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    // The job deletes itself through the event loop after it finishes, so callers must read its
    // error and text right after run() gives true, with no other co_await in between. A time-out
    // does not cancel the job: a write or delete may still take effect later, and the pointer must
    // no longer be used.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    co_return finished.has_value();
}

SecureStoreError jobError(const QKeychain::Job *job, const char *what)
{
    // The verb phrase in what fills the first gap, as in "Could not read from the secure store:
    // ...". Both texts go into one arg() call, so a % sequence in the error text is not itself
    // replaced.
    return SecureStoreError(QStringLiteral("Could not %1 the secure store: %2").arg(QLatin1String(what), job->errorString()));
}

SecureStoreError timeoutError()
{
    return SecureStoreError(QStringLiteral("The secure store did not answer in time. Is the keyring locked?"));
}

} // namespace

KeychainCredentialBackend::KeychainCredentialBackend(std::chrono::milliseconds timeout) : _timeout(timeout) {}

QCoro::Task<bool> KeychainCredentialBackend::serviceAvailable(std::chrono::milliseconds timeout)
{
    QCoro::Task<Presence> check = secretService(QDeadlineTimer(timeout));
    const Presence presence = co_await check;
    co_return presence == Presence::Present;
}
QCoro::Task<std::optional<QString>> KeychainCredentialBackend::read(QString key)
{
    QCoro::Task<std::chrono::milliseconds> check = requireService(_timeout);
    const std::chrono::milliseconds left = co_await check;
    auto *job = new QKeychain::ReadPasswordJob(QLatin1String(kServiceName));
    job->setKey(key);
    if (!co_await run(job, left))
        throw timeoutError();
    // A missing entry is an ordinary result and must be tested before the general error check,
    // which would throw for it.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw jobError(job, "read from");
    co_return job->textData();
}

QCoro::Task<void> KeychainCredentialBackend::write(QString key, QString value)
{
    QCoro::Task<std::chrono::milliseconds> check = requireService(_timeout);
    const std::chrono::milliseconds left = co_await check;
    auto *job = new QKeychain::WritePasswordJob(QLatin1String(kServiceName));
    job->setKey(key);
    job->setTextData(value);
    if (!co_await run(job, left))
        throw timeoutError();
    if (job->error() != QKeychain::NoError)
        throw jobError(job, "write to");
}

QCoro::Task<void> KeychainCredentialBackend::remove(QString key)
{
    QCoro::Task<std::chrono::milliseconds> check = requireService(_timeout);
    const std::chrono::milliseconds left = co_await check;
    auto *job = new QKeychain::DeletePasswordJob(QLatin1String(kServiceName));
    job->setKey(key);
    if (!co_await run(job, left))
        throw timeoutError();
    // Deleting an entry that does not exist counts as success, so remove() can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw jobError(job, "delete from");
}

// Makes the keychain the vault's platform backend, with the constructor's default time limit.
std::shared_ptr<CredentialBackend> CredentialVault::platformBackend()
{
    return std::make_shared<KeychainCredentialBackend>();
}

} // namespace velora
