/*
 * Drives the add-playlist form, from typed or picked fields to a connected playlist that is handed
 * to the form's owner. connect() goes through start() into a coroutine that runs validate(), opens
 * the provider, builds a profile and awaits the owner's callback. The form can be deleted while a
 * coroutine is suspended, so each one holds a QPointer and tests it before touching members after
 * a co_await. Progress flags, messages and the cancel token are shared state, and stateChanged
 * makes QML read them again.
 */
#include "add_xtream_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/format_error.h"
#include "core/network/network_privacy.h"
#include "core/storage/app_storage.h"
#include "features/playlists/connection_cancel.h"
#include "features/playlists/m3u_connection.h"
#include "features/playlists/playlist_connection.h"
#include "features/playlists/playlist_name_policy.h"
#include "features/settings/app_settings.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <chrono>

namespace velora {

namespace {

constexpr QLatin1String kConnectionFailed("Connection failed: ");
constexpr QLatin1String kCatalogFailed("Could not load the server list. Check your connection and retry.");

} // namespace

// Members initialise in the order the header declares them, so _catalogConfigured asks the client
// already moved into _catalogClient, and _serverListMode then starts from that answer. Moving
// _catalogClient below _catalogConfigured in the header would make this read an unconstructed
// member.
AddXtreamState::AddXtreamState(AppStorage *storage, CredentialVault vault, Options options, RemoteProviderCatalogClient catalogClient,
                               QObject *parent)
    : QObject(parent),
      _storage(storage),
      _vault(std::move(vault)),
      _title(options.title),
      _submitLabel(options.submitLabel),
      _canCancel(options.canCancel),
      _existingNames(options.existingNames),
      _restoreMessage(options.restoreMessage),
      _onRetrySaved(std::move(options.onRetrySaved)),
      _onRefreshSavedDns(std::move(options.onRefreshSavedDns)),
      _onConnected(std::move(options.onConnected)),
      _onConnectedPlaylist(std::move(options.onConnectedPlaylist)),
      _unreadable(std::move(options.unreadable)),
      _onRemoveUnreadable(std::move(options.onRemoveUnreadable)),
      _playlists(options.playlists),
      _catalogClient(std::move(catalogClient)),
      _catalogConfigured(_catalogClient.hasEndpoint()),
      _name(options.initialName),
      _serverListMode(_catalogConfigured)
{
    // The task runs at once up to its first suspension, so its first stateChanged fires inside the
    // constructor, before anyone can be connected to it.
    if (_catalogConfigured)
        loadCatalog();
}

// The action is already running when it arrives here; this only attaches the handler for an
// exception that leaves it. The connect coroutines turn std::exception into a message themselves,
// so the handler mainly serves retrySaved() and refreshSavedDns().
void AddXtreamState::start(QCoro::Task<void> action, QString prefix)
{
    startTask(std::move(action), this, [this, prefix](const std::exception &error) {
        _errorMessage = userMessage(error, prefix);
        _connecting = false;
        _refreshing = false;
        emit stateChanged();
    });
}

void AddXtreamState::connect()
{
    start(_connect(), kConnectionFailed);
}

AddXtreamState::~AddXtreamState()
{
    // The coroutine keeps its own reference to the token, so the token outlives this object. If
    // cancel() resumes the coroutine right here, its QPointer is not null yet, and the cancelled()
    // test is what makes it leave.
    if (_connectCancel)
        _connectCancel->cancel();
}

void AddXtreamState::cancelConnecting()
{
    // Once the connection is being handed over (saved, opened) it is no longer given up on.
    if (!_connecting || !_connectCancel)
        return;
    // The member is emptied before cancel() runs, so code triggered by the cancel already finds
    // nothing left to cancel.
    std::exchange(_connectCancel, nullptr)->cancel();
    // The cancelled coroutine returns without clearing the flag, so it has to be cleared here or
    // the form would stay busy.
    _connecting = false;
    _errorMessage.reset();
    emit stateChanged();
}

// Asks the callback afresh on each read and keeps no copy, so emitting stateChanged after a
// removal is enough to update the list. Without a callback the list is empty.
QVariantList AddXtreamState::unreadableSaved() const
{
    QVariantList list;
    if (!_unreadable)
        return list;
    for (const UnreadablePlaylist &p : _unreadable())
        list.append(QVariantMap{{QStringLiteral("id"), p.id},
                                {QStringLiteral("name"), p.name},
                                {QStringLiteral("line"), unreadableLine(p.name)}});
    return list;
}

void AddXtreamState::removeUnreadable(const QString &id)
{
    if (!_onRemoveUnreadable)
        return;
    QPointer<AddXtreamState> self(this);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would die with the temporary lambda while the removal is still
    // suspended.
    startTask(
        [](std::function<QCoro::Task<void>(QString)> remove, QString which, QPointer<AddXtreamState> form) -> QCoro::Task<void> {
            co_await remove(std::move(which));
            if (form)
                emit form->stateChanged();
        }(_onRemoveUnreadable, id, self),
        this, [this](const std::exception &error) {
            _errorMessage = userMessage(error, QStringLiteral("Could not remove the saved playlist: "));
            emit stateChanged();
        });
}

void AddXtreamState::loadCatalog()
{
    startTask(_loadCatalog(), this, [this](const std::exception &) {
        _catalogError = kCatalogFailed;
        _catalogLoading = false;
        emit stateChanged();
    });
}

void AddXtreamState::retrySaved()
{
    if (_onRetrySaved)
        start(_onRetrySaved(), kConnectionFailed);
}

void AddXtreamState::setRestoreMessage(const std::optional<QString> &message)
{
    if (_restoreMessage == message)
        return;
    _restoreMessage = message;
    emit stateChanged();
}

void AddXtreamState::refreshSavedDns()
{
    start(_refreshSavedDns(), QStringLiteral("Could not update provider DNS: "));
}

// Assigns all five fields before the single signal, so a listener never sees a half-filled form.
// Earlier check results and messages stay as they are.
void AddXtreamState::setFields(const QString &name, const QString &server, const QString &username, const QString &password, bool remember)
{
    _name = name;
    _server = server;
    _username = username;
    _password = password;
    _remember = remember;
    emit fieldsChanged();
}

void AddXtreamState::setServerListMode(bool on)
{
    // Without a catalogue there is nothing to choose from, so the request falls back to manual
    // entry.
    if (!_catalogConfigured)
        on = false;
    _serverListMode = on;
    _errorMessage.reset();
    // The two modes check different fields; a message left from one would refer to a field the
    // other does not use.
    _checks = {};
    emit checksChanged();
    emit stateChanged();
}

void AddXtreamState::setKind(const QString &kind)
{
    // Anything but an accepted "m3u" becomes "xtream". With no _onConnectedPlaylist, "m3u" also
    // gives "xtream", which keeps _connect() from reaching an empty callback.
    const QString chosen = kind == QLatin1String("m3u") && _onConnectedPlaylist ? QStringLiteral("m3u") : QStringLiteral("xtream");
    if (chosen == _kind)
        return;
    _kind = chosen;
    _errorMessage.reset();
    _checks = {};
    emit checksChanged();
    emit stateChanged();
}

void AddXtreamState::choosePlaylistFile(const QUrl &file)
{
    if (!file.isLocalFile())
        return;
    // The path goes into the same field as a typed address, so validation and connecting treat
    // both alike.
    _playlistAddress = file.toLocalFile();
    emit fieldsChanged();
}

QStringList AddXtreamState::guideAddressList() const
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // For example "a, b" followed by a line break and "c" gives a, b and c. Blank text gives an
    // empty list, which validate() accepts, so guide addresses are optional.
    return _guideAddresses.split(separators, Qt::SkipEmptyParts);
}

