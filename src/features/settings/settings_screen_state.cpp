/*
 * Backs the settings page: edits go into a draft of the settings and three proxy fields, which
 * reach storage and the open playlists only on a save. The public actions start coroutines, which
 * copy what they need before long waits and check a QPointer to the page after them, because the
 * page can be destroyed meanwhile. Flags such as _saving, _proxyLoading and _asking keep
 * overlapping runs apart. Diagnostics try the draft on a separate provider. The server update
 * compares the playlist's address with a fetched catalogue and asks before moving the playlist to
 * another one.
 */
#include "settings_screen_state.h"

#include "core/async/task.h"
#include "core/error_message.h"
#include "core/format_error.h"
#include "core/platform_name.h"
#include "core/storage/storage_keys.h"
#include "features/live/live_tv_preferences.h"
#include "features/movies/movie_preferences.h"
#include "features/series/series_preferences.h"
#include "features/feature_logging.h"
#include "features/playlists/playlist_connection.h"
#include "features/settings/epg_clock.h"
#include "features/settings/network_setup_state.h"
#include "providers/playlist_provider.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/xtream/xtream_provider.h"

#include <QCoroSignal>
#include <QHash>
#include <QMetaProperty>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

namespace velora {

namespace {

// The values each selector and drop-down offers; a value outside them is not taken.
const QHash<QString, QStringList> &textChoices()
{
    // Keyed by the field name that change() receives. A name without an entry looks up an empty
    // list, which accepts nothing.
    static const QHash<QString, QStringList> choices{
        {QStringLiteral("networkPrivacyMode"), {QStringLiteral("direct"), QStringLiteral("enhanced"), QStringLiteral("proxy")}},
        {QStringLiteral("playbackEngine"), {QStringLiteral("mpv"), QStringLiteral("vlc")}},
        {QStringLiteral("liveStreamFormat"), {QStringLiteral("auto"), QStringLiteral("ts"), QStringLiteral("m3u8")}},
        {QStringLiteral("startupSection"), {QStringLiteral("home"), QStringLiteral("live"), QStringLiteral("movies"), QStringLiteral("series")}},
        {QStringLiteral("secureDnsProvider"), {QStringLiteral("cloudflare"), QStringLiteral("google"), QStringLiteral("quad9")}},
    };
    return choices;
}

// A number between two choices is refused and not rounded: a listing limit of 10 leaves the draft
// as it was.
constexpr int kListingLimits[] = {4, 6, 8, 12, 16};
constexpr int kWarningSeconds[] = {10, 15, 20, 30};

// The array is taken by reference so that its length N is deduced and std::end() works; as a
// pointer it would lose its length.
template<std::size_t N>
bool offered(const int (&values)[N], int value)
{
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}
// Valid sections are therefore 0 to 6.
constexpr int kSectionCount = 7;
// In minutes, either way from zero. It is 48 steps of 15, so rounding a clamped shift cannot leave
// the range.
constexpr int kShiftLimit = 720;

// "1.2.3.4, 5.6.7.8 · 42 ms", or "No answer · 42 ms".
QString lookupText(const QStringList &addresses, qint64 ms)
{
    const QString time = QStringLiteral(" · %1 ms").arg(ms);
    return (addresses.isEmpty() ? QStringLiteral("No answer") : addresses.join(QStringLiteral(", "))) + time;
}

// The tone is a word for the view to style by: rowsFor() passes good, bad or neutral.
QVariantMap row(const QString &label, const QString &value, const char *tone)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("tone"), QLatin1String(tone)}};
}

const char *goodOrBad(bool good) { return good ? "good" : "bad"; }

// A fresh configuration for a provider from the three network choices and a proxy.
NetworkRuntimeConfig configFor(const QString &mode, const QString &dns, bool preferHttps, std::optional<QUrl> proxy)
{
    // Built from values in hand, unlike applyConnection(), which loads the stored proxy:
    // diagnostics pass the unsaved fields and a reset passes no proxy.
    NetworkRuntimeConfig config;
    config.mode = mode;
    config.secureDnsProvider = dns;
    config.preferHttps = preferHttps;
    config.proxyUri = std::move(proxy);
    return config;
}

// text as a sentence of its own: a full stop added unless it ends in one.
QString sentence(const QString &text)
{
    // " Timed out " becomes "Timed out." while "Try again?" keeps its own ending. Empty text stays
    // empty, so no lone full stop is shown. The callers append a second sentence, which needs the
    // first one closed.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('.')) || trimmed.endsWith(QLatin1Char('!')) || trimmed.endsWith(QLatin1Char('?')))
        return trimmed;
    return trimmed + QLatin1Char('.');
}

} // namespace

SettingsScreenState::SettingsScreenState(QObject *parent) : QObject(parent), _chooser(new ProviderDnsChooser(this)) {}

SettingsScreenState::~SettingsScreenState() = default;

void SettingsScreenState::setStorage(AppStorage *storage)
{
    if (_storage == storage)
        return;
    _storage = storage;
    emit sessionChanged();
}

