// An M3U playlist's guide (its XMLTV addresses and the user's), stream and
// catch-up addresses, request headers, connection mode and diagnostics.
#include "providers/m3u/m3u_provider.h"

#include "core/memory/freed_memory.h"
#include "core/network/network_privacy.h"
#include "core/platform_name.h"
#include "providers/body_stream.h"
#include "providers/provider_exception.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace velora {

namespace {

bool isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString addressKey(const QUrl &address)
{
    return address.toString(QUrl::FullyEncoded);
}

// A request that outlived its playlist (removed while the answer was on its way).
constexpr const char *kClosed = "The playlist is no longer connected.";

} // namespace

QCoro::Task<ReadGuide> readGuide(QString address, std::shared_ptr<ApiClient> client,
                                 std::shared_ptr<const QList<m3u::XmltvChannel>> channels, qint64 windowStart, qint64 windowEnd,
                                 HeaderItems headers)
{
    // Expat reads the pieces on the pool as they arrive: a guide of any size
    // never sits whole in memory, and the UI thread only hands pieces over. The
    // reader's tables (a slot per playlist channel) are made and freed on the pool
    // as well: for 600,000 channels either takes the UI thread a frame or more.
    QFuture<std::shared_ptr<m3u::XmltvReader>> making =
        QtConcurrent::run(providerWorkPool(), [channels = std::move(channels), windowStart, windowEnd]() {
            return freedOnPool(new m3u::XmltvReader(*channels, windowStart, windowEnd));
        });
    const std::shared_ptr<m3u::XmltvReader> reader = co_await making;
    making = {};
    PieceConsumer consume = [reader](QByteArrayView piece) {
        reader->feed(piece);
        return !reader->stopped();
    };
    QCoro::Task<BodyReading> read = readBodyInPieces(std::move(address), std::move(client), QStringLiteral("guide"), std::move(consume),
                                                         std::move(headers));
    const BodyReading body = co_await std::move(read);
    if (body.cut)
        reader->stop(*body.cut + QStringLiteral(" Programmes before that point were kept."));
    // Sorting a million programmes takes a while too: on the pool.
    QFuture<std::shared_ptr<m3u::XmltvGuide>> job =
        QtConcurrent::run(providerWorkPool(), [reader]() { return freedOnPool(new m3u::XmltvGuide(reader->finish())); });
    ReadGuide out;
    out.guide = co_await job;
    out.pieces = body.pieces;
    co_return out;
}

QString M3uProvider::Guide::matchMessage() const
{
    return QStringLiteral("Guide matched %1 of %2 channels").arg(matched).arg(total);
}

QString M3uProvider::guideMessage() const
{
    if (!_guide)
        return {};
    if (_guide->guides.empty())
        return _guide->errors.isEmpty() ? QStringLiteral("This playlist names no guide.") : _guide->errors.join(QStringLiteral(" · "));
    // A guide read only in part still matches some channels: its fault is said
    // beside the count, or the count would look complete.
    QStringList parts{_guide->matchMessage()};
    parts.append(_guide->errors);
    return parts.join(QStringLiteral(" · "));
}

QCoro::Task<std::shared_ptr<const M3uProvider::Guide>> M3uProvider::guide()
{
    QPointer<M3uProvider> self(this);
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    std::shared_ptr<const Library> loaded = co_await std::move(load);
    if (!self)
        throw ProviderException(QString::fromLatin1(kClosed));
    if (_guide) {
        std::shared_ptr<const Guide> cached = _guide;
        co_return cached;
    }
    // Taken before the load starts: a playlist without guide addresses finishes it at once.
    QFuture<std::shared_ptr<const Guide>> future = _guidePending;
    if (_guideLoadId == 0) {
        auto promise = std::make_shared<QPromise<std::shared_ptr<const Guide>>>();
        promise->start();
        future = promise->future();
        _guidePending = future;
        _guideLoadId = _nextLoadId++;
        _runGuideLoad(_guideLoadId, std::move(loaded), promise);
    }
    std::shared_ptr<const Guide> read = co_await future;
    co_return read;
}

