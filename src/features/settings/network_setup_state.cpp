/*
 * Backs a connection options dialog: edits go into a draft of the settings and three proxy fields,
 * and nothing reaches storage before a save. Opening reloads the draft at once and reads the proxy
 * record from the vault asynchronously. Saving writes the proxy, then the settings, then
 * configures the open playlists. The three free functions hold the steps that do not depend on the
 * dialog, so the settings page runs the same ones. The member coroutines check a QPointer to this
 * object after their waits, because it may be destroyed meanwhile.
 */
#include "network_setup_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/format_error.h"
#include "core/network/network_privacy.h"
#include "core/storage/app_storage.h"
#include "features/playlists/open_playlists.h"
#include "providers/playlist_provider.h"

namespace velora {

namespace {

constexpr QLatin1String kLoadFailed("Could not load connection options: ");
constexpr QLatin1String kSaveFailed("Could not save connection options: ");
constexpr QLatin1String kApplyFailed("Connection options saved, but the open playlists could not switch to them: ");

} // namespace

// The arguments are taken by value because the coroutine keeps its own copies across the wait,
// where a caller's reference could dangle.
QCoro::Task<StoredProxyRead> readStoredProxy(CredentialVault vault, QString failurePrefix)
{
    StoredProxyRead read;
    try {
        QCoro::Task<std::optional<NetworkProxyCredentials>> load = NetworkPrivacyService::loadProxy(vault);
        read.record = co_await std::move(load);
    } catch (const std::exception &e) {
        // The error becomes text here, so a caller tests failure after its wait and needs no catch
        // of its own for it.
        read.failure = userMessage(e, failurePrefix);
    }
    co_return read;
}

QCoro::Task<bool> storeProxyForMode(CredentialVault vault, QString mode, NetworkProxyCredentials record)
{
    const bool valid = record.uri().has_value();
    if (mode == QLatin1String("proxy") && !valid)
        throw FormatError(QStringLiteral("Enter a valid HTTP proxy such as %1.").arg(QLatin1String(NetworkSetupState::kExampleProxy)));
    // Outside proxy mode a half-typed address gives false and not an error, so it cannot block the
    // other choices. The record stored earlier is then left as it was.
    if (record.address.isEmpty() || !valid)
        co_return false;
    QCoro::Task<void> store = NetworkPrivacyService::saveProxy(vault, std::move(record));
    co_await std::move(store);
    co_return true;
}

QCoro::Task<void> applyConnection(QList<QPointer<PlaylistProvider>> providers, VeloraSettings settings, CredentialVault vault)
{
    // With no playlist open the vault is not read, so a locked or broken vault cannot fail such a
    // save.
    if (providers.isEmpty())
        co_return;
    // Loaded once and shared by all the providers. The proxy comes from the vault, so a new one
    // must be stored before this function is called.
    QCoro::Task<NetworkRuntimeConfig> load =
        loadNetworkRuntimeConfig(settings.networkPrivacyMode, settings.secureDnsProvider, settings.preferHttps, vault);
    const NetworkRuntimeConfig config = co_await std::move(load);
    std::exception_ptr first;
    for (const QPointer<PlaylistProvider> &provider : providers) {
        // A provider may be closed while an earlier one in the list is being configured.
        if (!provider)
            continue;
        try {
            QCoro::Task<void> apply = provider->configureNetwork(config);
            co_await std::move(apply);
        } catch (...) {
            // If the second and third of three providers fail, the third has still been tried and
            // the second's error is the one raised.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

NetworkSetupState::NetworkSetupState(QObject *parent) : QObject(parent) {}

void NetworkSetupState::setPlaylists(OpenPlaylists *playlists)
{
    if (_playlists == playlists)
        return;
    _playlists = playlists;
    emit storageChanged();
}

void NetworkSetupState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    emit storageChanged();
}

void NetworkSetupState::setMode(const QString &mode)
{
    if (mode != QLatin1String("direct") && mode != QLatin1String("enhanced") && mode != QLatin1String("proxy"))
        return; // a choice that would leave none selected
    _draft = _draft.copyWith({.networkPrivacyMode = mode});
    emit draftChanged();
}

void NetworkSetupState::setSecureDnsProvider(const QString &provider)
{
    _draft = _draft.copyWith({.secureDnsProvider = provider});
    emit draftChanged();
}

void NetworkSetupState::setPreferHttps(bool on)
{
    _draft = _draft.copyWith({.preferHttps = on});
    emit draftChanged();
}

void NetworkSetupState::setProxyFields(const QString &address, const QString &username, const QString &password)
{
    _proxyAddress = address;
    _proxyUsername = username;
    _proxyPassword = password;
    emit fieldsChanged();
}

void NetworkSetupState::open()
{
    // The handler lowers _loading as well, or an error that escapes _load() would leave the dialog
    // waiting for good.
    startTask(_load(), this, [this](const std::exception &error) {
        _errorText = userMessage(error, kLoadFailed);
        _loading = false;
        emit stateChanged();
    });
}

void NetworkSetupState::save()
{
    startTask(_save(), this, [this](const std::exception &error) {
        _errorText = userMessage(error, kSaveFailed);
        _saving = false;
        emit stateChanged();
    });
}

QCoro::Task<void> NetworkSetupState::_load()
{
    QPointer<NetworkSetupState> self(this);
    // The dialog keeps this object between openings: each one starts again from
    // what is stored, so nothing typed, shown or reported in a cancelled visit
    // comes back or reaches a later save.
    const quint64 opening = ++_opening;
    if (_storage)
        _draft = VeloraSettings::load(*_storage);
    _loading = true;
    _errorText.reset();
    _passwordVisible = false;
    setProxyFields({}, {}, {});
    emit draftChanged();
    emit stateChanged();
    QCoro::Task<StoredProxyRead> load = readStoredProxy(_vault, kLoadFailed);
    // Opened twice in quick succession, _opening goes from 1 to 2: the first read resumes holding
    // 1 and leaves without touching the fields or _loading.
    const StoredProxyRead read = co_await std::move(load);
    // A newer opening has started its own read; only the newest one applies.
    if (!self || opening != _opening)
        co_return;
    if (read.failure)
        _errorText = read.failure;
    if (read.record)
        setProxyFields(read.record->address, read.record->username, read.record->password);
    _loading = false;
    emit stateChanged();
}

QCoro::Task<void> NetworkSetupState::_save()
{
    if (_saving)
        co_return;
    QPointer<NetworkSetupState> self(this);
    _saving = true;
    _errorText.reset();
    emit stateChanged();
    try {
        // The password keeps its spaces, since they may belong to it; the address and user name do
        // not.
        const NetworkProxyCredentials record{_proxyAddress.trimmed(), _proxyUsername.trimmed(), _proxyPassword};
        // The proxy goes first: in proxy mode an invalid address throws here, before the settings
        // are written, so that mode is not stored with a refused address.
        QCoro::Task<bool> store = storeProxyForMode(_vault, _draft.networkPrivacyMode, record);
        co_await std::move(store);
        if (!self)
            co_return;
        // Copied while this object is known to exist, so the playlists are still configured if it
        // is destroyed during the write.
        const VeloraSettings draft = _draft;
        const CredentialVault vault = _vault;
        const QPointer<OpenPlaylists> playlists = _playlists;
        QCoro::Task<void> write = draft.save(*_storage);
        co_await std::move(write);
        // What is stored is what the open playlists use, as a save in the settings does.
        QList<QPointer<PlaylistProvider>> providers;
        // Asked for after the write, so a playlist opened during it is included.
        if (playlists) {
            for (PlaylistProvider *provider : playlists->openProviders())
                providers.append(provider);
        }
        // The inner try keeps a failed apply apart from a failed write; the outer catch would
        // report the stored options as not saved.
        try {
            QCoro::Task<void> apply = applyConnection(std::move(providers), draft, vault);
            co_await std::move(apply);
        } catch (const std::exception &e) {
            // Stored, not in use: the dialog stays open so the user knows, and a
            // second Save applies again.
            if (self)
                _errorText = userMessage(e, kApplyFailed);
        }
        // An apply error has filled _errorText by now and holds the signal back. The check of self
        // below also covers a handler that destroys this object.
        if (self && !_errorText)
            emit saved();
    } catch (const std::exception &e) {
        if (self)
            _errorText = userMessage(e, kSaveFailed);
    }
    if (!self)
        co_return;
    _saving = false;
    emit stateChanged();
}

} // namespace velora