void SettingsScreenState::setPlaylists(OpenPlaylists *playlists)
{
    if (_playlists == playlists)
        return;
    _playlists = playlists;
    // Without an active session the profile, account and provider set earlier stay in place.
    if (const PlaylistSession *session = playlists ? playlists->_activeSession() : nullptr) {
        _profile = session->profile;
        _account = session->account;
        // Only the raw pointer is taken: the page does not share ownership of the session's
        // provider, so later code has to check _provider before use.
        _provider = session->provider.get();
    }
    if (playlists) {
        _catalogClient = playlists->catalogClient();
        // The callback watches the playlists and does not refer to the page, so an update already
        // running can finish after the page is gone. The capture is read only before the wait: a
        // coroutine lambda's captures live in the lambda object and not in the coroutine, so
        // reading open after the co_await would need the lambda to be still alive.
        _onProviderUpdated = [open = QPointer<OpenPlaylists>(playlists)](XtreamProfile profile, std::shared_ptr<XtreamProvider> provider,
                                                                         XtreamAccount account) -> QCoro::Task<void> {
            if (!open)
                throw FixedMessageError(QStringLiteral("The playlist is no longer connected."));
            QCoro::Task<void> update = open->_onRemoteProviderUpdated(std::move(profile), std::move(provider), std::move(account));
            co_await std::move(update);
        };
    }
    emit sessionChanged();
    emit aboutChanged();
}

void SettingsScreenState::setSession(const XtreamProfile &profile, const XtreamAccount &account, PlaylistProvider *provider)
{
    // Sets the session directly, without the playlists. A later setPlaylists() with an active
    // session replaces all three values.
    _profile = profile;
    _account = account;
    _provider = provider;
    emit sessionChanged();
    emit aboutChanged();
}

QString SettingsScreenState::platformName()
{
    // The qualification matters: unqualified, the name would find this member and call itself
    // without end.
    return velora::platformName();
}

QString SettingsScreenState::rememberedLoginNote()
{
    // Forgetting the playlist deletes the entry; uninstalling leaves it wherever the
    // platform keeps secrets, since no uninstaller reaches a user's secret store.
#if defined(Q_OS_WIN)
    return QStringLiteral("Remembered login is active. Forgetting this playlist removes the saved login. Uninstalling Velora does not: "
                          "it stays, encrypted for your Windows account, in your user profile's app data.");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Remembered login is active. Forgetting this playlist removes the saved login. Uninstalling Velora does not: "
                          "it stays in your macOS keychain until you delete it there.");
#else
    return QStringLiteral("Remembered login is active. Forgetting this playlist removes the saved login. Uninstalling Velora does not: "
                          "it stays in your desktop keyring (Secret Service) until you delete it there.");
#endif
}

QString SettingsScreenState::loginNote() const
{
    return rememberedLogin() ? rememberedLoginNote()
                             : QStringLiteral("Session-only login is active. Closing Velora requires the provider login again.");
}

QVariantMap SettingsScreenState::draftVariant() const
{
    QVariantMap map;
    // The properties are read through the meta-object, so one added to VeloraSettings appears in
    // the map without a change here. Starting at propertyOffset() leaves out inherited ones.
    const QMetaObject &meta = VeloraSettings::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        map.insert(QString::fromLatin1(meta.property(i).name()), meta.property(i).readOnGadget(&_draft));
    return map;
}

void SettingsScreenState::setSection(int section)
{
    // An unknown section is ignored and not clamped, so the page stays where it is.
    if (section < 0 || section >= kSectionCount || section == _section)
        return;
    _section = section;
    emit sectionChanged();
}

QVariantList SettingsScreenState::timeZoneOptions()
{
    QVariantList options;
    for (const EpgTimeZoneOption &option : EpgClock::timeZoneOptions())
        options.append(QVariantMap{{QStringLiteral("value"), option.id}, {QStringLiteral("text"), option.label}});
    return options;
}

QString SettingsScreenState::selectedTimeZoneId() const
{
    // A stored zone that is no longer offered is shown as "device", so the selector has an entry
    // to show. The draft itself keeps the stored id.
    for (const EpgTimeZoneOption &option : EpgClock::timeZoneOptions()) {
        if (option.id == _draft.epgTimeZoneId)
            return option.id;
    }
    return QStringLiteral("device");
}

int SettingsScreenState::selectedTimeZoneIndex() const
{
    const QString id = selectedTimeZoneId();
    const QList<EpgTimeZoneOption> &options = EpgClock::timeZoneOptions();
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).id == id)
            return i;
    }
    // Reached only if the options do not contain "device" either, since selectedTimeZoneId()
    // returns an offered id or that one.
    return 0;
}

QString SettingsScreenState::timeZonePreview() const
{
    // _clock, when set, replaces the current time, which makes the preview repeatable.
    const QDateTime now = _clock ? _clock() : QDateTime::currentDateTime();
    return EpgClock::zoneLabel(_draft.epgTimeZoneId) + QStringLiteral(" · guide preview ") + EpgClock::formatTime(now, _draft);
}

QString SettingsScreenState::shiftLabel() const
{
    return EpgClock::shiftLabel(_draft.epgShiftMinutes);
}

int SettingsScreenState::roundedShift(double minutes)
{
    // Clamped first, then rounded to the nearest quarter of an hour: 100 gives 6.67 steps, so 7
    // and 105 minutes; 900 is cut to 720; -8 gives -0.53 steps, so -1 and -15 minutes.
    const double clamped = std::clamp(minutes, double(-kShiftLimit), double(kShiftLimit));
    return int(std::round(clamped / 15.0)) * 15;
}

void SettingsScreenState::_setDraft(const VeloraSettings &draft)
{
    // A control that writes back the value it shows stops here, so it cannot set off another round
    // of signals.
    if (draft == _draft)
        return;
    _draft = draft;
    emit draftChanged();
    // The time preview and the About rows are computed from the draft, so their signals go out
    // with every change of it.
    emit previewChanged();
    emit aboutChanged();
}

void SettingsScreenState::_clearDiagnostics()
{
    // A report describes the network choices and proxy fields it was run with, so editing one of
    // them drops it. The signal is sent only if there was a report to drop.
    if (!_diagnostics)
        return;
    _diagnostics.reset();
    emit diagnosticsChanged();
}