QCoro::Task<void> M3uProvider::_runGuideLoad(quint64 id, std::shared_ptr<const Library> library,
                                             std::shared_ptr<QPromise<std::shared_ptr<const Guide>>> promise)
{
    QPointer<M3uProvider> self(this);
    // Its programme tables take the UI thread a frame or more to free.
    std::shared_ptr<Guide> guide = freedOnPool(new Guide);

    // A playlist fetched from the network names web addresses only: a file on this
    // computer, or a share on another one (which would be handed the user's login),
    // is read only when the user chose the playlist file or typed the guide address.
    QStringList addresses;
    int refused = 0;
    const bool localPlaylist = isLocalFile(_playlistAddress);
    for (const QString &address : library->playlist().guideAddresses()) {
        if (isWebAddress(address) || (localPlaylist && isLocalAddress(address)))
            addresses.append(address);
        else
            ++refused;
    }
    for (const QString &address : std::as_const(_guideAddresses)) {
        if (!addresses.contains(address))
            addresses.append(address);
    }

    const qint64 nowSeconds = now().toSecsSinceEpoch();
    // The channels the guides are matched against: 600,000 of them take a while
    // to list, so on the pool, never on the UI thread.
    struct Wanted
    {
        std::shared_ptr<const QList<m3u::XmltvChannel>> channels;
        int daysBack = kGuideDaysBackMinimum;
    };
    QFuture<Wanted> listing = QtConcurrent::run(providerWorkPool(), [library]() {
        QList<m3u::XmltvChannel> channels;
        int daysBack = kGuideDaysBackMinimum;
        // The playlist's own text, not copied: this list lives no longer than the reading,
        // which holds the library.
        const auto raw = [&](m3u::TextRef ref) {
            const QByteArrayView bytes = library->playlist().bytes(ref);
            return QByteArray::fromRawData(bytes.data(), bytes.size());
        };
        const m3u::M3uChannelRows &rows = *library->rows;
        channels.reserve(rows.size());
        for (qsizetype position = 0; position < rows.size(); ++position) {
            const m3u::M3uEntry &entry = library->playlist().entry(rows.entry(position));
            channels.append(m3u::XmltvChannel{raw(entry.tvgId), raw(entry.name), raw(entry.tvgName), entry.shiftSeconds});
            if (entry.catchupMode != m3u::CatchupMode::None)
                daysBack = std::max<int>(daysBack, archiveDays(entry.catchupDays));
        }
        // Its 1.8 million strings take the UI thread 100 ms to free.
        return Wanted{freedOnPool<const QList<m3u::XmltvChannel>>(new QList<m3u::XmltvChannel>(std::move(channels))), daysBack};
    });
    Wanted wanted = co_await listing;
    listing = {};
    std::shared_ptr<const QList<m3u::XmltvChannel>> shared = std::move(wanted.channels);
    const int daysBack = std::min(wanted.daysBack, kGuideDaysBackMaximum);
    const qint64 windowStart = nowSeconds - qint64(daysBack) * 86400;
    const qint64 windowEnd = nowSeconds + qint64(kGuideDaysAhead) * 86400;
    guide->total = int(shared->size());
    if (refused > 0)
        guide->errors.append(refused == 1 ? QStringLiteral("A guide address the playlist names was not read: only web addresses are read for a playlist from the network.")
                                          : QStringLiteral("%1 guide addresses the playlist names were not read: only web addresses are read for a playlist from the network.").arg(refused));
    for (const QString &address : std::as_const(addresses)) {
        if (!self)
            break;
        try {
            QCoro::Task<ReadGuide> read = readGuide(address, _apiClient, shared, windowStart, windowEnd);
            ReadGuide result = co_await std::move(read);
            guide->pieces.append(result.pieces);
            if (result.guide->error())
                guide->errors.append(*result.guide->error());
            guide->guides.push_back(std::move(*result.guide));
        } catch (const ProviderException &e) {
            guide->pieces.append(0);
            guide->errors.append(e.message());
        } catch (const std::exception &) {
            guide->pieces.append(0);
            guide->errors.append(QStringLiteral("The guide could not be read."));
        }
    }

    // A channel counts once, whichever guide matched it.
    for (qsizetype position = 0; position < shared->size(); ++position) {
        if (std::any_of(guide->guides.cbegin(), guide->guides.cend(),
                        [&](const m3u::XmltvGuide &g) { return g.hasChannel(position); }))
            ++guide->matched;
    }

    std::shared_ptr<const Guide> done = std::move(guide);
    if (self && _guideLoadId == id) {
        _guide = done;
        _guideLoadId = 0;
        _guidePending = {};
    }
    promise->addResult(done);
    promise->finish();
    // The reading's pieces, parser and tables were freed on the pool: handed back.
    returnFreedMemorySoon();
}

