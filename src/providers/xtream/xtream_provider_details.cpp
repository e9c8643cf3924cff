// Movie and series details, and the programme guide of a channel.
#include "xtream_provider.h"

#include "providers/provider_exception.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <optional>

namespace velora {

QCoro::Task<MovieDetails> XtreamProvider::getMovieDetails(Movie movie)
{
    if (movie.id.trimmed().isEmpty())
        throw ProviderException(QStringLiteral("This movie does not have a valid stream ID."));
    QCoro::Task<json::JsonDocument> request = _request(QStringLiteral("get_vod_info"), {{QStringLiteral("vod_id"), movie.id}});
    const json::JsonDocument answer = co_await std::move(request);
    if (!answer.root().isObject())
        throw ProviderException(QStringLiteral("The Xtream server returned an unexpected movie response."));
    co_return MovieDetails::fromXtreamResponse(answer.root(), movie);
}

QCoro::Task<SeriesDetails> XtreamProvider::getSeriesDetails(Series series)
{
    if (series.id.trimmed().isEmpty())
        throw ProviderException(QStringLiteral("This series does not have a valid series ID."));
    QCoro::Task<json::JsonDocument> request = _request(QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), series.id}});
    const json::JsonDocument answer = co_await std::move(request);
    if (!answer.root().isObject())
        throw ProviderException(QStringLiteral("The Xtream server returned an unexpected series response."));
    co_return SeriesDetails::fromXtreamResponse(answer.root(), series);
}

namespace {

// A guide answer as its list of entries; none when the answer holds no list key.
QList<EpgProgramme> programmesOf(const json::JsonDocument &answer, std::initializer_list<std::string_view> listKeys,
                                 const QString &shapeError)
{
    json::JsonValue value = answer.root();
    if (value.isNull())
        return {};
    if (value.isObject()) {
        const auto inner = value.toObject().first(listKeys);
        if (!inner)
            return {};
        value = *inner;
    }
    if (!value.isArray())
        throw ProviderException(shapeError);
    QList<EpgProgramme> programmes;
    value.toArray().forEach([&](const json::JsonValue &element) {
        if (element.isObject())
            programmes.append(EpgProgramme::fromJson(element.toObject()));
    });
    return programmes;
}

} // namespace

QCoro::Task<QList<EpgProgramme>> XtreamProvider::getShortEpg(Channel channel, int limit, int shiftMinutes)
{
    if (channel.id.trimmed().isEmpty())
        co_return QList<EpgProgramme>();
    const int clamped = std::clamp(limit, 1, 20);
    // NOW and NEXT from the panel's guide once it has been read (the full guide's
    // first request reads it); the per-channel call otherwise. What is over goes by
    // the shifted times the user sees; only the programmes returned are made.
    const QDateTime current = QDateTime::currentDateTime();
    if (std::optional<QList<EpgProgramme>> upcoming =
            _panelProgrammes(_panelGuide, channel, current, current.addSecs(-qint64(shiftMinutes) * 60), clamped))
        co_return std::move(*upcoming);
    QCoro::Task<json::JsonDocument> request = _request(
        QStringLiteral("get_short_epg"), {{QStringLiteral("stream_id"), channel.id}, {QStringLiteral("limit"), QString::number(clamped)}});
    const json::JsonDocument answer = co_await std::move(request);
    co_return programmesOf(answer, {"epg_listings"}, QStringLiteral("The Xtream server returned an unexpected EPG response."));
}

QCoro::Task<QList<EpgProgramme>> XtreamProvider::getFullEpg(Channel channel)
{
    if (channel.id.trimmed().isEmpty())
        co_return QList<EpgProgramme>();
    // The panel's whole guide is read once, in the background, on the first
    // request; until it has been read (and when the panel serves none) each
    // channel's guide comes from its own call, so no row waits for the whole guide.
    // It starts once the channel list it is matched against has been read (the
    // screens that ask for a full guide have read it), so it never adds a list read.
    if (!_panelGuide && !_panelGuideLoading && _liveChannels.cached) {
        QCoro::Task<std::shared_ptr<const PanelGuide>> start = panelGuide();
        Q_UNUSED(start);
    }
    if (_panelGuide && _panelGuide->usable()) {
        // Up to a month of the channel's programmes with their texts: made on the pool.
        QFuture<std::optional<QList<EpgProgramme>>> making =
            QtConcurrent::run(providerWorkPool(), [guide = _panelGuide, channel, current = QDateTime::currentDateTime()]() {
                return _panelProgrammes(guide, channel, current);
            });
        QPointer<XtreamProvider> self(this);
        std::optional<QList<EpgProgramme>> programmes = co_await making;
        if (!self)
            throw ProviderException(QStringLiteral("The playlist is no longer connected."));
        if (programmes)
            co_return std::move(*programmes);
    }
    QCoro::Task<ApiResponse> send = _send(QStringLiteral("get_simple_data_table"), {{QStringLiteral("stream_id"), channel.id}});
    ApiResponse response = co_await std::move(send);
    // A full guide can hold tens of thousands of entries, each with encoded texts and
    // times to read: decoding and mapping happen on the thread pool, as for the catalogue.
    struct Outcome
    {
        QList<EpgProgramme> programmes;
        std::optional<ProviderException> error;
    };
    QFuture<Outcome> job = QtConcurrent::run(providerWorkPool(), [response = std::move(response)]() mutable {
        try {
            const json::JsonDocument answer = decodeProviderResponse(std::move(response));
            return Outcome{programmesOf(answer, {"epg_listings", "data"},
                                        QStringLiteral("The Xtream server returned an unexpected full EPG response.")),
                           std::nullopt};
        } catch (const ProviderException &e) {
            return Outcome{{}, e};
        }
    });
    Outcome outcome = co_await job;
    if (outcome.error)
        throw *outcome.error;
    co_return std::move(outcome.programmes);
}

} // namespace velora
