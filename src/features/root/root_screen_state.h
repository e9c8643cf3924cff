#pragma once

#include "core/storage/credential_vault.h"
#include "features/playlists/connection_cancel.h"
#include "features/playlists/open_playlists.h"
#include "features/playlists/provider_dns.h"
#include "features/playlists/saved_playlists.h"
#include "features/setup/add_xtream_state.h"
#include "models/playlist_session.h"
#include "providers/xtream/xtream_credentials.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace velora {

class AppStorage;
class PlaylistProvider;

// The root screen's state: the open playlists and the screen's flow (restoring,
// the first-playlist form, the hub). It owns every open playlist's provider;
// other screens change the list only through the operations here. What is
// remembered across runs is kept by SavedPlaylists.
class RootScreenState : public OpenPlaylists
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("providers/playlist_provider.h")
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY storageChanged)
    Q_PROPERTY(bool restoring READ restoring NOTIFY stateChanged)
    // The saved playlist the restore has waited a while for; empty otherwise.
    Q_PROPERTY(QString restoreWaitingFor READ restoreWaitingFor NOTIFY stateChanged)
    Q_PROPERTY(bool hasSavedPlaylists READ hasSavedPlaylists NOTIFY stateChanged)
    Q_PROPERTY(QString restoreMessage READ restoreMessage NOTIFY stateChanged)
    Q_PROPERTY(QString activeProfileId READ activeProfileId NOTIFY stateChanged)
    Q_PROPERTY(bool hasActiveSession READ hasActiveSession NOTIFY stateChanged)
    Q_PROPERTY(QString hubKey READ hubKey NOTIFY stateChanged)
    Q_PROPERTY(QStringList playlistNames READ playlistNames NOTIFY stateChanged)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY stateChanged)
    Q_PROPERTY(QString activeProfileName READ activeProfileName NOTIFY stateChanged)
    Q_PROPERTY(QString activeAccountStatus READ activeAccountStatus NOTIFY stateChanged)
    Q_PROPERTY(velora::PlaylistProvider *activeProvider READ activeProvider NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(velora::ProviderDnsChooser *dnsChooser READ dnsChooser CONSTANT)

public:
    explicit RootScreenState(QObject *parent = nullptr);
    ~RootScreenState() override;

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    // The secure store; the platform's unless a test gives another.
    void setVault(CredentialVault vault) { _vault = std::move(vault); }
    const CredentialVault &vault() const { return _vault; }
    // The managed provider servers; the build's endpoint unless a test gives another.
    void setCatalogClient(RemoteProviderCatalogClient client) { _catalogClient = std::move(client); }
    RemoteProviderCatalogClient catalogClient() const override { return _catalogClient; }
    ProviderDnsChooser *dnsChooser() const { return _chooser; }

    bool restoring() const { return _restoring; }
    QString restoreWaitingFor() const { return _restoreWaitingFor; }
    // How long the restore waits for one playlist before it names it and offers to skip it.
    static constexpr int kRestoreWaitMs = 3000;
    bool hasSavedPlaylists() const { return _hasSavedPlaylists; }
    QString restoreMessage() const { return _restoreMessage.value_or(QString()); }
    const std::optional<QString> &restoreMessageValue() const { return _restoreMessage; }
    QString activeProfileId() const override { return _activeProfileId.value_or(QString()); }
    bool hasActiveSession() const { return _activeSession() != nullptr; }
    // Changes whenever the active playlist or its server address changes.
    QString hubKey() const;
    QStringList playlistNames() const { return _playlistNames(); }
    int sessionCount() const { return int(_sessions.size()); }
    QString activeProfileName() const { return _activeSession() ? _activeSession()->profile.name : QString(); }
    QString activeAccountStatus() const { return _activeSession() ? _activeSession()->account.status : QString(); }
    // The active playlist's provider, for the pages of that playlist (they hold it weakly).
    PlaylistProvider *activeProvider() const { return _activeSession() ? _activeSession()->provider.get() : nullptr; }
    // The failure of the last action the hub started here (adding or removing a playlist).
    QString error() const { return _error.value_or(QString()); }

    const QList<PlaylistSession> &sessions() const { return _sessions; }
    QList<XtreamProfile> openProfiles() const override;
    const PlaylistSession *_activeSession() const override;
    QList<PlaylistProvider *> openProviders() const override;
    QStringList _playlistNames() const;
    // The remembered playlists, on this screen's stores.
    SavedPlaylists _savedPlaylists() const { return SavedPlaylists(_storage, _vault); }

    // Starts restoring the saved playlists; the view calls it once it exists.
    Q_INVOKABLE void start();
    // Gives up on the playlist the restore waits for: it counts as not reconnected,
    // and the restore goes on with the others.
    Q_INVOKABLE void skipRestoring();
    // The first-playlist form, made afresh each time no playlist is open.
    Q_INVOKABLE velora::AddXtreamState *firstPlaylistForm();
    // Opens the add-playlist page for a further playlist (from the hub side).
    Q_INVOKABLE void addPlaylist();
    Q_INVOKABLE void removeActivePlaylist();
    // The view's answer to confirmationRequested.
    Q_INVOKABLE void answerConfirmation(bool yes) { emit confirmationAnswered(yes); }

    QCoro::Task<void> _connectedInitial(XtreamProfile profile, XtreamCredentials credentials,
                                        std::shared_ptr<PlaylistProvider> provider, XtreamAccount account);
    // True when a playlist was added before the page closed.
    QCoro::Task<bool> _addPlaylist() override;

    QCoro::Task<void> _prepareSavedPlaylists();
    QCoro::Task<void> _rememberPlaylist(XtreamProfile profile, XtreamCredentials credentials);
    QCoro::Task<void> _forgetPlaylist(QString id);
    QCoro::Task<void> _removePlaylistById(QString id) override;
    QList<UnreadablePlaylist> unreadablePlaylists() const override { return _savedPlaylists().unreadable(); }
    QCoro::Task<void> _removeUnreadable(QString id) override;
    QCoro::Task<void> _removeActivePlaylist() override;
    void _switchPlaylist(const QString &id) override;
    void _addSession(const XtreamProfile &profile, std::shared_ptr<PlaylistProvider> provider, const XtreamAccount &account);

    // Moves the saved playlists to the current addresses of their managed
    // servers (asking which server a playlist set up by hand belongs to), each
    // tested with its saved login first; all or nothing, then restored again.
    QCoro::Task<void> _refreshSavedDns();
    // Asks whether a saved playlist may move to another server.
    QCoro::Task<bool> _approveSavedDnsChange(XtreamProfile profile, QUrl newServerUri);
    QCoro::Task<void> _onRemoteProviderUpdated(XtreamProfile profile, std::shared_ptr<XtreamProvider> provider,
                                               XtreamAccount account) override;

signals:
    void storageChanged();
    void stateChanged();
    void errorChanged();
    // The view pushes a page showing this add-playlist screen and calls its
    // pageClosed() when the page goes away.
    void addPageRequested(velora::AddXtreamState *screen);
    // The view asks; "Cancel" or closing the dialog answers false.
    void confirmationRequested(const QString &title, const QString &message);
    void confirmationAnswered(bool yes);

private:
    // Writes (or deletes) the active id as the remembered state requires, without waiting.
    void _storeActiveIdLater(const QString &id);
    void setError(std::optional<QString> error);
    void _setRestoreMessage(std::optional<QString> message);
    // The first-playlist form is up: no playlist is open and this screen still exists.
    bool _formShown() const { return _sessions.isEmpty(); }

    QPointer<AppStorage> _storage;
    CredentialVault _vault;
    bool _restoring = true;
    QString _restoreWaitingFor;
    std::shared_ptr<ConnectionCancel> _restoreCancel; // the playlist being restored
    bool _hasSavedPlaylists = false;
    std::optional<QString> _restoreMessage;
    QList<PlaylistSession> _sessions;
    std::optional<QString> _activeProfileId;
    QPointer<AddXtreamState> _form;
    std::optional<QString> _error;
    RemoteProviderCatalogClient _catalogClient;
    ProviderDnsChooser *_chooser = nullptr;
    bool _asking = false;
};

} // namespace velora