QList<EpgProgramme> M3uProvider::_programmesOf(const std::shared_ptr<const Library> &library, const std::shared_ptr<const Guide> &guide,
                                              const QString &channelId, const QDateTime &current, const GuideQuery &query)
{
    QList<EpgProgramme> programmes;
    if (!library || !guide)
        return programmes;
    const qsizetype position = library->channelPosition(channelId);
    if (position < 0)
        return programmes;
    for (const m3u::XmltvGuide &read : guide->guides) {
        if (!read.hasProgrammes(position))
            continue;
        programmes = query.upcomingAt ? read.upcomingFor(position, query.upcomingAt->toSecsSinceEpoch(), query.limit)
                                      : read.programmesFor(position);
        break;
    }
    const m3u::M3uEntry &entry = library->playlist().entry(library->rows->entry(position));
    const QDateTime archiveStart = current.addDays(-qint64(archiveDays(entry.catchupDays)));
    const bool archived = entry.catchupMode != m3u::CatchupMode::None;
    for (EpgProgramme &programme : programmes) {
        programme.nowPlaying = programme.start && programme.end && *programme.start <= current && current < *programme.end;
        programme.hasArchive = archived && programme.start && programme.end && *programme.end <= current && *programme.start >= archiveStart;
    }
    return programmes;
}

QCoro::Task<QList<EpgProgramme>> M3uProvider::getShortEpg(Channel channel, int limit, int shiftMinutes)
{
    QPointer<M3uProvider> self(this);
    QCoro::Task<std::shared_ptr<const Guide>> load = guide();
    co_await std::move(load);
    if (!self)
        throw ProviderException(QString::fromLatin1(kClosed));
    // What is over goes by the times the user sees: the guide's moved by the
    // manual shift. Only the few programmes asked for are made, from the
    // channel's table sorted by start, so a zap costs the same for any guide.
    const QDateTime current = now();
    GuideQuery query;
    query.upcomingAt = current.addSecs(-qint64(shiftMinutes) * 60);
    query.limit = std::clamp(limit, 1, 20);
    co_return _programmesOf(_library, _guide, channel.id, current, query);
}

QCoro::Task<QList<EpgProgramme>> M3uProvider::getFullEpg(Channel channel)
{
    QPointer<M3uProvider> self(this);
    QCoro::Task<std::shared_ptr<const Guide>> load = guide();
    co_await std::move(load);
    if (!self)
        throw ProviderException(QString::fromLatin1(kClosed));
    // Up to a month of a channel's programmes, with their texts and times: made on
    // the pool, not on the UI thread for every row of the grid.
    QFuture<QList<EpgProgramme>> making =
        QtConcurrent::run(providerWorkPool(), [library = _library, guide = _guide, id = channel.id, current = now()]() {
            return _programmesOf(library, guide, id, current, GuideQuery{});
        });
    QList<EpgProgramme> programmes = co_await making;
    co_return programmes;
}