void SettingsScreenState::change(const QString &field, const QVariant &value)
{
    using Changes = VeloraSettings::Changes;
    const QString text = value.toString();
    const auto oneOf = [&](const QString &name) { return textChoices().value(name).contains(text); };
    // Stays empty for an unknown field or a value that is not offered, and the draft is then left
    // alone. A new setting needs a branch below to become editable.
    std::optional<Changes> changes;
    if (field == QLatin1String("epgTimeZoneId")) {
        // The zones are checked against the list EpgClock offers and not against textChoices(), so
        // the drop-down and this check share one source.
        for (const EpgTimeZoneOption &option : EpgClock::timeZoneOptions()) {
            if (option.id == text)
                changes = Changes{.epgTimeZoneId = text};
        }
    } else if (field == QLatin1String("epgShiftMinutes")) {
        changes = Changes{.epgShiftMinutes = roundedShift(value.toDouble())};
    } else if (field == QLatin1String("use24HourClock")) {
        changes = Changes{.use24HourClock = value.toBool()};
    } else if (field == QLatin1String("showEpgDescriptions")) {
        changes = Changes{.showEpgDescriptions = value.toBool()};
    } else if (field == QLatin1String("epgListingLimit")) {
        // Text that is not a number converts to 0, which is not among the choices and is refused
        // like any other wrong value.
        if (offered(kListingLimits, value.toInt()))
            changes = Changes{.epgListingLimit = value.toInt()};
    } else if (field == QLatin1String("playbackEngine")) {
        if (oneOf(field))
            changes = Changes{.playbackEngine = text};
    } else if (field == QLatin1String("liveStreamFormat")) {
        if (oneOf(field))
            changes = Changes{.liveStreamFormat = text};
    } else if (field == QLatin1String("startupVolume")) {
        // Rounded to the nearest 5: 47 gives 9.4 steps, so 9 and a volume of 45; 48 gives 9.6, so
        // 50. Clamping afterwards keeps the step, since 0 and 100 are multiples of 5 themselves.
        changes = Changes{.startupVolume = std::clamp(std::round(value.toDouble() / 5.0) * 5.0, 0.0, 100.0)};
    } else if (field == QLatin1String("bufferingWarningSeconds")) {
        if (offered(kWarningSeconds, value.toInt()))
            changes = Changes{.bufferingWarningSeconds = value.toInt()};
    } else if (field == QLatin1String("startupSection")) {
        if (oneOf(field))
            changes = Changes{.startupSection = text};
    } else if (field == QLatin1String("homeShowContinueWatching")) {
        changes = Changes{.homeShowContinueWatching = value.toBool()};
    } else if (field == QLatin1String("homeShowFavourites")) {
        changes = Changes{.homeShowFavourites = value.toBool()};
    } else if (field == QLatin1String("homeShowRecents")) {
        changes = Changes{.homeShowRecents = value.toBool()};
    } else if (field == QLatin1String("compactHomeRows")) {
        changes = Changes{.compactHomeRows = value.toBool()};
    } else if (field == QLatin1String("reduceMotion")) {
        changes = Changes{.reduceMotion = value.toBool()};
    } else if (field == QLatin1String("networkPrivacyMode")) {
        if (oneOf(field)) {
            changes = Changes{.networkPrivacyMode = text};
            // A new mode is a new question: the last answer and error no longer apply.
            _clearDiagnostics();
            // The signal goes out only if an error was showing.
            if (_networkError) {
                _networkError.reset();
                emit stateChanged();
            }
        }
    } else if (field == QLatin1String("secureDnsProvider")) {
        if (oneOf(field)) {
            changes = Changes{.secureDnsProvider = text};
            _clearDiagnostics();
        }
    } else if (field == QLatin1String("preferHttps")) {
        // The report was made with the other HTTPS preference, so it goes as well, though an error
        // on show is kept.
        changes = Changes{.preferHttps = value.toBool()};
        _clearDiagnostics();
    }
    // Each set of changes names one field, and copyWith() keeps the others from the present draft.
    if (changes)
        _setDraft(_draft.copyWith(*changes));
}

void SettingsScreenState::_setFields(const QString &address, const QString &username, const QString &password)
{
    // The three are set together under one signal, so a view never sees a new address beside the
    // old login.
    _proxyAddress = address;
    _proxyUsername = username;
    _proxyPassword = password;
    emit fieldsChanged();
}

void SettingsScreenState::setProxyAddress(const QString &text)
{
    // A text field bound both ways writes back what it was given. Without this check that would
    // drop a report although nothing was edited.
    if (text == _proxyAddress)
        return;
    _setFields(text, _proxyUsername, _proxyPassword);
    _clearDiagnostics();
}

void SettingsScreenState::setProxyUsername(const QString &text)
{
    if (text == _proxyUsername)
        return;
    _setFields(_proxyAddress, text, _proxyPassword);
    _clearDiagnostics();
}

void SettingsScreenState::setProxyPassword(const QString &text)
{
    if (text == _proxyPassword)
        return;
    _setFields(_proxyAddress, _proxyUsername, text);
    _clearDiagnostics();
}

QList<QPointer<PlaylistProvider>> SettingsScreenState::_connectionTargets() const
{
    // The list holds QPointers because the callers use it after waits, during which a playlist may
    // close.
    QList<QPointer<PlaylistProvider>> targets;
    if (_playlists) {
        for (PlaylistProvider *provider : _playlists->openProviders())
            targets.append(provider);
    }
    // The shown provider is usually among the open ones and must not be configured twice: with A
    // and B open and B shown the result is A and B. It is added only when the playlists do not
    // list it, as after setSession() alone.
    if (_provider && !targets.contains(_provider))
        targets.append(_provider);
    return targets;
}

