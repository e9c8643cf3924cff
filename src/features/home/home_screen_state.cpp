#include "features/home/home_screen_state.h"

#include "core/storage/storage_keys.h"

#include <QLoggingCategory>

namespace velora {

namespace {

QCoro::Task<void> disposeAndDelete(QPointer<PlayerService> player)
{
    if (!player)
        co_return;
    QCoro::Task<void> disposed = player->dispose();
    co_await std::move(disposed);
    if (player)
        player->deleteLater();
}

} // namespace

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent)
{
}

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
    init();
    emit storageChanged();
}

void HomeScreenState::init()
{
    _initialUrl = _storage ? _storage->readString(QString::fromLatin1(keys::kLastTestStream)).value_or(QString()) : QString();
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

void HomeScreenState::setError(std::optional<QString> error)
{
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
        QCoro::Task<void> remembered = _storage->write(QString::fromLatin1(keys::kLastTestStream), Value(trimmed));
        co_await std::move(remembered);
        if (!self)
            co_return;
        if (!_player)
            throw std::runtime_error("The player is not available.");
        QCoro::Task<void> opened = _player->open(address);
        co_await std::move(opened);
    } catch (const std::exception &failure) {
        if (self)
            setError(QStringLiteral("Playback failed: ") + QString::fromUtf8(failure.what()));
    }
}

} // namespace velora