QCoro::Task<QUrl> M3uProvider::resolveLiveStream(Channel channel)
{
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    const qsizetype index = loaded->entryOf(channel.id);
    if (index < 0)
        throw ProviderException(QStringLiteral("This channel is no longer in the playlist."));
    if (const std::optional<QString> reason = loaded->playlist().notPlayableReason(index))
        throw ProviderException(*reason);
    const QUrl address(loaded->playlist().text(loaded->playlist().entry(index).url));
    if (!address.isValid() || address.scheme().isEmpty())
        throw ProviderException(QStringLiteral("This channel does not have a valid stream address."));
    co_return address;
}

QCoro::Task<QUrl> M3uProvider::resolveMovieStream(Movie movie, std::optional<MovieDetails> details)
{
    if (details && details->directSource && details->directSource->isValid())
        co_return *details->directSource;
    if (movie.streamUrl && movie.streamUrl->isValid())
        co_return *movie.streamUrl;
    throw ProviderException(QStringLiteral("This movie does not have a valid stream address."));
}

QCoro::Task<QUrl> M3uProvider::resolveSeriesEpisodeStream(SeriesEpisode episode)
{
    if (episode.directSource && episode.directSource->isValid())
        co_return *episode.directSource;
    throw ProviderException(QStringLiteral("This episode does not have a valid stream address."));
}

