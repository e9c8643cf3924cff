#pragma once

#include "core/network/api_client.h"
#include "core/network/network_diagnostics.h"
#include "core/network/network_runtime_config.h"
#include "models/catalogue.h"
#include "models/details.h"
#include "models/epg_programme.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <algorithm>
#include <memory>
#include <optional>

namespace velora {

// What the screens ask of an open playlist, whatever kind it is: its library
// lists, details, guide, stream addresses, and how the player reaches them.
// Lives on the UI thread. Failures are ProviderException with the message the
// screen shows.
class PlaylistProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Providers are created when a playlist connects")

public:
    enum class Kind { Xtream, M3u };
    Q_ENUM(Kind)

    using QObject::QObject;
    ~PlaylistProvider() override = default;

    virtual Kind kind() const = 0;

    // An archive whose length a playlist does not say is taken to reach this many days back.
    static constexpr int kUnsaidArchiveDays = 7;
    // The furthest back an archive is taken to reach (and a whole-playlist guide keeps).
    static constexpr int kMaxArchiveDays = 30;
    // How many days back a channel's archive reaches: what its playlist says, a
    // week when it says nothing, at most kMaxArchiveDays.
    static int archiveDays(qint64 said)
    {
        return int(std::min<qint64>(said > 0 ? said : kUnsaidArchiveDays, kMaxArchiveDays));
    }

    // Library (each list loaded once, shared by concurrent callers).
    virtual QCoro::Task<SharedList<ContentCategory>> getLiveCategories() = 0;
    virtual QCoro::Task<SharedList<ContentCategory>> getMovieCategories() = 0;
    virtual QCoro::Task<SharedList<ContentCategory>> getSeriesCategories() = 0;
    virtual QCoro::Task<SharedList<Channel>> getLiveChannels(QString categoryId = {}) = 0;
    virtual QCoro::Task<SharedList<Movie>> getMovies(QString categoryId = {}) = 0;
    virtual QCoro::Task<SharedList<Series>> getSeries(QString categoryId = {}) = 0;
    // The next list request reads the playlist again.
    virtual void invalidateLibraryCache() = 0;
    // Loads what the category columns need ahead of the first screen; always completes.
    virtual QCoro::Task<void> prewarmNavigationMetadata() = 0;
    // Why a whole section (movies, series) can never have entries for this
    // playlist; none when it may have some.
    virtual std::optional<QString> sectionUnavailableReason(const QString &section) const
    {
        Q_UNUSED(section);
        return std::nullopt;
    }

    // Details (never cached).
    virtual QCoro::Task<MovieDetails> getMovieDetails(Movie movie) = 0;
    virtual QCoro::Task<SeriesDetails> getSeriesDetails(Series series) = 0;

    // Guide.
    // The channel's programme on now and those after it. shiftMinutes: the user's
    // guide shift; what is over goes by the shifted times (a read guide filters by
    // them; a server's own short guide is taken as it comes).
    virtual QCoro::Task<QList<EpgProgramme>> getShortEpg(Channel channel, int limit, int shiftMinutes = 0) = 0;
    virtual QCoro::Task<QList<EpgProgramme>> getFullEpg(Channel channel) = 0;

    // Stream addresses.
    virtual QCoro::Task<QUrl> resolveLiveStream(Channel channel) = 0;
    virtual QCoro::Task<QUrl> resolveMovieStream(Movie movie, std::optional<MovieDetails> details = std::nullopt) = 0;
    virtual QCoro::Task<QUrl> resolveSeriesEpisodeStream(SeriesEpisode episode) = 0;
    virtual QCoro::Task<QUrl> resolveCatchupStream(Channel channel, EpgProgramme programme) = 0;
    // "auto", "ts" or "m3u8"; playlists whose entries carry their own addresses ignore it.
    virtual void setLiveStreamFormat(const QString &format) = 0;

    // How the player reaches an address this provider resolved.
    virtual HeaderItems playbackHeadersFor(const QUrl &uri) const = 0;
    virtual QUrl externalPlaybackUri(const QUrl &uri) const = 0;
    virtual std::optional<QUrl> playbackProxyUri() const = 0;

    // Connection mode (proxy, DNS-over-HTTPS) for every request that follows.
    virtual QCoro::Task<void> configureNetwork(NetworkRuntimeConfig config) = 0;
    virtual const NetworkRuntimeConfig &networkConfig() const = 0;
    // A second provider for the same playlist with a connection of its own, to
    // try a connection mode without touching this one.
    virtual std::unique_ptr<PlaylistProvider> makeTrialCopy() const = 0;
    // Diagnostics; always completes.
    virtual QCoro::Task<NetworkDiagnosticsReport> runNetworkDiagnostics() = 0;
    // The host the playlist is read from, for the About rows; empty for a local file.
    virtual QString sourceHost() const = 0;
};

// The threads that decode and map provider answers.
QThreadPool *providerWorkPool();

// Shares an object that is freed on the provider pool, whichever holder lets it
// go last: the tables of a playlist of 600,000 entries take the UI thread tens
// of milliseconds to free, and a screen, a pending answer or the provider may be
// the last to hold them. Without an application (its end) it is freed at once.
template<typename T>
std::shared_ptr<T> freedOnPool(T *object)
{
    return std::shared_ptr<T>(object, [](T *held) {
        if (QCoreApplication::instance())
            providerWorkPool()->start([held] { delete held; });
        else
            delete held;
    });
}

} // namespace velora
