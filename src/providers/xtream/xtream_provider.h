#pragma once

#include "core/json/json_value.h"
#include "providers/playlist_provider.h"
#include "core/network/api_client.h"
#include "core/network/network_diagnostics.h"
#include "core/network/network_runtime_config.h"
#include "models/catalogue.h"
#include "models/details.h"
#include "models/epg_programme.h"
#include "models/xtream_account.h"
#include "providers/m3u/xmltv_guide.h"
#include "providers/xtream/xtream_credentials.h"

#include <QFuture>
#include <QHash>
#include <QThreadPool>
#include <QPromise>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velora {

// One open playlist's provider: its addresses, its API calls, its library
// caches and its account. Lives on the UI thread.
class XtreamProvider : public PlaylistProvider
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Providers are created when a playlist connects")

public:
    // Raises FormatError when serverAddress is not a usable http/https address.
    XtreamProvider(XtreamCredentials credentials, const QString &serverAddress, QObject *parent = nullptr);
    ~XtreamProvider() override;

    Kind kind() const override { return Kind::Xtream; }

    static QUrl normalizeServerUri(const QString &text);
    // RFC 3986 path-segment encoding.
    static QString encodePathSegment(const QString &segment);
    static QUrl _uriWithoutQueryOrFragment(const QUrl &uri, const QStringList &segments);
    static QString _hostHeader(const QUrl &uri);
    // The non-empty path segments of uri, percent-decoded.
    static QStringList _pathSegments(const QUrl &uri);

    QUrl configuredServerUri() const { return _configuredServerUri; }
    QUrl serverUri() const { return _serverUri; }
    const XtreamCredentials &credentials() const { return _credentials; }
    const std::optional<XtreamAccount> &account() const { return _account; }
    QString liveStreamFormat() const { return _liveStreamFormat; }
    const NetworkRuntimeConfig &networkConfig() const override { return _networkConfig; }
    std::shared_ptr<ApiClient> apiClient() const { return _apiClient; }

    QUrl _effectiveBaseUri() const;
    QUrl _buildPathUri(const QStringList &segments) const;
    HeaderItems _requestHeadersFor(const QUrl &uri) const;

    // One API call; the decoded JSON answer (parsed off the UI thread).
    QCoro::Task<json::JsonDocument> _request(QString action = {}, QueryItems extraQuery = {});

    // Library (each list loaded once, shared by concurrent callers).
    QCoro::Task<SharedList<ContentCategory>> getLiveCategories() override;
    QCoro::Task<SharedList<ContentCategory>> getMovieCategories() override;
    QCoro::Task<SharedList<ContentCategory>> getSeriesCategories() override;
    QCoro::Task<SharedList<Channel>> getLiveChannels(QString categoryId = {}) override;
    QCoro::Task<SharedList<Movie>> getMovies(QString categoryId = {}) override;
    QCoro::Task<SharedList<Series>> getSeries(QString categoryId = {}) override;
    void invalidateLibraryCache() override;
    QCoro::Task<void> prewarmNavigationMetadata() override;

    // Account.
    QCoro::Task<XtreamAccount> validateAccount();

    // Details (never cached).
    QCoro::Task<MovieDetails> getMovieDetails(Movie movie) override;
    QCoro::Task<SeriesDetails> getSeriesDetails(Series series) override;

    // Guide.
    QCoro::Task<QList<EpgProgramme>> getShortEpg(Channel channel, int limit, int shiftMinutes = 0) override;
    QCoro::Task<QList<EpgProgramme>> getFullEpg(Channel channel) override;

    // The panel's whole XMLTV guide (xmltv.php), matched to the live channels by
    // their epg_channel_id. Read once per session (again after
    // invalidateLibraryCache), as it arrives; shared by concurrent callers.
    // Never raises: a panel without one, or one that could not be read, gives a
    // guide with its error, and the per-channel calls answer instead.
    struct PanelGuide
    {
        m3u::XmltvGuide guide;
        QHash<QString, qsizetype> position; // channel id -> index of the channels the guide was matched against
        std::optional<QString> error;       // why it is not used
        int pieces = 0;                     // pieces the body came in
        bool usable() const { return !error && guide.matchedChannels() > 0; }
    };
    QCoro::Task<std::shared_ptr<const PanelGuide>> panelGuide();
    // How far around now the panel guide's programmes are kept.
    static constexpr int kPanelGuideDaysAhead = 3;

    // Stream addresses.
    QCoro::Task<QUrl> resolveLiveStream(Channel channel) override;
    QCoro::Task<QUrl> resolveMovieStream(Movie movie, std::optional<MovieDetails> details = std::nullopt) override;
    QCoro::Task<QUrl> resolveSeriesEpisodeStream(SeriesEpisode episode) override;
    QCoro::Task<QUrl> resolveCatchupStream(Channel channel, EpgProgramme programme) override;
    // "auto", "ts" or "m3u8" (after trimming and lower-casing); anything else is "auto".
    void setLiveStreamFormat(const QString &format) override;
    QString _preferredLiveExtension() const;
    static QString _normaliseExtension(const std::optional<QString> &extension);
    static QString _archiveStart(const EpgProgramme &programme);
    HeaderItems playbackHeadersFor(const QUrl &uri) const override;
    QUrl externalPlaybackUri(const QUrl &uri) const override;
    std::optional<QUrl> playbackProxyUri() const override;

    // Connection mode: HTTPS probe, proxy client and DNS-over-HTTPS pinning.
    QCoro::Task<void> configureNetwork(NetworkRuntimeConfig config) override;
    static QUrl _httpsCandidate(const QUrl &uri);
    QCoro::Task<bool> _probeServer(QUrl candidate);

    // Diagnostics; always completes.
    QCoro::Task<NetworkDiagnosticsReport> runNetworkDiagnostics() override;
    std::unique_ptr<PlaylistProvider> makeTrialCopy() const override;
    QString sourceHost() const override { return _serverUri.host(); }

    // Set by the connection mode (configureNetwork); tests set them directly.
    void setServerUri(const QUrl &uri) { _serverUri = uri; }
    void setNetworkConfig(const NetworkRuntimeConfig &config) { _networkConfig = config; }
    void setApiClient(std::shared_ptr<ApiClient> client) { _apiClient = std::move(client); }