void SettingsScreenState::_markStored()
{
    // Goes up with the first completed write and signals only then; later writes change nothing.
    if (_storedChanges)
        return;
    _storedChanges = true;
    emit storedChangesChanged();
}

QVariantList SettingsScreenState::diagnosticsRows() const
{
    // With no report the view gets an empty list, the same as for a local file.
    return _diagnostics ? rowsFor(*_diagnostics) : QVariantList();
}

QVariantList SettingsScreenState::rowsFor(const NetworkDiagnosticsReport &report)
{
    QVariantList rows;
    // A local file: no lookup or request was made, so no row could be other than red.
    if (!report.networkTested)
        return rows;
    rows.append(row(platformName() + QStringLiteral(" DNS"), lookupText(report.systemAddresses, report.systemLookupMs),
                    goodOrBad(!report.systemAddresses.isEmpty())));
    rows.append(row(QStringLiteral("Secure DNS"), lookupText(report.secureAddresses, report.secureLookupMs),
                    goodOrBad(!report.secureAddresses.isEmpty())));
    // With one side silent there is nothing to compare, so the row is neutral and neither a pass
    // nor a failure.
    const bool oneSilent = report.systemAddresses.isEmpty() || report.secureAddresses.isEmpty();
    rows.append(row(QStringLiteral("DNS comparison"),
                    report.dnsAnswersDiffer() ? QStringLiteral("Different address sets detected") : QStringLiteral("No obvious resolver mismatch"),
                    oneSilent ? "neutral" : goodOrBad(!report.dnsAnswersDiffer())));
    // The reason follows only when there is one, as in "Not reachable · Timed out".
    QString api = report.apiReachable ? QStringLiteral("Reachable · %1 ms").arg(report.apiMs) : QStringLiteral("Not reachable");
    if (!report.apiReachable && report.apiError && !report.apiError->isEmpty())
        api += QStringLiteral(" · ") + *report.apiError;
    rows.append(row(QStringLiteral("Provider API"), api, goodOrBad(report.apiReachable)));
    // A missing HTTPS endpoint is neutral and not bad: plain HTTP may still work.
    rows.append(row(QStringLiteral("HTTPS endpoint"), report.httpsAvailable ? QStringLiteral("Available") : QStringLiteral("Not detected"),
                    report.httpsAvailable ? "good" : "neutral"));
    // The optional has three states: no value means there is no proxy result and the row is left
    // out, while false means the proxy was tried and failed. The dereference below reads the
    // result, this test only its presence.
    if (report.proxyReachable) {
        QString proxy = *report.proxyReachable ? QStringLiteral("Reachable") : QStringLiteral("Not reachable");
        if (!*report.proxyReachable && report.proxyError && !report.proxyError->isEmpty())
            proxy += QStringLiteral(" · ") + *report.proxyError;
        rows.append(row(QStringLiteral("Custom proxy"), proxy, goodOrBad(*report.proxyReachable)));
    }
    return rows;
}

QVariantList SettingsScreenState::aboutRows() const
{
    const auto entry = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    QString host;
    // A managed playlist shows this label in place of the server's address, even with a provider
    // open.
    if (_profile.remoteProviderId)
        host = QStringLiteral("Managed server");
    else if (_provider)
        host = _provider->sourceHost();
    // Covers both a missing date and one that could not be made into a valid date.
    QString expiry = QStringLiteral("Not supplied");
    if (_account.expDate && _account.expDate->isValid()) {
        const QDate date = _account.expDate->date();
        // Day and month are padded to two digits: 5 March 2031 becomes 05/03/2031, whatever the
        // system's locale.
        expiry = QStringLiteral("%1/%2/%3").arg(date.day(), 2, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.year());
    }
    QVariantList rows{entry(QStringLiteral("Version"), QLatin1String(kVersion)),
                      entry(QStringLiteral("Playlist"), _profile.name),
                      entry(QStringLiteral("Provider host"), host),
                      entry(QStringLiteral("Account status"), _account.status),
                      entry(QStringLiteral("Account expiry"), expiry),
                      entry(QStringLiteral("Guide time zone"), EpgClock::zoneLabel(_draft.epgTimeZoneId))};
    // What reading an M3U playlist and its guides left out: nothing is dropped unseen.
    if (const auto *m3u = qobject_cast<const M3uProvider *>(_provider.data())) {
        // The rows are added for an M3U provider only: the cast gives null for another kind and
        // for no provider at all.
        const QString unread = m3u->unreadableMessage();
        rows.append(entry(QStringLiteral("Playlist entries"), unread.isEmpty() ? QStringLiteral("Every entry was read") : unread));
        const QString guide = m3u->guideMessage();
        rows.append(entry(QStringLiteral("Programme guide"), guide.isEmpty() ? QStringLiteral("Not read yet") : guide));
    }
    return rows;
}

// The view's actions.

void SettingsScreenState::start()
{
    // The draft is loaded at once, so the page can show the stored choices while the vault is
    // still being read.
    if (_storage)
        _setDraft(VeloraSettings::load(*_storage));
    // The handler must lower _proxyLoading: while it is up, _save() returns without doing anything
    // and diagnostics keep waiting. The signal it sends is also what wakes those diagnostics.
    startTask(_loadNetworkSecrets(), this, [this](const std::exception &error) {
        _networkError = userMessage(error, QLatin1String(kProxyLoadFailed));
        _proxyLoading = false;
        emit stateChanged();
    });
}

