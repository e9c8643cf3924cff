/*
 * Runs the direct stream test page: it offers the last address tried, checks a new one and plays
 * it. setStorage() leads to init(), which settles the address to show and creates the player;
 * _openTestStream() needs both the store and the player and reports an error when either is
 * missing. The last address lives in a record shared by the whole process and, when it carries no
 * login, in the store too. Work that awaits guards itself with QPointer, since the page can close
 * meanwhile.
 */
#include "features/home/home_screen_state.h"

#include "core/storage/storage_keys.h"

#include <QLoggingCategory>
#include <QUrlQuery>

namespace velora {

namespace {

// Takes its own guarded pointer and uses nothing of the page, so it can finish after the page is
// gone.
QCoro::Task<void> disposeAndDelete(QPointer<PlayerService> player)
{
    if (!player)
        co_return;
    QCoro::Task<void> disposed = player->dispose();
    co_await std::move(disposed);
    // The player may have been deleted while its disposal was awaited. deleteLater() leaves the
    // deletion to the event loop instead of doing it inside this coroutine.
    if (player)
        player->deleteLater();
}

// The last address tried in this run. The pointer ties it to the store it stands
// in for, so a store opened afterwards never sees it.
struct SessionTestStream
{
    QPointer<AppStorage> storage;
    QString text;
};

// The static outlives every page, which is how a reopened page gets back an address that was not
// written to the store.
SessionTestStream &sessionTestStream()
{
    static SessionTestStream stream;
    return stream;
}

} // namespace

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent)
{
}

// A QCoro task starts at once and runs on when its returned object is dropped, so the disposal
// does not need this object to stay alive.
HomeScreenState::~HomeScreenState()
{
    // The player is not a child: it is released once its options have settled.
    if (_player)
        disposeAndDelete(_player);
}

QString HomeScreenState::platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#else
    return QStringLiteral("Linux");
#endif
}

QString HomeScreenState::vaultName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows secure storage");
#else
    return QStringLiteral("Secret Service secure storage");
#endif
}

void HomeScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    // Has to come before the signal: initialUrl is announced by storageChanged too, and QML would
    // otherwise read the old address.
    init();
    emit storageChanged();
}

bool HomeScreenState::carriesLogin(const QUrl &address)
{
    if (!address.userName().isEmpty() || !address.password().isEmpty())
        return true;
    // Decoded in full, so a parameter name written with percent escapes is recognised as well.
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
    // The bound asks for three segments after the kind, as in "/live/u/p/1.ts" (five segments,
    // match at i = 1). A shorter path such as "/live/news" has three segments, so the loop does
    // not run at all.
    for (qsizetype i = 0; i + 3 < segments.size(); ++i) {
        if (kinds.contains(QUrl::fromPercentEncoding(segments[i].toUtf8()), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void HomeScreenState::init()
{
    _initialUrl.clear();
    if (_storage) {
        const QString key = QString::fromLatin1(keys::kLastTestStream);
        const std::optional<QString> stored = _storage->readString(key);
        SessionTestStream &session = sessionTestStream();
        if (stored && carriesLogin(QUrl(*stored))) {
            // Kept in the clear by an earlier build: it moves to this run's memory.
            if (session.storage != _storage)
                session = {_storage, *stored};
            // The store and key are parameters, not captures: parameters are copied into the
            // coroutine's frame, while the lambda object is gone at the end of this statement.
            // Catching everything here matters because nobody awaits the task.
            [](AppStorage *storage, QString key) -> QCoro::Task<void> {
                try {
                    QCoro::Task<void> removed = storage->remove(key);
                    co_await std::move(removed);
                } catch (...) {
                    // Still stored; the next opening tries again.
                }
            }(_storage, key);
        }
        // An address tried in this run comes first, if it was tried with this store; otherwise the
        // stored one is shown, or nothing.
        _initialUrl = session.storage == _storage ? session.text : stored.value_or(QString());
    }
    if (_player || !_storage)
        return;
    try {
        _player = PlayerService::create(_storage);
    } catch (const std::exception &failure) {
        setError(QStringLiteral("Playback failed: ") + QString::fromUtf8(failure.what()));
        return;
    }
    emit playerChanged();
}

QCoro::Task<void> HomeScreenState::_rememberTestStream(QString text, QUrl address)
{
    // Recorded for this run even when the address is also stored, because init() prefers this
    // record and would otherwise show an older one.
    sessionTestStream() = {_storage, text};
    if (carriesLogin(address))
        co_return;
    QCoro::Task<void> written = _storage->write(QString::fromLatin1(keys::kLastTestStream), Value(text));
    co_await std::move(written);
}

void HomeScreenState::setError(std::optional<QString> error)
{
    // No signal for an unchanged error, including clearing one that is already clear.
    if (_error == error)
        return;
    _error = std::move(error);
    emit errorChanged();
}

QCoro::Task<void> HomeScreenState::_openTestStream(QString text)
{
    QPointer<HomeScreenState> self(this);
    const QString trimmed = text.trimmed();
    const QUrl address(trimmed, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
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
        // The page may have closed during the write; `_player` must not be read then.
        if (!self)
            co_return;
        if (!_player)
            throw std::runtime_error("The player is not available.");
        QCoro::Task<void> opened = _player->open(address);
        co_await std::move(opened);
    } catch (const std::exception &failure) {
        // The same check for a failure: an exception can arrive from an await that the page did
        // not survive.
        if (self)
            setError(QStringLiteral("Playback failed: ") + QString::fromUtf8(failure.what()));
    }
}

} // namespace velora
