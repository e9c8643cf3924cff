#pragma once

#include "core/remote/remote_provider_catalog.h"
#include "core/platform_name.h"
#include "core/storage/app_storage.h"
#include "core/storage/credential_vault.h"
#include "features/playlists/open_playlists.h"
#include "features/playlists/saved_playlists.h"
#include "models/xtream_account.h"
#include "models/xtream_profile.h"
#include "providers/xtream/xtream_credentials.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

class ConnectionCancel;
class PlaylistProvider;
class XtreamProvider;

// The add-playlist screen: its fields, checks and the connect flow. The root
// screen gives it the names in use and what to do once a playlist connects.
class AddXtreamState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the root screen")
    Q_PROPERTY(velora::AppStorage *storage READ storage CONSTANT)
    Q_PROPERTY(velora::OpenPlaylists *playlists READ playlists CONSTANT)
    Q_PROPERTY(QString title MEMBER _title CONSTANT)
    Q_PROPERTY(QString platformName READ platformName CONSTANT)
    Q_PROPERTY(QString submitLabel MEMBER _submitLabel CONSTANT)
    Q_PROPERTY(bool canCancel MEMBER _canCancel CONSTANT)
    Q_PROPERTY(QString restoreMessage READ restoreMessage NOTIFY stateChanged)
    Q_PROPERTY(bool canRetrySaved READ canRetrySaved CONSTANT)
    Q_PROPERTY(bool canRefreshSavedDns READ canRefreshSavedDns CONSTANT)
    Q_PROPERTY(bool catalogConfigured READ catalogConfigured CONSTANT)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY stateChanged)
    Q_PROPERTY(bool offersM3u READ offersM3u CONSTANT)
    Q_PROPERTY(QString name MEMBER _name NOTIFY fieldsChanged)
    Q_PROPERTY(QString playlistAddress MEMBER _playlistAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString guideAddresses MEMBER _guideAddresses NOTIFY fieldsChanged)
    Q_PROPERTY(QString server MEMBER _server NOTIFY fieldsChanged)
    Q_PROPERTY(QString username MEMBER _username NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER _password NOTIFY fieldsChanged)
    Q_PROPERTY(bool remember MEMBER _remember NOTIFY fieldsChanged)
    Q_PROPERTY(bool passwordVisible MEMBER _passwordVisible NOTIFY fieldsChanged)
    Q_PROPERTY(bool serverListMode READ serverListMode WRITE setServerListMode NOTIFY stateChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY stateChanged)
    // The connection under way can still be given up on (not once it is being handed over).
    Q_PROPERTY(bool cancellable READ cancellable NOTIFY stateChanged)
    // Saved playlists that cannot be read: id, name and the line shown.
    Q_PROPERTY(QVariantList unreadableSaved READ unreadableSaved NOTIFY stateChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool catalogLoading READ catalogLoading NOTIFY stateChanged)
    Q_PROPERTY(QString catalogError READ catalogError NOTIFY stateChanged)
    Q_PROPERTY(QVariantList catalogEntries READ catalogEntries NOTIFY stateChanged)
    Q_PROPERTY(QString selectedId READ selectedId WRITE setSelectedId NOTIFY stateChanged)
    Q_PROPERTY(QString connectionModeLabel READ connectionModeLabel NOTIFY connectionModeChanged)
    Q_PROPERTY(QString nameError READ nameError NOTIFY checksChanged)
    Q_PROPERTY(QString serverError READ serverError NOTIFY checksChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY checksChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY checksChanged)
    Q_PROPERTY(QString choiceError READ choiceError NOTIFY checksChanged)
    Q_PROPERTY(QString playlistAddressError READ playlistAddressError NOTIFY checksChanged)
    Q_PROPERTY(QString guideAddressesError READ guideAddressesError NOTIFY checksChanged)