void SettingsScreenState::save()
{
    // _save() reports std::exception itself, so this handler is for what escapes it. _saving has
    // to come down here too, or later saves would be refused.
    startTask(_save(), this, [this](const std::exception &error) {
        _saveError = userMessage(error, QLatin1String(kSaveFailed));
        _saving = false;
        emit stateChanged();
    });
}

void SettingsScreenState::runNetworkDiagnostics()
{
    // As with a save, the flag is lowered here so that an escaped error does not block the next
    // run.
    startTask(_runNetworkDiagnostics(), this, [this](const std::exception &error) {
        _networkError = userMessage(error, QLatin1String(kDiagnosticsFailed));
        _diagnosticsRunning = false;
        emit stateChanged();
    });
}

void SettingsScreenState::clearSavedProxy()
{
    // _clearSavedProxy() lets a failed vault or settings write through to this handler. The fields
    // and the draft on the page then still hold what they held.
    startTask(_clearSavedProxy(), this, [this](const std::exception &error) {
        _networkError = userMessage(error, QStringLiteral("Could not clear the saved proxy: "));
        emit stateChanged();
    });
}

void SettingsScreenState::clearHistory()
{
    // A declined question is not an error and shows nothing; a failed write arrives here and
    // becomes a notice.
    startTask(_clearHistory(), this, [this](const std::exception &error) { emit noticeRequested(userMessage(error, QStringLiteral("Could not clear viewing history: "))); });
}

void SettingsScreenState::clearFavourites()
{
    startTask(_clearFavourites(), this, [this](const std::exception &error) { emit noticeRequested(userMessage(error, QStringLiteral("Could not clear favourites: "))); });
}

void SettingsScreenState::resetSettings()
{
    startTask(_resetSettings(), this, [this](const std::exception &error) { emit noticeRequested(userMessage(error, QStringLiteral("Could not reset settings: "))); });
}

void SettingsScreenState::refreshProviderDns()
{
    // _refreshProviderDns reports its own failures in the status line.
    startTask(_refreshProviderDns(), logFailure("Updating the provider server"));
}

// The operations.

NetworkProxyCredentials SettingsScreenState::_proxyDraft() const
{
    // Spaces around the address and user name are dropped, but a password is passed on as typed,
    // since spaces may be part of it.
    return {_proxyAddress.trimmed(), _proxyUsername.trimmed(), _proxyPassword};
}

QCoro::Task<void> SettingsScreenState::_loadNetworkSecrets()
{
    QPointer<SettingsScreenState> self(this);
    // While this is up, saves are refused and diagnostics wait, because empty fields do not yet
    // mean that no proxy is stored.
    _proxyLoading = true;
    emit stateChanged();
    QCoro::Task<StoredProxyRead> load = readStoredProxy(_vault, QLatin1String(kProxyLoadFailed));
    const StoredProxyRead read = co_await std::move(load);
    if (!self)
        co_return;
    if (read.failure)
        _networkError = read.failure;
    // With no stored record, or after a failed read, the fields are left as they are.
    if (read.record)
        _setFields(read.record->address, read.record->username, read.record->password);
    // The flag comes down only after the fields are filled, and then the signal follows:
    // diagnostics waiting for it read the fields next.
    _proxyLoading = false;
    emit stateChanged();
}

QCoro::Task<void> SettingsScreenState::_save()
{
    // Until the stored proxy is read the fields are empty, and a save in proxy
    // mode would refuse a proxy that is in fact saved.
    if (_saving || _proxyLoading || !_storage)
        co_return;
    QPointer<SettingsScreenState> self(this);
    _saving = true;
    _saveError.reset();
    emit stateChanged();
    // A save goes on to the end if the page closes meanwhile (Back right after "Save
    // changes"): what it needs is taken now, and only the notice needs the page.
    const VeloraSettings draft = _draft;
    const CredentialVault vault = _vault;
    const QPointer<AppStorage> storage = _storage;
    const QPointer<PlaylistProvider> provider = _provider;
    // Gathered before the first wait, because _connectionTargets() reads the page.
    const QList<QPointer<PlaylistProvider>> targets = _connectionTargets();
    // How far the save came, so a failure says what was stored and what was not.
    bool proxyStored = false;
    bool draftStored = false;
    std::optional<QString> failure;
    try {
        // The proxy goes first for two reasons: an invalid one in proxy mode throws before
        // anything is written, and applyConnection() below loads it back from the vault. False
        // means that no record was written, which decides the wording of a later failure.
        QCoro::Task<bool> store = storeProxyForMode(vault, draft.networkPrivacyMode, _proxyDraft());
        proxyStored = co_await std::move(store);
        // Marked after each write and not once at the end, so a failure further on does not hide
        // that something was stored.
        if (proxyStored && self)
            _markStored();
        // The store is watched and not owned, so it may have closed during the proxy write.
        if (!storage)
            throw std::runtime_error("The local store is closed.");
        QCoro::Task<void> write = draft.save(*storage);
        co_await std::move(write);
        draftStored = true;
        if (self) {
            _markStored();
            // Sent before the playlists are configured, since the settings are stored whether or
            // not that succeeds.
            emit settingsStored();
        }
        // Done before applyConnection(), whose error would skip it.
        if (provider)
            provider->setLiveStreamFormat(draft.liveStreamFormat);
        // Every open playlist goes the stored way, not only the one shown.
        QCoro::Task<void> apply = applyConnection(targets, draft, vault);
        co_await std::move(apply);
        if (self)
            emit noticeRequested(QLatin1String(kSaved));
    } catch (const std::exception &error) {
        // The two flags choose the message. A stored draft wins; with only proxyStored set the
        // text ends in kOnlyProxySaved; with neither it ends in kNothingSaved. So an invalid proxy
        // address, refused before any write, reports that nothing was saved.
        if (draftStored) {
            // Stored but not in use: the next save applies again.
            failure = sentence(prefixedMessage(error, QLatin1String(kApplyFailed))) + QLatin1Char(' ') + QLatin1String(kApplyLater);
        } else if (proxyStored) {
            failure = sentence(userMessage(error, QLatin1String(kSettingsWriteFailed))) + QLatin1Char(' ') + QLatin1String(kOnlyProxySaved);
        } else {
            failure = sentence(userMessage(error, QLatin1String(kSaveFailed))) + QLatin1Char(' ') + QLatin1String(kNothingSaved);
        }
    }
    if (!self)
        co_return;
    // Assigned on success too, where failure is empty and no error is shown.
    _saveError = failure;
    _saving = false;
    emit stateChanged();
}