QVariantList AddXtreamState::catalogEntries() const
{
    QVariantList list;
    if (_catalog) {
        for (const RemoteProviderEntry &entry : _catalog->entries())
            list.append(QVariantMap{{QStringLiteral("id"), entry.id}, {QStringLiteral("label"), entry.label}});
    }
    return list;
}

void AddXtreamState::setSelectedId(const QString &id)
{
    // An empty id is stored as no selection, because validate() tests only whether the optional
    // holds a value.
    _selectedId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    emit stateChanged();
}

QString AddXtreamState::connectionModeLabel() const
{
    // Read from storage on every call, so refreshConnectionMode() needs only to emit its signal.
    // Missing storage or an unrecognised mode ends up as "Direct".
    const QString mode = _storage ? VeloraSettings::load(*_storage).networkPrivacyMode : QString();
    if (mode == QLatin1String("enhanced"))
        return QStringLiteral("Enhanced Privacy");
    if (mode == QLatin1String("proxy"))
        return QStringLiteral("Custom Proxy");
    return QStringLiteral("Direct");
}

bool AddXtreamState::validate()
{
    // An empty string means the check passed. Starting blank keeps a message for a field of the
    // other kind or mode from blocking this run.
    _checks = {};
    if (_kind == QLatin1String("m3u")) {
        if (_name.trimmed().isEmpty())
            _checks.name = QStringLiteral("Give this playlist a name.");
        else if (!PlaylistNamePolicy::isAvailable(_name, _existingNames))
            _checks.name = QStringLiteral("That playlist name is already in use.");
        try {
            // The result is dropped; only whether it throws matters. _connectM3u() calls the same
            // function again for the value it uses.
            M3uProvider::normalisePlaylistAddress(_playlistAddress);
        } catch (const std::exception &e) {
            _checks.playlistAddress = userMessage(e, QString());
        }
        for (const QString &address : guideAddressList()) {
            const QUrl url(address, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            // "guide.xml" fails for having no scheme, and an ftp address fails for having the
            // wrong one. One message covers the whole field, so the loop stops at the first bad
            // entry.
            if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
                _checks.guideAddresses = QStringLiteral("Enter guide addresses as http/https addresses, separated by commas.");
                break;
            }
        }
        emit checksChanged();
        return _checks.name.isEmpty() && _checks.playlistAddress.isEmpty() && _checks.guideAddresses.isEmpty();
    }
    // The M3U branch has returned by now, so the raw flag can be read without testing the kind. In
    // list mode the name and server come from the chosen entry and are not checked.
    if (_serverListMode) {
        if (!_selectedId)
            _checks.choice = QStringLiteral("Choose a server.");
    } else {
        if (_name.trimmed().isEmpty())
            _checks.name = QStringLiteral("Give this playlist a name.");
        else if (!PlaylistNamePolicy::isAvailable(_name, _existingNames))
            _checks.name = QStringLiteral("That playlist name is already in use.");
        if (_server.trimmed().isEmpty())
            _checks.server = QStringLiteral("Enter your Xtream server URL.");
    }
    if (_username.trimmed().isEmpty())
        _checks.username = QStringLiteral("Enter your username.");
    // Not trimmed, unlike the username: a password of one space passes, and _connect() sends it
    // unchanged.
    if (_password.isEmpty())
        _checks.password = QStringLiteral("Enter your password.");
    emit checksChanged();
    return _checks.name.isEmpty() && _checks.server.isEmpty() && _checks.username.isEmpty() && _checks.password.isEmpty()
           && _checks.choice.isEmpty();
}