public:
    // The operating system as the texts that name its services say it.
    static QString platformName() { return velora::platformName(); }
    using Connected = std::function<QCoro::Task<void>(XtreamProfile, XtreamCredentials, std::shared_ptr<XtreamProvider>, XtreamAccount)>;
    // An M3U playlist connected: the secure store's pair holds its addresses.
    using ConnectedPlaylist =
        std::function<QCoro::Task<void>(XtreamProfile, XtreamCredentials, std::shared_ptr<PlaylistProvider>, XtreamAccount)>;
    using Action = std::function<QCoro::Task<void>()>;

    struct Options
    {
        QString title;
        QString submitLabel;
        QStringList existingNames;
        QString initialName;
        std::optional<QString> restoreMessage;
        Action onRetrySaved;      // may be empty
        Action onRefreshSavedDns; // may be empty
        Connected onConnected;
        ConnectedPlaylist onConnectedPlaylist; // when empty, the form offers Xtream only
        bool canCancel = false;
        // Saved playlists whose records cannot be read, and removing one with its
        // login (the first-playlist form lists them); both may be empty.
        std::function<QList<UnreadablePlaylist>()> unreadable;
        std::function<QCoro::Task<void>(QString)> onRemoveUnreadable;
        // The playlists already open, which a change of the connection options reaches.
        OpenPlaylists *playlists = nullptr;
    };

    AddXtreamState(AppStorage *storage, CredentialVault vault, Options options,
                   RemoteProviderCatalogClient catalogClient = RemoteProviderCatalogClient(), QObject *parent = nullptr);
    // A connection still under way when the form goes is given up on.
    ~AddXtreamState() override;

    AppStorage *storage() const { return _storage; }
    OpenPlaylists *playlists() const { return _playlists; }
    QString restoreMessage() const { return _restoreMessage.value_or(QString()); }
    // The root screen's message changed while this form shows (an address refresh ended).
    void setRestoreMessage(const std::optional<QString> &message);
    bool canRetrySaved() const { return bool(_onRetrySaved); }
    bool canRefreshSavedDns() const { return bool(_onRefreshSavedDns); }
    bool catalogConfigured() const { return _catalogConfigured; }
    bool serverListMode() const { return _serverListMode && _kind == QLatin1String("xtream"); }
    // "xtream" or "m3u".
    QString kind() const { return _kind; }
    bool offersM3u() const { return bool(_onConnectedPlaylist); }
    void setKind(const QString &kind);
    void setServerListMode(bool on);
    bool connecting() const { return _connecting; }
    bool cancellable() const { return _connecting && _connectCancel != nullptr; }
    QVariantList unreadableSaved() const;
    Q_INVOKABLE void removeUnreadable(const QString &id);
    bool refreshing() const { return _refreshing; }
    QString errorMessage() const { return _errorMessage.value_or(QString()); }
    bool catalogLoading() const { return _catalogLoading; }
    QString catalogError() const { return _catalogError.value_or(QString()); }
    QVariantList catalogEntries() const;
    QString selectedId() const { return _selectedId.value_or(QString()); }
    void setSelectedId(const QString &id);
    QString connectionModeLabel() const;
    QString nameError() const { return _checks.name; }
    QString serverError() const { return _checks.server; }
    QString usernameError() const { return _checks.username; }
    QString passwordError() const { return _checks.password; }
    QString choiceError() const { return _checks.choice; }
    QString playlistAddressError() const { return _checks.playlistAddress; }
    QString guideAddressesError() const { return _checks.guideAddresses; }
    // The guide addresses as typed: separated by commas, blanks or lines.
    QStringList guideAddressList() const;
    // The file picker's choice.
    Q_INVOKABLE void choosePlaylistFile(const QUrl &file);

    // Runs every visible field's check; true when all pass.
    Q_INVOKABLE bool validate();
    Q_INVOKABLE void connect();
    // Gives up on the connection under way: the form is free again at once, and
    // the playlist's reading stops.
    Q_INVOKABLE void cancelConnecting();
    Q_INVOKABLE void loadCatalog();
    Q_INVOKABLE void retrySaved();
    Q_INVOKABLE void refreshSavedDns();
    // Re-reads the connection mode after the connection options dialog closed.
    Q_INVOKABLE void refreshConnectionMode() { emit connectionModeChanged(); }

    QCoro::Task<void> _connect();
    QCoro::Task<void> _connectM3u();
    QCoro::Task<void> _loadCatalog();
    QCoro::Task<void> _refreshSavedDns();

    void setFields(const QString &name, const QString &server, const QString &username, const QString &password, bool remember);

    // The page showing this screen is gone (closed by the flow, "Cancel" or Back).
    Q_INVOKABLE void pageClosed() { emit closed(); }

signals:
    // The pushed page should close (a playlist was added).
    void closeRequested();
    void closed();
    void fieldsChanged();
    void stateChanged();
    void checksChanged();
    void connectionModeChanged();

private:
    struct Checks
    {
        QString name, server, username, password, choice, playlistAddress, guideAddresses;
    };

    // Starts an action whose failure ends up in the error message, after prefix.
    void start(QCoro::Task<void> action, QString prefix);

    QPointer<AppStorage> _storage;
    CredentialVault _vault;
    QString _title;
    QString _submitLabel;
    bool _canCancel;
    QStringList _existingNames;
    std::optional<QString> _restoreMessage;
    Action _onRetrySaved;
    Action _onRefreshSavedDns;
    Connected _onConnected;
    ConnectedPlaylist _onConnectedPlaylist;
    std::function<QList<UnreadablePlaylist>()> _unreadable;
    std::function<QCoro::Task<void>(QString)> _onRemoveUnreadable;
    QPointer<OpenPlaylists> _playlists;
    RemoteProviderCatalogClient _catalogClient;
    bool _catalogConfigured;

    QString _name, _server, _username, _password;
    QString _kind = QStringLiteral("xtream");
    QString _playlistAddress, _guideAddresses;
    bool _remember = true;
    bool _passwordVisible = false;
    bool _serverListMode;
    bool _connecting = false;
    std::shared_ptr<ConnectionCancel> _connectCancel; // the connection under way
    bool _refreshing = false;
    std::optional<QString> _errorMessage;
    bool _catalogLoading = false;
    std::optional<RemoteProviderCatalog> _catalog;
    std::optional<QString> _selectedId;
    std::optional<QString> _catalogError;
    Checks _checks;
};

} // namespace velora