QCoro::Task<void> SettingsScreenState::_runNetworkDiagnostics()
{
    // A second request during a run is dropped, so two runs cannot overwrite each other's report.
    if (_diagnosticsRunning)
        co_return;
    QPointer<SettingsScreenState> self(this);
    _diagnosticsRunning = true;
    _networkError.reset();
    _clearDiagnostics();
    emit stateChanged();
    // The proxy fields are empty until the stored record is read: judged now, a
    // saved proxy would be taken for none.
    while (_proxyLoading) {
        // Other actions send stateChanged too, a save for example, so waking up proves nothing and
        // the loop tests the flag again.
        auto changed = qCoro(this, &SettingsScreenState::stateChanged);
        co_await std::move(changed);
        if (!self)
            co_return;
    }
    try {
        const NetworkProxyCredentials record = _proxyDraft();
        const std::optional<QUrl> proxy = record.uri();
        // Only proxy mode needs a valid address. In the other modes an unreadable one goes on as
        // no proxy at all.
        if (_draft.networkPrivacyMode == QLatin1String("proxy") && !proxy)
            throw FormatError(QLatin1String(kNoProxyForDiagnostics));
        // Tested after the wait above, during which the playlist may have closed.
        if (!_provider)
            throw std::runtime_error("No playlist is open.");
        // Made from the draft and the typed fields, so choices can be tried before they are saved.
        const NetworkRuntimeConfig config = configFor(_draft.networkPrivacyMode, _draft.secureDnsProvider, _draft.preferHttps, proxy);
        // A provider of its own: the draft is tried without touching the open
        // playlist's connection, its upgrade to HTTPS or its pinned address.
        std::unique_ptr<PlaylistProvider> trial = _provider->makeTrialCopy();
        trial->setLiveStreamFormat(_draft.liveStreamFormat);
        // The trial has to be configured before it runs, or the report would not describe the
        // draft's choices.
        QCoro::Task<void> apply = trial->configureNetwork(config);
        co_await std::move(apply);
        QCoro::Task<NetworkDiagnosticsReport> run = trial->runNetworkDiagnostics();
        NetworkDiagnosticsReport report = co_await std::move(run);
        // The trial belongs to this coroutine and not to the page, so the run may end after the
        // page has closed; its report is then dropped.
        if (self) {
            _diagnostics = std::move(report);
            emit diagnosticsChanged();
        }
    } catch (const std::exception &error) {
        if (self)
            _networkError = userMessage(error, QLatin1String(kDiagnosticsFailed));
    }
    if (!self)
        co_return;
    _diagnosticsRunning = false;
    emit stateChanged();
}

QCoro::Task<void> SettingsScreenState::_clearSavedProxy()
{
    QPointer<SettingsScreenState> self(this);
    // Copied before the first wait, so that the proxy is removed and the playlists are switched
    // even if the page closes.
    const CredentialVault vault = _vault;
    const QPointer<AppStorage> storage = _storage;
    const QList<QPointer<PlaylistProvider>> targets = _connectionTargets();
    // If this throws, nothing below runs: the stored mode and the open connections stay as they
    // were.
    QCoro::Task<void> clear = NetworkPrivacyService::clearProxy(vault);
    co_await std::move(clear);
    if (self)
        _markStored();
    // A stored proxy mode without its proxy fails every connection from here on (the
    // next playlist switch, the next start), and the open playlists would go on
    // through the removed proxy with its login: Direct is stored and applied at once.
    bool switched = false;
    std::optional<QString> applyFailure;
    if (storage) {
        // Loaded from storage and not taken from _draft: writing the draft would store edits the
        // user has not saved.
        VeloraSettings stored = VeloraSettings::load(*storage);
        if (stored.networkPrivacyMode == QLatin1String("proxy")) {
            stored = stored.copyWith({.networkPrivacyMode = QStringLiteral("direct")});
            QCoro::Task<void> write = stored.save(*storage);
            co_await std::move(write);
            switched = true;
            // Caught here because the proxy is already gone: the page must still be brought into
            // line below, with the error shown beside it.
            try {
                QCoro::Task<void> apply = applyConnection(targets, stored, vault);
                co_await std::move(apply);
            } catch (const std::exception &error) {
                applyFailure = prefixedMessage(error, QLatin1String(kProxyClearApplyFailed));
            }
        }
    }
    if (!self)
        co_return;
    _setFields({}, {}, {});
    // The draft is checked apart from the stored settings, as the two can differ: proxy mode may
    // be chosen on the page while Direct is stored. Only the mode changes, so other unsaved edits
    // stay.
    if (_draft.networkPrivacyMode == QLatin1String("proxy"))
        _setDraft(_draft.copyWith({.networkPrivacyMode = QStringLiteral("direct")}));
    _clearDiagnostics();
    // Without an apply failure this also removes an older error.
    _networkError = applyFailure;
    emit stateChanged();
    // switched speaks of the stored mode. If only the draft was in proxy mode, the plain notice is
    // sent.
    emit noticeRequested(QLatin1String(switched ? kProxyClearedDirect : kProxyCleared));
}

