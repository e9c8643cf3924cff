#pragma once

#include "providers/m3u/m3u_channel_rows.h"
#include "providers/m3u/m3u_playlist.h"
#include "providers/m3u/xmltv_guide.h"
#include "providers/playlist_provider.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velora {

// One XMLTV guide read as it arrives and matched against channels.
struct ReadGuide
{
    std::shared_ptr<m3u::XmltvGuide> guide; // with its error when it could not be read to its end
    int pieces = 0;                         // pieces the body came in
};
// Reads the guide at address (http/https or a local file), keeping programmes of
// channels inside [windowStart, windowEnd). Raises ProviderException when no body
// can be read ("Could not reach the guide address.", "The guide address returned HTTP 404.").
QCoro::Task<ReadGuide> readGuide(QString address, std::shared_ptr<ApiClient> client,
                                 std::shared_ptr<const QList<m3u::XmltvChannel>> channels, qint64 windowStart, qint64 windowEnd,
                                 HeaderItems headers = {});

// A playlist read from an M3U file (an http/https address or a file on this
// computer) and its XMLTV guides, behind the same operations as an Xtream
// account. The playlist is read once (and again after invalidateLibraryCache),
// parsed on the thread pool; its records are built there too.
class M3uProvider : public PlaylistProvider
{
    Q_OBJECT

public:
    // What one reading of the playlist gives the screens.
    struct Library
    {
        std::shared_ptr<const m3u::M3uPlaylist> table;
        std::shared_ptr<const m3u::EntryIds> ids;          // record id <-> playlist entry
        SharedList<ContentCategory> liveCategories;
        SharedList<ContentCategory> movieCategories;
        SharedList<ContentCategory> seriesCategories;
        // Built from the playlist's rows when asked for: 600,000 channel records
        // would cost several times the playlist's text.
        SharedList<Channel> channels;
        QHash<QString, SharedList<Channel>> channelsByCategory; // picks of channels
        SharedList<Movie> movies;
        SharedList<Series> series;
        std::shared_ptr<const m3u::M3uChannelRows> rows;   // what channels reads: channels[i] -> playlist entry
        std::vector<qint32> channelOfEntry;                // playlist entry -> index in channels, or -1
        QHash<QString, QList<qsizetype>> seriesEpisodes;   // series id -> its entries, in playlist order
        QHash<QString, HeaderItems> headersByAddress;      // entries whose streams need request headers

        const m3u::M3uPlaylist &playlist() const { return *table; }
        // The playlist entry of a record id, or -1.
        qsizetype entryOf(const QString &id) const { return ids->find(id); }
        // The index in channels of a channel id, or -1.
        qsizetype channelPosition(const QString &id) const
        {
            const qsizetype entry = entryOf(id);
            return entry < 0 ? -1 : channelOfEntry[size_t(entry)];
        }
    };

    // The guides matched against one reading of the playlist.
    struct Guide
    {
        std::vector<m3u::XmltvGuide> guides; // in the order their addresses were given
        QStringList errors;                  // one per guide that failed, without its address
        int matched = 0;                     // channels with programmes from any guide
        int total = 0;
        QList<int> pieces;                   // pieces each guide arrived in, in address order
        QString matchMessage() const;
    };

    // playlistAddress: http/https address or a local file (a path or file: URL).
    // guideAddresses: the user's guide addresses, read besides the playlist's own.
    // Raises FormatError when the playlist address is neither.
    M3uProvider(QString playlistAddress, QStringList guideAddresses = {}, QObject *parent = nullptr);
    ~M3uProvider() override;

    Kind kind() const override { return Kind::M3u; }

    // The address as given, and the guide addresses the user added.
    QString playlistAddress() const { return _playlistAddress; }
    QStringList userGuideAddresses() const { return _guideAddresses; }
    // A playlist address the program accepts, or FormatError with the message the add screen shows.
    static QString normalisePlaylistAddress(const QString &text);
    static bool isLocalFile(const QString &address);

    // Reads the playlist (once; shared by concurrent callers). Raises
    // ProviderException when it cannot be fetched or is not a playlist.
    QCoro::Task<std::shared_ptr<const Library>> library();
    // Reads the guides (once per reading of the playlist); never raises: a
    // guide that fails is named in Guide::errors.
    QCoro::Task<std::shared_ptr<const Guide>> guide();

    // "N entries could not be read" for the last reading, else empty.
    QString unreadableMessage() const;
    // "Guide matched N of M channels" once the guide was read, else empty.
    QString guideMessage() const;

    QCoro::Task<SharedList<ContentCategory>> getLiveCategories() override;
    QCoro::Task<SharedList<ContentCategory>> getMovieCategories() override;
    QCoro::Task<SharedList<ContentCategory>> getSeriesCategories() override;
    QCoro::Task<SharedList<Channel>> getLiveChannels(QString categoryId = {}) override;
    QCoro::Task<SharedList<Movie>> getMovies(QString categoryId = {}) override;
    QCoro::Task<SharedList<Series>> getSeries(QString categoryId = {}) override;
    void invalidateLibraryCache() override;
    QCoro::Task<void> prewarmNavigationMetadata() override;
    std::optional<QString> sectionUnavailableReason(const QString &section) const override;