private:
    // Sends one API call; transport failures become ProviderException.
    QCoro::Task<ApiResponse> _send(QString action, QueryItems extraQuery) const;

    template<typename T>
    struct ListSlot
    {
        SharedList<T> cached;
        QFuture<SharedList<T>> pending;
        quint64 pendingId = 0;
    };

    template<typename T>
    QCoro::Task<SharedList<T>> _loadList(ListSlot<T> XtreamProvider::*slot, QString action);
    template<typename T>
    QCoro::Task<void> _runLoad(ListSlot<T> XtreamProvider::*slot, QString action, quint64 id, int generation,
                               std::shared_ptr<QPromise<SharedList<T>>> promise);
    template<typename T>
    QCoro::Task<SharedList<T>> _requestList(QString action);
    bool _pinnedHost(const QUrl &uri) const;
    QCoro::Task<void> _runPanelGuideLoad(int generation, std::shared_ptr<QPromise<std::shared_ptr<const PanelGuide>>> promise);
    // The channel's programmes from the panel's guide (all, or with upcomingAt what is
    // still on then, at most limit); none when the guide is not read or lacks the channel.
    static std::optional<QList<EpgProgramme>> _panelProgrammes(const std::shared_ptr<const PanelGuide> &guide, const Channel &channel,
                                                               const QDateTime &now, std::optional<QDateTime> upcomingAt = std::nullopt,
                                                               qsizetype limit = 0);
    QUrl _streamUri(const QString &kind, const QStringList &tail) const;

    QUrl _configuredServerUri;
    QUrl _serverUri;
    XtreamCredentials _credentials;
    std::shared_ptr<ApiClient> _apiClient;
    std::optional<XtreamAccount> _account;
    QString _liveStreamFormat = QStringLiteral("auto");
    NetworkRuntimeConfig _networkConfig;

    ListSlot<ContentCategory> _liveCategories;
    ListSlot<ContentCategory> _movieCategories;
    ListSlot<ContentCategory> _seriesCategories;
    ListSlot<Channel> _liveChannels;
    ListSlot<Movie> _movies;
    ListSlot<Series> _series;
    int _generation = 0;
    quint64 _nextLoadId = 1;
    std::shared_ptr<const PanelGuide> _panelGuide;
    QFuture<std::shared_ptr<const PanelGuide>> _panelGuidePending;
    bool _panelGuideLoading = false;
};

// Decodes a response with a status into JSON, or raises the provider's
// ProviderException. Safe on any thread; takes the body over.
json::JsonDocument decodeProviderResponse(ApiResponse response);

// Turns a list answer into records; raises ProviderException when it is no list.
template<typename T>
QList<T> mapProviderList(const json::JsonDocument &document);

} // namespace velora