QCoro::Task<bool> SettingsScreenState::_confirm(QString title, QString message)
{
    // One question at a time: a second action while the dialog is up is refused.
    if (_asking)
        co_return false;
    QPointer<SettingsScreenState> self(this);
    _asking = true;
    auto answered = qCoro(this, &SettingsScreenState::confirmationAnswered);
    emit confirmationRequested(title, message);
    // Waits for confirmationAnswered with no time limit, so the dialog must send it for a
    // dismissal as well: until it comes, _asking turns down every further question with false.
    const bool yes = co_await std::move(answered);
    if (self)
        _asking = false;
    co_return yes;
}

QCoro::Task<void> SettingsScreenState::_overwriteAfterYes(QString title, QString message, ViewingWrites writes, QString notice)
{
    // Title, message, writes and notice are parameters by value, so they last through the question
    // however long it stays open.
    QPointer<SettingsScreenState> self(this);
    QCoro::Task<bool> ask = _confirm(std::move(title), std::move(message));
    const bool yes = co_await std::move(ask);
    // The store is tested after the answer, since it may have closed while the question was up.
    if (!self || !yes || !_storage)
        co_return;
    // Started together; the store applies them in the order started.
    std::vector<QCoro::Task<void>> running = writes(_profile.name, _storage);
    // The tasks are already running; this only waits for each in turn. The first failure leaves
    // the method, so neither the mark nor the notice follows.
    for (QCoro::Task<void> &write : running)
        co_await std::move(write);
    if (!self)
        co_return;
    _markStored();
    emit noticeRequested(notice);
}

QCoro::Task<void> SettingsScreenState::_clearHistory()
{
    // Not a coroutine itself: it passes on the task of _overwriteAfterYes(). The lambda captures
    // nothing and gets the playlist's name and the store as arguments, so it depends on nothing
    // that could vanish during the question.
    return _overwriteAfterYes(
        QStringLiteral("Clear viewing history?"),
        QStringLiteral("This removes recent Live TV channels, recently watched movies and series, and all saved "
                       "movie/episode resume positions. Favourites are kept."),
        [](const QString &name, AppStorage *storage) {
            const LiveTvPreferences live(name, storage);
            const MoviePreferences movies(name, storage);
            const SeriesPreferences series(name, storage);
            std::vector<QCoro::Task<void>> writes;
            // Clearing means saving an empty collection under the playlist's name, so other
            // playlists keep theirs. Each list named in the question has its write here, and the
            // two must be kept in step.
            writes.push_back(live.saveRecents({}));
            writes.push_back(movies.saveRecents({}));
            writes.push_back(movies.saveProgressSeconds({}));
            writes.push_back(series.saveRecents({}));
            writes.push_back(series.saveProgress({}));
            return writes;
        },
        QLatin1String(kHistoryCleared));
}

QCoro::Task<void> SettingsScreenState::_clearFavourites()
{
    return _overwriteAfterYes(
        QStringLiteral("Clear all favourites?"), QStringLiteral("This removes your Live TV, movie and series favourites for this playlist."),
        [](const QString &name, AppStorage *storage) {
            // Only favourites are overwritten; recents and resume positions have their own action.
            std::vector<QCoro::Task<void>> writes;
            writes.push_back(LiveTvPreferences(name, storage).saveFavourites({}));
            writes.push_back(MoviePreferences(name, storage).saveFavourites({}));
            writes.push_back(SeriesPreferences(name, storage).saveFavourites({}));
            return writes;
        },
        QLatin1String(kFavouritesCleared));
}

QCoro::Task<void> SettingsScreenState::_resetSettings()
{
    QPointer<SettingsScreenState> self(this);
    QCoro::Task<bool> ask = _confirm(QStringLiteral("Reset settings?"),
                                     QStringLiteral("Guide, playback and display settings will return to their Velora defaults. "
                                                    "Viewing history and favourites are not changed."));
    const bool yes = co_await std::move(ask);
    // A refused question also gives false, so a reset asked for while another dialog is up does
    // nothing.
    if (!self || !yes || !_storage)
        co_return;
    // The reset goes on to the end if the page closes meanwhile: what it needs is
    // taken now, so nothing of a closed page is read after a wait.
    const CredentialVault vault = _vault;
    const QPointer<PlaylistProvider> provider = _provider;
    const QList<QPointer<PlaylistProvider>> targets = _connectionTargets();
    // Takes away the whole settings entry and does not write a set of defaults in its place.
    QCoro::Task<void> remove = _storage->remove(QLatin1String(keys::kSettings));
    co_await std::move(remove);
    // Marked before the proxy is cleared, so it holds even if that step fails.
    if (self)
        _markStored();
    // Follows the settings on purpose: a failure between the two leaves an unused proxy record,
    // and not a stored proxy mode without its proxy.
    QCoro::Task<void> clear = NetworkPrivacyService::clearProxy(vault);
    co_await std::move(clear);
    // This value and the connection values below are written out by hand and have to agree with
    // the defaults of VeloraSettings(), which the draft takes at the end.
    if (provider)
        provider->setLiveStreamFormat(QStringLiteral("auto"));
    // The defaults are the connection of every open playlist, as a save's choices are.
    for (const QPointer<PlaylistProvider> &target : targets) {
        if (!target)
            continue;
        // Direct mode needs no proxy, so the configuration is built here without going back to the
        // vault.
        QCoro::Task<void> apply = target->configureNetwork(configFor(QStringLiteral("direct"), QStringLiteral("cloudflare"), false, std::nullopt));
        co_await std::move(apply);
    }
    if (!self)
        co_return;
    // The page changes only after storage and playlists have, so a failure above leaves the draft
    // on show as it was.
    _setDraft(VeloraSettings());
    emit settingsStored();
    _setFields({}, {}, {});
    _clearDiagnostics();
    _networkError.reset();
    emit stateChanged();
    emit noticeRequested(QLatin1String(kSettingsReset));
}