    QCoro::Task<MovieDetails> getMovieDetails(Movie movie) override;
    QCoro::Task<SeriesDetails> getSeriesDetails(Series series) override;

    QCoro::Task<QList<EpgProgramme>> getShortEpg(Channel channel, int limit, int shiftMinutes = 0) override;
    QCoro::Task<QList<EpgProgramme>> getFullEpg(Channel channel) override;

    QCoro::Task<QUrl> resolveLiveStream(Channel channel) override;
    QCoro::Task<QUrl> resolveMovieStream(Movie movie, std::optional<MovieDetails> details = std::nullopt) override;
    QCoro::Task<QUrl> resolveSeriesEpisodeStream(SeriesEpisode episode) override;
    QCoro::Task<QUrl> resolveCatchupStream(Channel channel, EpgProgramme programme) override;
    void setLiveStreamFormat(const QString &) override {}

    HeaderItems playbackHeadersFor(const QUrl &uri) const override;
    QUrl externalPlaybackUri(const QUrl &uri) const override { return uri; }
    std::optional<QUrl> playbackProxyUri() const override;

    QCoro::Task<void> configureNetwork(NetworkRuntimeConfig config) override;
    const NetworkRuntimeConfig &networkConfig() const override { return _networkConfig; }
    std::unique_ptr<PlaylistProvider> makeTrialCopy() const override;
    QCoro::Task<NetworkDiagnosticsReport> runNetworkDiagnostics() override;
    QString sourceHost() const override;

    // Set by the connection mode (configureNetwork); tests set a client of their own.
    void setApiClient(std::shared_ptr<ApiClient> client) { _apiClient = std::move(client); }
    // The clock of guide and catch-up rules; tests set it.
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    QDateTime now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    // How far around now guide programmes are kept.
    static constexpr int kGuideDaysAhead = 3;
    static constexpr int kGuideDaysBackMinimum = 1;
    // As far back as an archive is offered: days the guide did not keep would show
    // in the guide grid as rows of nothing.
    static constexpr int kGuideDaysBackMaximum = kMaxArchiveDays;

    // Reads a playlist body (plain or gzip) into the library; safe on any thread.
    // Raises ProviderException when the body is not a playlist.
    static std::shared_ptr<Library> buildLibrary(QByteArray body);
    // The library of a playlist read as it arrived; bodyError: the body's
    // compressed data was damaged (raised when no entry could be read).
    static std::shared_ptr<Library> buildLibrary(m3u::M3uPlaylist playlist, std::optional<QString> bodyError);
    // Pieces the last reading of the playlist and of each guide came in (as read; for tests and figures).
    int playlistPieces() const { return _playlistPieces; }

    // A series name and its season and episode from an episode's title ("Show S01E02"), when it has them.
    struct EpisodeName
    {
        QString series;
        int season = 1;
        int episode = 0;
    };
    static EpisodeName splitEpisodeName(const QString &title);

    // Stops the reading of the playlist at its next piece: the user gave up on a
    // connection that took too long. Readings of the playlist after this fail.
    void cancelReading() { _cancelled->store(true); }

private:
    QCoro::Task<void> _runLibraryLoad(quint64 id, std::shared_ptr<QPromise<std::shared_ptr<const Library>>> promise);
    QCoro::Task<void> _runGuideLoad(quint64 id, std::shared_ptr<const Library> library,
                                    std::shared_ptr<QPromise<std::shared_ptr<const Guide>>> promise);
    // The entry behind a record of the last reading, or -1.
    qsizetype _entryOf(const QString &id) const;
    // The guide of the first guide that has the channel's programmes: the whole of
    // it, or (upcoming) what is still on at that instant, at most limit.
    struct GuideQuery
    {
        std::optional<QDateTime> upcomingAt;
        qsizetype limit = 0;
    };
    static QList<EpgProgramme> _programmesOf(const std::shared_ptr<const Library> &library, const std::shared_ptr<const Guide> &guide,
                                             const QString &channelId, const QDateTime &current, const GuideQuery &query);

    QString _playlistAddress;
    QStringList _guideAddresses;
    std::shared_ptr<ApiClient> _apiClient;
    NetworkRuntimeConfig _networkConfig;
    std::function<QDateTime()> _clock;

    std::shared_ptr<const Library> _library;
    QFuture<std::shared_ptr<const Library>> _libraryPending;
    quint64 _libraryLoadId = 0;
    std::shared_ptr<const Guide> _guide;
    QFuture<std::shared_ptr<const Guide>> _guidePending;
    quint64 _guideLoadId = 0;
    quint64 _nextLoadId = 1;
    int _playlistPieces = 0;
    std::shared_ptr<std::atomic_bool> _cancelled = std::make_shared<std::atomic_bool>(false);
    // Catch-up addresses handed out, with the headers of their channel.
    QHash<QString, HeaderItems> _resolvedHeaders;
};

} // namespace velora
