/*
 * Backs a page that plays one typed http or https address and offers the last one again. Setting a
 * store runs init(), which picks the address to show and creates the player. Opening a stream then
 * checks the text, remembers it and hands it to that player, so a store has to be set first. An
 * address that carries a login or points at a saved playlist's server stays in a record in memory;
 * others are written to the store as well. Failures end up in the error text.
 */
#include "features/home/direct_stream_test_state.h"
#include "core/platform_name.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/storage/storage_keys.h"
#include "features/feature_logging.h"
#include "features/playlists/saved_playlists.h"

#include <QLoggingCategory>
#include <QUrlQuery>

namespace velora {

namespace {

constexpr QLatin1String kPlaybackFailed("Playback failed: ");

// The last address tried in this run. The pointer ties it to the store it stands
// in for, so a store opened afterwards never sees it.
struct SessionTestStream
{
    QPointer<AppStorage> storage;
    QString text;
};

// One record for the whole process, so a page that is closed and opened again finds the address
// tried before.
SessionTestStream &sessionTestStream()
{
    static SessionTestStream stream;
    return stream;
}

} // namespace

DirectStreamTestState::DirectStreamTestState(QObject *parent)
    : QObject(parent)
{
}

DirectStreamTestState::~DirectStreamTestState()
{
    // The player is not a child: it is released once its options have settled.
    if (_player)
        startTask(disposeAndDelete(_player), logFailure("Closing the test player"));
}

QString DirectStreamTestState::platformName()
{
    // The qualifier is needed: without it the name would find this member first and the call would
    // recurse without end.
    return velora::platformName();
}

QString DirectStreamTestState::vaultName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows secure storage");
#else
    return QStringLiteral("Secret Service secure storage");
#endif
}

void DirectStreamTestState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    // Runs before the signal, so that listeners find the address and player that belong to the new
    // store.
    init();
    emit storageChanged();
}

bool DirectStreamTestState::carriesLogin(const QUrl &address)
{
    if (!address.userName().isEmpty() || !address.password().isEmpty())
        return true;
    const QList<std::pair<QString, QString>> query = QUrlQuery(address).queryItems(QUrl::FullyDecoded);
    for (const auto &item : query) {
        if (item.first.compare(QLatin1String("username"), Qt::CaseInsensitive) == 0
            || item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return true;
    }
    // Split before decoding, so an encoded slash inside a password stays inside it.
    static const QStringList kinds = {QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series"),
                                      QStringLiteral("timeshift")};
    const QStringList segments = address.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // A kind counts only with at least three segments after it. "/live/u/p/1.ts" splits into "",
    // "live", "u", "p", "1.ts": at i = 1, 1 + 3 < 5 holds and it matches. "/live/u/p" has four
    // segments, so i stops at 0 and "live" is not looked at.
    for (qsizetype i = 0; i + 3 < segments.size(); ++i) {
        if (kinds.contains(QUrl::fromPercentEncoding(segments[i].toUtf8()), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool DirectStreamTestState::onSavedPlaylistServer(const QUrl &address, const QList<XtreamProfile> &profiles)
{
    // Only host names are compared, ignoring case: another port, scheme or path on a saved
    // playlist's server still matches. An address without a host matches nothing.
    const QString host = address.host();
    if (host.isEmpty())
        return false;
    for (const XtreamProfile &profile : profiles) {
        if (profile.serverUri.host().compare(host, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool DirectStreamTestState::_keptForSessionOnly(const QUrl &address) const
{
    if (carriesLogin(address))
        return true;
    // The saved playlists are read only when the address itself shows no login. Without a store
    // the answer is false.
    return _storage && onSavedPlaylistServer(address, SavedPlaylists(_storage, CredentialVault()).read());
}

void DirectStreamTestState::init()
{
    _initialUrl.clear();
    if (_storage) {
        const QString key = QString::fromLatin1(keys::kLastTestStream);
        const std::optional<QString> stored = _storage->readString(key);
        // If this run already holds an address for the same store, that one is kept and the stored
        // one does not replace it.
        SessionTestStream &session = sessionTestStream();
        if (stored && _keptForSessionOnly(QUrl(*stored))) {
            // Kept in the clear by an earlier build: it moves to this run's memory.
            if (session.storage != _storage)
                session = {_storage, *stored};
            // A failure leaves it stored; the next opening tries again.
            startTask(_storage->remove(key), logFailure("Removing the stored test address"));
        }
        // This run's address wins over the stored one, but only for the store it was tried with.
        // `stored` was read before the removal began, so it is still usable here.
        _initialUrl = session.storage == _storage ? session.text : stored.value_or(QString());
    }
    // One player serves the object's whole life: a later change of store keeps it. If creation
    // failed, setting another store tries again.
    if (_player || !_storage)
        return;
    try {
        _player = PlayerService::create(_storage);
    } catch (const std::exception &failure) {
        setError(userMessage(failure, kPlaybackFailed));
        return;
    }
    emit playerChanged();
}

QCoro::Task<void> DirectStreamTestState::_rememberTestStream(QString text, QUrl address)
{
    // Set before the check, so that this run offers the address whether or not it may be written
    // to the store.
    sessionTestStream() = {_storage, text};
    if (_keptForSessionOnly(address))
        co_return;
    QCoro::Task<void> written = _storage->write(QString::fromLatin1(keys::kLastTestStream), Value(text));
    co_await std::move(written);
}

void DirectStreamTestState::setError(std::optional<QString> error)
{
    if (_error == error)
        return;
    _error = std::move(error);
    emit errorChanged();
}

void DirectStreamTestState::openTestStream(const QString &text)
{
    startTask(_openTestStream(text), this, [this](const std::exception &error) { setError(userMessage(error, kPlaybackFailed)); });
}

QCoro::Task<void> DirectStreamTestState::_openTestStream(QString text)
{
    // Watches for this object being deleted during an await; members may be touched after one only
    // while it is non-null.
    QPointer<DirectStreamTestState> self(this);
    const QString trimmed = text.trimmed();
    const QUrl address(trimmed, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    // A relative or bare text such as "host/a.ts" has no scheme and is turned away here, before
    // anything is remembered.
    if (trimmed.isEmpty() || !address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        setError(QStringLiteral("Enter a valid http/https stream URL."));
        co_return;
    }
    setError(std::nullopt);
    try {
        if (!_storage)
            throw std::runtime_error("No local store.");
        // Remembered before playing, so that an address that then fails is kept too.
        QCoro::Task<void> remembered = _rememberTestStream(trimmed, address);
        co_await std::move(remembered);
        if (!self)
            co_return;
        if (!_player)
            throw std::runtime_error("The player is not available.");
        QCoro::Task<void> opened = _player->open(address);
        co_await std::move(opened);
    } catch (const std::exception &failure) {
        if (self)
            setError(userMessage(failure, kPlaybackFailed));
    }
}

} // namespace velora