QCoro::Task<void> AddXtreamState::_loadCatalog()
{
    QPointer<AddXtreamState> self(this);
    _catalogLoading = true;
    _catalogError.reset();
    emit stateChanged();
    try {
        QCoro::Task<RemoteProviderCatalog> fetch = _catalogClient.fetch();
        RemoteProviderCatalog catalog = co_await std::move(fetch);
        if (!self)
            co_return;
        // Replaced only on success, so a failed reload leaves the previous list usable.
        _catalog = catalog;
        // A selection that is still listed survives a reload. Otherwise a list of one entry
        // selects it, while a list of none or several leaves the choice open.
        if (!_catalog->find(_selectedId.value_or(QString())))
            _selectedId = _catalog->entries().size() == 1 ? std::optional<QString>(_catalog->entries().first().id) : std::nullopt;
    } catch (...) {
        if (self)
            _catalogError = kCatalogFailed;
    }
    if (!self)
        co_return;
    _catalogLoading = false;
    emit stateChanged();
}

QCoro::Task<void> AddXtreamState::_connect()
{
    // Stops a second submit. Nothing suspends between this test and the point where the flag is
    // set, on either path.
    if (_connecting)
        co_return;
    if (!validate())
        co_return;
    if (_kind == QLatin1String("m3u")) {
        QCoro::Task<void> m3u = _connectM3u();
        co_await std::move(m3u);
        co_return;
    }
    QPointer<AddXtreamState> self(this);
    _connecting = true;
    _errorMessage.reset();
    emit stateChanged();

    try {
        std::optional<RemoteProviderEntry> entry;
        if (_serverListMode) {
            // validate() only made sure an id is set, not that the catalogue contains it. The
            // throw lands in the catch below and becomes the form's message.
            entry = _catalog ? _catalog->find(_selectedId.value_or(QString())) : std::nullopt;
            if (!entry)
                throw FormatError(QStringLiteral("Choose a server from the list first."));
        }
        const QString serverText = entry ? entry->serverUrl.toString() : _server;
        const QUrl server = XtreamProvider::normalizeServerUri(serverText);
        // Copied before the first suspension, so the login that was tested is the same one handed
        // over, even if the fields are edited meanwhile.
        const XtreamCredentials credentials{_username.trimmed(), _password};
        const auto cancel = std::make_shared<ConnectionCancel>();
        _connectCancel = cancel;
        emit stateChanged(); // cancellable now
        QCoro::Task<ConnectedProvider> connect = connectPlaylist(credentials, server, _storage, _vault);
        const std::optional<ConnectedProvider> done = co_await unlessCancelled(std::move(connect), cancel);
        // Leaves without touching the flags: after a cancel the user may already have started
        // another connection, and they would now belong to that one. Past this test, done is
        // dereferenced on the understanding that an uncancelled wait yields a value.
        if (!self || cancel->cancelled())
            co_return; // the form was freed at the cancel
        // Dropping the token makes cancelConnecting() do nothing during the hand-over, while
        // _connecting stays true and still blocks a second submit.
        _connectCancel.reset();
        emit stateChanged(); // no longer cancellable
        const ConnectedProvider &connected = *done;

        XtreamProfile profile;
        const auto now = std::chrono::system_clock::now();
        // The id is the microseconds since the epoch in decimal; 1.5 seconds after it would give
        // "1500000".
        profile.id = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
        // A list entry has no typed name, so its label is made unique against the existing names.
        // A typed name was already checked by validate() and only needs trimming.
        profile.name = entry ? RemoteProviderCatalog::uniquePlaylistName(entry->label, _existingNames) : _name.trimmed();
        profile.serverUri = server;
        profile.createdAt = QDateTime::currentDateTime();
        profile.rememberCredentials = _remember;
        if (entry)
            profile.remoteProviderId = entry->id;
        // Awaited inside the try, so a failure while handing over is reported like a failed
        // connection.
        QCoro::Task<void> handOver = _onConnected(profile, credentials, connected.provider, connected.account);
        co_await std::move(handOver);
    } catch (const std::exception &e) {
        if (self)
            _errorMessage = userMessage(e, kConnectionFailed);
    }
    if (!self)
        co_return;
    // Needed for the failure path, where an exception skips the earlier reset.
    _connectCancel.reset();
    _connecting = false;
    emit stateChanged();
}

