#pragma once

#include "core/player/player_service.h"
#include "core/storage/app_storage.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace velora {

// The direct stream test: plays any http or https address in the page's own
// player, without the provider layer, and remembers the last address tried:
// in the local store, or for this run only when the address carries a login.
class HomeScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY storageChanged)
    Q_PROPERTY(velora::PlayerService *player READ player NOTIFY playerChanged)
    Q_PROPERTY(QString initialUrl READ initialUrl NOTIFY storageChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString platformName READ platformName CONSTANT)
    Q_PROPERTY(QString vaultName READ vaultName CONSTANT)

public:
    explicit HomeScreenState(QObject *parent = nullptr);
    ~HomeScreenState() override;

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    PlayerService *player() const { return _player; }
    QString initialUrl() const { return _initialUrl; }
    QString error() const { return _error.value_or(QString()); }
    const std::optional<QString> &errorValue() const { return _error; }
    static QString platformName();
    static QString vaultName();
    // True when the address carries a login: user information, a username or
    // password in its query, or the path of a provider stream ("live", "movie",
    // "series" or "timeshift" followed by the username, the password and more).
    // Such an address is remembered for this run only, never in the local store.
    static bool carriesLogin(const QUrl &address);

    // Run by the "Play" button and by Enter in the address field.
    Q_INVOKABLE void openTestStream(const QString &text) { _openTestStream(text); }
    QCoro::Task<void> _openTestStream(QString text);

signals:
    void storageChanged();
    void playerChanged();
    void errorChanged();

private:
    void init();
    void setError(std::optional<QString> error);
    QCoro::Task<void> _rememberTestStream(QString text, QUrl address);

    QPointer<AppStorage> _storage;
    QPointer<PlayerService> _player;
    QString _initialUrl;
    std::optional<QString> _error;
};

} // namespace velora