QCoro::Task<void> SettingsScreenState::_refreshProviderDns()
{
    // One update at a time. Every way out below lowers the flag again while the page exists.
    if (_refreshingDns)
        co_return;
    QPointer<SettingsScreenState> self(this);
    _refreshingDns = true;
    _dnsStatus.reset();
    emit stateChanged();
    try {
        QCoro::Task<RemoteProviderCatalog> fetch = _catalogClient.fetch();
        const RemoteProviderCatalog catalog = co_await std::move(fetch);
        if (!self)
            co_return;
        // A copy, so the comparison, the question and the final update all speak of the same
        // playlist even if the session changes during a wait.
        const XtreamProfile profile = _profile;
        const bool managed = profile.remoteProviderId.has_value();
        std::optional<RemoteProviderEntry> entry;
        if (managed) {
            // A managed playlist already carries the id of its catalogue entry. Any other has no
            // link yet, so the chooser has to supply the entry.
            entry = catalog.find(*profile.remoteProviderId);
        } else {
            QCoro::Task<std::optional<RemoteProviderEntry>> choose = _chooser->chooseProviderDns(catalog, profile.name);
            entry = co_await std::move(choose);
            if (!self)
                co_return;
        }
        if (!entry) {
            // No entry means something different in each case: a managed server has left the
            // catalogue, which is reported, while the chooser gave nothing back, which needs no
            // message.
            if (managed)
                _dnsStatus = QString::fromLatin1(kServerNotListed);
        } else if (!_onProviderUpdated) {
            throw FixedMessageError(QStringLiteral("The playlist is no longer connected."));
        } else {
            const QUrl address = managedServerAddress(*entry);
            // The address decides what happens: the same one needs at most a new link, while a
            // different one needs the user's consent and a fresh connection.
            if (sameServerAddress(address, profile.serverUri)) {
                if (managed) {
                    _dnsStatus = QString::fromLatin1(kServerUpToDate);
                } else {
                    // The same server: only the link is new, so the open connection stays.
                    QCoro::Task<void> link = _onProviderUpdated(profile.withManagedServer(address, entry->id), nullptr, _account);
                    co_await std::move(link);
                    if (!self)
                        co_return;
                    // Lowered before the request below, since its handler may take the page away.
                    _refreshingDns = false;
                    emit stateChanged();
                    emit returnToFirstPageRequested(entry->label + QLatin1String(kServerLinked));
                    co_return;
                }
            } else {
                // Both addresses are shown without their user info, so a login written into an
                // address does not appear in the dialog.
                QCoro::Task<bool> ask = _confirm(QStringLiteral("Use updated server?"),
                                                 QStringLiteral("The server for %1 will change from %2 to %3 (%4). Velora will test your login "
                                                                "before switching.")
                                                     .arg(profile.name, profile.serverUri.toString(QUrl::RemoveUserInfo),
                                                          address.toString(QUrl::RemoveUserInfo), entry->label));
                const bool yes = co_await std::move(ask);
                if (!self)
                    co_return;
                if (yes) {
                    // Looked up again after the question, as the playlist may have closed
                    // meanwhile. The cast also gives null for a provider of another kind, which
                    // has no such login to reuse.
                    const auto *xtream = qobject_cast<XtreamProvider *>(_provider.data());
                    if (!xtream || !_storage)
                        throw FixedMessageError(QStringLiteral("The playlist is no longer connected."));
                    // The open provider's login, not read again from the secure store.
                    QCoro::Task<ConnectedProvider> connect = connectPlaylist(xtream->credentials(), address, _storage, _vault);
                    // The new server is connected before anything is changed: if the login fails
                    // there, this throws and the open connection and the profile stay in use.
                    ConnectedProvider connected = co_await std::move(connect);
                    if (!self)
                        co_return;
                    // The new provider is handed over together with the profile that names its
                    // address, so the two change in one step. Moving connected.provider leaves
                    // connected.account intact for the same call.
                    QCoro::Task<void> move =
                        _onProviderUpdated(profile.withManagedServer(address, entry->id), std::move(connected.provider), connected.account);
                    co_await std::move(move);
                    if (!self)
                        co_return;
                    // As after a link, the flag comes down before the page is asked to go back.
                    _refreshingDns = false;
                    emit stateChanged();
                    emit returnToFirstPageRequested(QString::fromLatin1(kServerUpdated));
                    co_return;
                }
            }
        }
    } catch (const std::exception &) {
        // Whatever failed in the block above, the status line shows this one text and not the
        // error's own.
        if (self)
            _dnsStatus = QString::fromLatin1(kServerUpdateFailed);
    }
    if (!self)
        co_return;
    // Reached when nothing was switched: no entry, an address already up to date, a declined
    // question or a failure. The two successful ends have returned earlier.
    _refreshingDns = false;
    emit stateChanged();
}

} // namespace velora