// Relies on _connect() for the busy test and validation and does neither itself. It otherwise
// follows the same order: publish the token, wait, withdraw the token, hand over.
QCoro::Task<void> AddXtreamState::_connectM3u()
{
    QPointer<AddXtreamState> self(this);
    _connecting = true;
    _errorMessage.reset();
    emit stateChanged();
    try {
        const M3uSecrets secrets{M3uProvider::normalisePlaylistAddress(_playlistAddress), guideAddressList()};
        const auto cancel = std::make_shared<ConnectionCancel>();
        _connectCancel = cancel;
        emit stateChanged(); // cancellable now
        // The token also goes into the connect call itself, not only into the wait around it as on
        // the Xtream path.
        QCoro::Task<ConnectedM3u> connect = connectM3uPlaylist(secrets, _storage, _vault, cancel);
        const std::optional<ConnectedM3u> done = co_await unlessCancelled(std::move(connect), cancel);
        if (!self || cancel->cancelled())
            co_return; // the form was freed at the cancel
        _connectCancel.reset();
        emit stateChanged(); // no longer cancellable
        const ConnectedM3u &connected = *done;
        XtreamProfile profile;
        const auto now = std::chrono::system_clock::now();
        profile.id = QString::number(std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
        profile.name = _name.trimmed();
        profile.kind = QStringLiteral("m3u");
        // The profile carries only the display form; the addresses needed to connect travel in the
        // credentials passed to the callback.
        profile.serverUri = XtreamProfile::m3uDisplayAddress(secrets.playlistAddress);
        profile.createdAt = QDateTime::currentDateTime();
        profile.rememberCredentials = _remember;
        QCoro::Task<void> handOver = _onConnectedPlaylist(profile, secrets.toCredentials(), connected.provider, connected.account);
        co_await std::move(handOver);
    } catch (const std::exception &e) {
        if (self)
            _errorMessage = userMessage(e, kConnectionFailed);
    }
    if (!self)
        co_return;
    _connectCancel.reset();
    _connecting = false;
    emit stateChanged();
}

QCoro::Task<void> AddXtreamState::_refreshSavedDns()
{
    if (_refreshing || !_onRefreshSavedDns)
        co_return;
    QPointer<AddXtreamState> self(this);
    _refreshing = true;
    emit stateChanged();
    // The exception is held back so that the busy flag is cleared first, then rethrown for start()
    // to turn into the message.
    std::exception_ptr failure;
    try {
        QCoro::Task<void> refresh = _onRefreshSavedDns();
        co_await std::move(refresh);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _refreshing = false;
        emit stateChanged();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace velora