QCoro::Task<QUrl> M3uProvider::resolveCatchupStream(Channel channel, EpgProgramme programme)
{
    QPointer<M3uProvider> self(this);
    QCoro::Task<std::shared_ptr<const Library>> load = library();
    const std::shared_ptr<const Library> loaded = co_await std::move(load);
    if (!self)
        throw ProviderException(QString::fromLatin1(kClosed));
    const qsizetype index = loaded->entryOf(channel.id);
    if (index < 0)
        throw ProviderException(QStringLiteral("This channel is no longer in the playlist."));
    const m3u::M3uPlaylist &playlist = loaded->playlist();
    if (playlist.entry(index).catchupMode == m3u::CatchupMode::None)
        throw ProviderException(QStringLiteral("Catch-up is not enabled for this channel."));
    if (const std::optional<QString> reason = playlist.notPlayableReason(index))
        throw ProviderException(*reason);
    if (!programme.start || !programme.end || *programme.end <= *programme.start)
        throw ProviderException(QStringLiteral("This programme does not have valid catch-up timing."));
    // A panel ("xc") names a programme by the guide's own wall clock: the offset the
    // guide wrote its start in, whatever the device's zone. Other templates keep the device's.
    QTimeZone zone = QTimeZone::systemTimeZone();
    if (playlist.entry(index).catchupMode == m3u::CatchupMode::Xtream && programme.startText) {
        const QString &text = *programme.startText;
        const QDateTime written(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                                QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")), QTimeZone::utc());
        if (written.isValid()) {
            if (const QTimeZone own(int(programme.start->secsTo(written))); own.isValid())
                zone = own;
        }
    }
    const std::optional<QString> address = playlist.catchupAddress(index, *programme.start, *programme.end, now(), zone);
    const QUrl url(address.value_or(QString()));
    if (!address || !url.isValid() || url.scheme().isEmpty())
        throw ProviderException(QStringLiteral("This channel does not say where its catch-up recordings are."));
    // The archive is served like the channel: it needs the channel's headers too.
    const HeaderItems headers = playlist.headers(index);
    if (!headers.isEmpty())
        _resolvedHeaders.insert(addressKey(url), headers);
    co_return url;
}

HeaderItems M3uProvider::playbackHeadersFor(const QUrl &uri) const
{
    const QString key = addressKey(uri);
    if (const auto found = _resolvedHeaders.constFind(key); found != _resolvedHeaders.constEnd())
        return *found;
    if (_library) {
        if (const auto found = _library->headersByAddress.constFind(key); found != _library->headersByAddress.constEnd())
            return *found;
    }
    return {};
}

std::optional<QUrl> M3uProvider::playbackProxyUri() const
{
    if (_networkConfig.customProxy())
        return _networkConfig.proxyUri;
    return std::nullopt;
}

QCoro::Task<void> M3uProvider::configureNetwork(NetworkRuntimeConfig config)
{
    // The proxy applies to the playlist, its guides and the player. Addresses
    // are used as written: a playlist's streams sit on many hosts, so no
    // securely resolved address is pinned for them.
    config.secureResolvedIpv4.reset();
    _networkConfig = config;
    _apiClient = std::make_shared<ApiClient>(config.customProxy() ? config.proxyUri : std::nullopt);
    co_return;
}

std::unique_ptr<PlaylistProvider> M3uProvider::makeTrialCopy() const
{
    return std::make_unique<M3uProvider>(_playlistAddress, _guideAddresses);
}

QCoro::Task<NetworkDiagnosticsReport> M3uProvider::runNetworkDiagnostics()
{
    QPointer<M3uProvider> self(this);
    NetworkDiagnosticsReport report;
    const NetworkRuntimeConfig config = _networkConfig;
    if (isLocalFile(_playlistAddress)) {
        report.summary = QStringLiteral("This playlist is read from a file on this computer; only its streams use the network.");
        report.networkTested = false;
        co_return report;
    }
    const QUrl address(_playlistAddress);
    const QString host = address.host();
    QElapsedTimer timer;

    timer.start();
    try {
        QCoro::Task<QStringList> lookup = NetworkPrivacyService::systemLookup(host);
        report.systemAddresses = co_await std::move(lookup);
    } catch (...) {
    }
    report.systemLookupMs = timer.elapsed();

    timer.restart();
    try {
        QCoro::Task<QStringList> lookup = NetworkPrivacyService::secureLookup(host, config.secureDnsProvider);
        report.secureAddresses = co_await std::move(lookup);
    } catch (...) {
    }
    report.secureLookupMs = timer.elapsed();
    if (!self)
        co_return report;

    timer.restart();
    try {
        // Reaching the playlist is enough: its first piece ends the reading.
        PieceConsumer first = [](QByteArrayView) { return false; };
        QCoro::Task<BodyReading> get = readBodyInPieces(_playlistAddress, _apiClient, QStringLiteral("playlist"), std::move(first));
        co_await std::move(get);
        report.apiReachable = true;
    } catch (const ProviderException &e) {
        report.apiError = e.toString();
    } catch (const std::exception &e) {
        report.apiError = QString::fromUtf8(e.what());
    }
    report.apiMs = timer.elapsed();
    if (!self)
        co_return report;
    report.httpsAvailable = address.scheme() == QLatin1String("https");

    if (config.customProxy() && config.proxyUri) {
        try {
            QCoro::Task<bool> reach = NetworkPrivacyService::canReachProxy(*config.proxyUri);
            report.proxyReachable = co_await std::move(reach);
        } catch (const std::exception &e) {
            report.proxyReachable = false;
            report.proxyError = QString::fromUtf8(e.what());
        }
    }

    if (report.systemAddresses.isEmpty() && !report.secureAddresses.isEmpty()) {
        report.summary = QStringLiteral("Secure DNS can resolve the provider while ") + platformName() + QStringLiteral(" DNS cannot. DNS interference or a local resolver problem is possible.");
    } else if (config.customProxy() && report.proxyReachable.value_or(false) && report.apiReachable) {
        report.summary = QStringLiteral("The custom proxy and provider API are reachable.");
    } else if (report.apiReachable) {
        report.summary = QStringLiteral("Provider connectivity looks healthy. Different DNS answers can be normal on CDN-backed services.");
    } else {
        report.summary = QStringLiteral("Velora could not confirm provider connectivity.");
    }
    co_return report;
}

} // namespace velora
