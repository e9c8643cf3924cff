#pragma once

#include "core/network/network_privacy.h"
#include "core/storage/credential_vault.h"
#include "features/playlists/open_playlists.h"
#include "features/settings/app_settings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace velora {

class AppStorage;
class PlaylistProvider;

// What reading the stored proxy record gave: the record (none when nothing is
// stored), or the message of a secure store that could not be read.
struct StoredProxyRead
{
    std::optional<NetworkProxyCredentials> record;
    std::optional<QString> failure;
};

// Reads the stored proxy record; a failure becomes failurePrefix and the error's text.
QCoro::Task<StoredProxyRead> readStoredProxy(CredentialVault vault, QString failurePrefix);

// The proxy rule of every place that saves the connection choices: in proxy mode
// the record must give a valid address (a FormatError naming an example
// otherwise); in any mode a valid address is stored and an invalid one ignored.
// True when the record was stored.
QCoro::Task<bool> storeProxyForMode(CredentialVault vault, QString mode, NetworkProxyCredentials record);

// The stored connection choices (mode, secure DNS, HTTPS preference, and the proxy
// in the secure store) applied to each provider in turn. Every provider is tried;
// the first failure is raised once all have been.
QCoro::Task<void> applyConnection(QList<QPointer<PlaylistProvider>> providers, VeloraSettings settings, CredentialVault vault);

// The connection options dialog: edits a draft of the settings and the proxy
// record, and stores both only on Save.
class NetworkSetupState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY storageChanged)
    Q_PROPERTY(velora::OpenPlaylists *playlists READ playlists WRITE setPlaylists NOTIFY storageChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY draftChanged)
    Q_PROPERTY(QString secureDnsProvider READ secureDnsProvider WRITE setSecureDnsProvider NOTIFY draftChanged)
    Q_PROPERTY(bool preferHttps READ preferHttps WRITE setPreferHttps NOTIFY draftChanged)
    Q_PROPERTY(QString proxyAddress MEMBER _proxyAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString proxyUsername MEMBER _proxyUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString proxyPassword MEMBER _proxyPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool passwordVisible MEMBER _passwordVisible NOTIFY fieldsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

public:
    static constexpr const char *kExampleProxy = "http://proxy.example:3128";

    explicit NetworkSetupState(QObject *parent = nullptr);

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    void setVault(CredentialVault vault) { _vault = std::move(vault); }
    // The playlists already open; a save applies the stored choices to each of them.
    OpenPlaylists *playlists() const { return _playlists; }
    void setPlaylists(OpenPlaylists *playlists);

    QString mode() const { return _draft.networkPrivacyMode; }
    void setMode(const QString &mode);
    QString secureDnsProvider() const { return _draft.secureDnsProvider; }
    void setSecureDnsProvider(const QString &provider);
    bool preferHttps() const { return _draft.preferHttps; }
    void setPreferHttps(bool on);
    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    QString errorText() const { return _errorText.value_or(QString()); }
    const VeloraSettings &draft() const { return _draft; }

    // Loads the draft and the stored proxy record; the view calls it when it opens.
    Q_INVOKABLE void open();
    Q_INVOKABLE void save();
    void setProxyFields(const QString &address, const QString &username, const QString &password);

    QCoro::Task<void> _load();
    QCoro::Task<void> _save();

signals:
    void storageChanged();
    void draftChanged();
    void fieldsChanged();
    void stateChanged();
    // Save finished: the dialog closes with true.
    void saved();

private:
    QPointer<AppStorage> _storage;
    QPointer<OpenPlaylists> _playlists;
    CredentialVault _vault;
    VeloraSettings _draft;
    bool _loading = true;
    bool _saving = false;
    bool _passwordVisible = false;
    quint64 _opening = 0;
    std::optional<QString> _errorText;
    QString _proxyAddress, _proxyUsername, _proxyPassword;
};

} // namespace velora
