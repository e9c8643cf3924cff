#pragma once

#include "core/network/network_diagnostics.h"
#include "core/network/network_privacy.h"
#include "core/storage/app_storage.h"
#include "core/storage/credential_vault.h"
#include "features/playlists/open_playlists.h"
#include "features/playlists/provider_dns.h"
#include "features/settings/app_settings.h"
#include "models/xtream_account.h"
#include "models/xtream_profile.h"
#include "providers/playlist_provider.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace velora {

class PlaylistProvider;

// The settings screen of the active playlist. Every control edits a draft of
// the settings; "Save changes" stores it and applies the stream format and the
// connection to the open provider. The clearing and reset actions, the proxy
// removal and the diagnostics act at once. The view names the playlists; tests
// give the profile, account and provider directly.
class SettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY sessionChanged)
    Q_PROPERTY(velora::OpenPlaylists *playlists READ playlists WRITE setPlaylists NOTIFY sessionChanged)
    Q_PROPERTY(velora::PlaylistProvider *provider READ provider NOTIFY sessionChanged)
    Q_PROPERTY(QString profileName READ profileName NOTIFY sessionChanged)
    Q_PROPERTY(bool rememberedLogin READ rememberedLogin NOTIFY sessionChanged)
    Q_PROPERTY(QString loginNote READ loginNote NOTIFY sessionChanged)
    Q_PROPERTY(QString platformName READ platformName CONSTANT)
    Q_PROPERTY(QVariantMap draft READ draftVariant NOTIFY draftChanged)
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QVariantList timeZoneOptions READ timeZoneOptions CONSTANT)
    Q_PROPERTY(QString selectedTimeZoneId READ selectedTimeZoneId NOTIFY draftChanged)
    Q_PROPERTY(int selectedTimeZoneIndex READ selectedTimeZoneIndex NOTIFY draftChanged)
    Q_PROPERTY(QString timeZonePreview READ timeZonePreview NOTIFY previewChanged)
    Q_PROPERTY(QString shiftLabel READ shiftLabel NOTIFY draftChanged)
    Q_PROPERTY(QString proxyAddress READ proxyAddress WRITE setProxyAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString proxyUsername READ proxyUsername WRITE setProxyUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString proxyPassword READ proxyPassword WRITE setProxyPassword NOTIFY fieldsChanged)
    Q_PROPERTY(bool proxyPasswordVisible MEMBER _proxyPasswordVisible NOTIFY fieldsChanged)
    Q_PROPERTY(bool proxyLoading READ proxyLoading NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(bool diagnosticsRunning READ diagnosticsRunning NOTIFY stateChanged)
    Q_PROPERTY(QString networkError READ networkError NOTIFY stateChanged)
    Q_PROPERTY(QString saveError READ saveError NOTIFY stateChanged)
    Q_PROPERTY(bool hasDiagnostics READ hasDiagnostics NOTIFY diagnosticsChanged)
    Q_PROPERTY(QVariantList diagnosticsRows READ diagnosticsRows NOTIFY diagnosticsChanged)
    Q_PROPERTY(QString diagnosticsSummary READ diagnosticsSummary NOTIFY diagnosticsChanged)
    Q_PROPERTY(QVariantList aboutRows READ aboutRows NOTIFY aboutChanged)
    Q_PROPERTY(bool storedChanges READ storedChanges NOTIFY storedChangesChanged)
    Q_PROPERTY(bool canRefreshProviderDns READ canRefreshProviderDns NOTIFY sessionChanged)
    Q_PROPERTY(bool refreshingProviderDns READ refreshingProviderDns NOTIFY stateChanged)
    Q_PROPERTY(QString providerDnsStatus READ providerDnsStatus NOTIFY stateChanged)
    Q_PROPERTY(velora::ProviderDnsChooser *dnsChooser READ dnsChooser CONSTANT)

public:
    static constexpr const char *kVersion = "0.8.10+21";
    static constexpr const char *kSaved = "Settings saved.";
    static constexpr const char *kHistoryCleared = "Viewing history and resume positions cleared.";
    static constexpr const char *kFavouritesCleared = "Favourites cleared.";
    static constexpr const char *kSettingsReset = "Settings reset to defaults.";
    static constexpr const char *kSaveFailed = "Could not save network settings: ";
    static constexpr const char *kSettingsWriteFailed = "Could not save settings: ";
    static constexpr const char *kNothingSaved = "Nothing was saved.";
    static constexpr const char *kOnlyProxySaved = "The proxy was saved; your other changes were not.";
    static constexpr const char *kApplyFailed = "Settings saved, but the open playlists could not switch to the new connection: ";
    static constexpr const char *kApplyLater = "They keep their previous connection; press Save changes to try again.";
    static constexpr const char *kProxyCleared = "Saved proxy cleared.";
    static constexpr const char *kProxyClearedDirect = "Saved proxy cleared. Connection mode saved as Direct and applied to the open playlists.";
    static constexpr const char *kProxyClearApplyFailed =
        "Saved proxy cleared and Direct saved, but the open playlists could not switch to it: ";
    static constexpr const char *kDiagnosticsFailed = "Network diagnostics failed: ";
    static constexpr const char *kProxyLoadFailed = "Could not read the saved proxy: ";
    static constexpr const char *kNoProxyForDiagnostics = "Enter a valid HTTP proxy before running proxy diagnostics.";
    static constexpr const char *kServerUpToDate = "Server details are already up to date.";
    static constexpr const char *kServerNotListed = "This server is no longer in the provider list.";
    static constexpr const char *kServerUpdateFailed = "Could not update the server. Your current connection was kept.";
    static constexpr const char *kServerUpdated = "Server details updated.";
    static constexpr const char *kServerLinked = " linked for future DNS updates.";

    // The root screen's operation for a playlist moved or linked to a managed server.
    using ProviderUpdated = std::function<QCoro::Task<void>(XtreamProfile, std::shared_ptr<XtreamProvider>, XtreamAccount)>;

    explicit SettingsScreenState(QObject *parent = nullptr);
    ~SettingsScreenState() override;

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    OpenPlaylists *playlists() const { return _playlists; }
    // Takes the active playlist's profile, account and provider.
    void setPlaylists(OpenPlaylists *playlists);
    // The screen's parameters when no playlists object is given (tests).
    void setSession(const XtreamProfile &profile, const XtreamAccount &account, PlaylistProvider *provider);
    void setVault(CredentialVault vault) { _vault = std::move(vault); }
    // Without a playlists object (tests): where the managed servers are listed,
    // and what takes a moved or linked playlist.
    void setCatalogClient(RemoteProviderCatalogClient client) { _catalogClient = std::move(client); emit sessionChanged(); }
    void setOnProviderUpdated(ProviderUpdated update) { _onProviderUpdated = std::move(update); }
    // The current local time; tests set their own.
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

    PlaylistProvider *provider() const { return _provider; }
    QString profileName() const { return _profile.name; }
    bool rememberedLogin() const { return _profile.rememberCredentials; }
    // The line about the saved login: where a remembered one is kept on this
    // platform and what removes it.
    QString loginNote() const;
    static QString rememberedLoginNote();
    static QString platformName();
    const VeloraSettings &draft() const { return _draft; }
    QVariantMap draftVariant() const;
    int section() const { return _section; }
    void setSection(int section);
    static QVariantList timeZoneOptions();
    QString selectedTimeZoneId() const;
    // Its position in timeZoneOptions.
    int selectedTimeZoneIndex() const;
    QString timeZonePreview() const;
    QString shiftLabel() const;
    QString proxyAddress() const { return _proxyAddress; }
    QString proxyUsername() const { return _proxyUsername; }
    QString proxyPassword() const { return _proxyPassword; }
    void setProxyAddress(const QString &text);
    void setProxyUsername(const QString &text);
    void setProxyPassword(const QString &text);
    bool proxyLoading() const { return _proxyLoading; }
    bool saving() const { return _saving; }
    bool diagnosticsRunning() const { return _diagnosticsRunning; }
    QString networkError() const { return _networkError.value_or(QString()); }
    // The last failed save, shown above every section: what was and was not stored.
    QString saveError() const { return _saveError.value_or(QString()); }
    const std::optional<NetworkDiagnosticsReport> &diagnostics() const { return _diagnostics; }
    bool hasDiagnostics() const { return _diagnostics.has_value(); }
    // Each row: label, value and tone ("good", "bad" or "neutral").
    QVariantList diagnosticsRows() const;
    static QVariantList rowsFor(const NetworkDiagnosticsReport &report);
    QString diagnosticsSummary() const { return _diagnostics ? _diagnostics->summary : QString(); }
    // Each row: label and value.
    QVariantList aboutRows() const;
    // True once this screen stored anything (a save, a reset, a clearing): the
    // screen that opened it reads settings and viewing data again.
    bool storedChanges() const { return _storedChanges; }
    // Provider DNS lists servers of Xtream panels only.
    bool canRefreshProviderDns() const { return _catalogClient.hasEndpoint() && (!_provider || _provider->kind() == PlaylistProvider::Kind::Xtream); }
    bool refreshingProviderDns() const { return _refreshingDns; }
    QString providerDnsStatus() const { return _dnsStatus.value_or(QString()); }
    ProviderDnsChooser *dnsChooser() const { return _chooser; }

    // A slider position as stored: the nearest 15-minute step, halves away from zero.
    static int roundedShift(double minutes);

    // Reads the draft and the stored proxy record; the view calls it once.
    Q_INVOKABLE void start();
    // Changes one field of the draft by its name; a value the field cannot
    // hold (a selector value that is not one of its parts) is ignored.
    Q_INVOKABLE void change(const QString &field, const QVariant &value);
    Q_INVOKABLE void setShiftFromSlider(double minutes) { change(QStringLiteral("epgShiftMinutes"), roundedShift(minutes)); }
    Q_INVOKABLE void resetShift() { change(QStringLiteral("epgShiftMinutes"), 0); }
    // The preview line names the current time; the view calls this as the minutes pass.
    Q_INVOKABLE void tick() { emit previewChanged(); }
    // The view's actions; each starts the operation below without waiting.
    Q_INVOKABLE void save();
    Q_INVOKABLE void runNetworkDiagnostics();
    Q_INVOKABLE void clearSavedProxy();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void clearFavourites();
    Q_INVOKABLE void resetSettings();
    Q_INVOKABLE void refreshProviderDns();
    // The view's answer to confirmationRequested.
    Q_INVOKABLE void answerConfirmation(bool yes) { emit confirmationAnswered(yes); }

    NetworkProxyCredentials _proxyDraft() const;
    QCoro::Task<void> _loadNetworkSecrets();
    QCoro::Task<void> _save();
    QCoro::Task<void> _runNetworkDiagnostics();
    QCoro::Task<void> _clearSavedProxy();
    QCoro::Task<bool> _confirm(QString title, QString message);
    QCoro::Task<void> _clearHistory();
    QCoro::Task<void> _clearFavourites();
    QCoro::Task<void> _resetSettings();
    // Moves the open playlist to its managed server's current address, or links
    // a playlist set up by hand to the server the user picks.
    QCoro::Task<void> _refreshProviderDns();

signals:
    void sessionChanged();
    void draftChanged();
    void previewChanged();
    void sectionChanged();
    void fieldsChanged();
    void stateChanged();
    void diagnosticsChanged();
    void aboutChanged();
    void storedChangesChanged();
    void noticeRequested(const QString &message);
    // The draft was stored (a save) or the defaults are in force (a reset).
    void settingsStored();
    // The view asks; "Cancel" or closing the dialog answers false.
    void confirmationRequested(const QString &title, const QString &message);
    void confirmationAnswered(bool yes);
    // The playlist moved or was linked: the view closes every page above the
    // first and shows the notice there.
    void returnToFirstPageRequested(const QString &notice);

private:
    void _setDraft(const VeloraSettings &draft);
    void _clearDiagnostics();
    void _setFields(const QString &address, const QString &username, const QString &password);
    void _markStored();
    // The providers a stored connection change reaches: every open playlist's, or
    // the screen's own when no playlists object is given.
    QList<QPointer<PlaylistProvider>> _connectionTargets() const;
    // The viewing-data writes of one action for a playlist's name, started when called.
    using ViewingWrites = std::function<std::vector<QCoro::Task<void>>(const QString &, AppStorage *)>;
    // Asks, and on yes overwrites and shows notice when all writes have finished.
    QCoro::Task<void> _overwriteAfterYes(QString title, QString message, ViewingWrites writes, QString notice);

    QPointer<AppStorage> _storage;
    QPointer<OpenPlaylists> _playlists;
    QPointer<PlaylistProvider> _provider;
    XtreamProfile _profile;
    XtreamAccount _account;
    CredentialVault _vault;
    std::function<QDateTime()> _clock;
    VeloraSettings _draft;
    int _section = 0;
    QString _proxyAddress, _proxyUsername, _proxyPassword;
    bool _proxyPasswordVisible = false;
    bool _proxyLoading = true;
    bool _saving = false;
    bool _diagnosticsRunning = false;
    bool _storedChanges = false;
    bool _asking = false;
    bool _refreshingDns = false;
    std::optional<QString> _dnsStatus;
    RemoteProviderCatalogClient _catalogClient{std::nullopt, {}};
    ProviderUpdated _onProviderUpdated;
    ProviderDnsChooser *_chooser = nullptr;
    std::optional<QString> _networkError;
    std::optional<QString> _saveError;
    std::optional<NetworkDiagnosticsReport> _diagnostics;
};

} // namespace velora
