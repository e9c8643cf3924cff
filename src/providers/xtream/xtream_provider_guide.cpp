// The panel's whole XMLTV guide (xmltv.php): read once per session as it
// arrives, matched to the live channels by their epg_channel_id, and used for
// their full and short guides once read.
#include "xtream_provider.h"

#include "core/memory/freed_memory.h"
#include "providers/body_stream.h"
#include "providers/m3u/m3u_provider.h"
#include "providers/provider_exception.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace velora {

QCoro::Task<std::shared_ptr<const XtreamProvider::PanelGuide>> XtreamProvider::panelGuide()
{
    if (_panelGuide) {
        std::shared_ptr<const PanelGuide> cached = _panelGuide;
        co_return cached;
    }
    // Taken before the load starts, which may finish before it returns.
    QFuture<std::shared_ptr<const PanelGuide>> future = _panelGuidePending;
    if (!_panelGuideLoading) {
        auto promise = std::make_shared<QPromise<std::shared_ptr<const PanelGuide>>>();
        promise->start();
        future = promise->future();
        _panelGuidePending = future;
        _panelGuideLoading = true;
        // Runs on its own; every caller waits on the shared future.
        _runPanelGuideLoad(_generation, promise);
    }
    std::shared_ptr<const PanelGuide> read = co_await future;
    co_return read;
}

QCoro::Task<void> XtreamProvider::_runPanelGuideLoad(int generation, std::shared_ptr<QPromise<std::shared_ptr<const PanelGuide>>> promise)
{
    QPointer<XtreamProvider> self(this);
    // Its programme tables take the UI thread a frame or more to free.
    std::shared_ptr<PanelGuide> out = freedOnPool(new PanelGuide);
    try {
        QCoro::Task<SharedList<Channel>> load = getLiveChannels();
        const SharedList<Channel> channels = co_await std::move(load);
        if (!self)
            throw ProviderException(QStringLiteral("The playlist is no longer connected."));

        // Matched by epg_channel_id only: the panel's names are its own, and a
        // name match could hand a channel another's programmes. Listed on the pool:
        // tens of thousands of channels take a while.
        struct Wanted
        {
            std::shared_ptr<const QList<m3u::XmltvChannel>> channels;
            qint64 daysBack = 1;
        };
        QFuture<Wanted> listing = QtConcurrent::run(providerWorkPool(), [channels, out]() {
            auto wanted = freedOnPool(new QList<m3u::XmltvChannel>);
            wanted->reserve(channels->size());
            out->position.reserve(channels->size());
            qint64 daysBack = 1;
            for (qsizetype i = 0; i < channels->size(); ++i) {
                const Channel &channel = channels->at(i);
                wanted->append(m3u::XmltvChannel{channel.epgChannelId.value_or(QString()), {}, {}, 0});
                out->position.insert(channel.id, i);
                if (channel.tvArchive)
                    daysBack = std::max<qint64>(daysBack, archiveDays(channel.tvArchiveDuration));
            }
            return Wanted{std::move(wanted), std::min<qint64>(daysBack, M3uProvider::kGuideDaysBackMaximum)};
        });
        Wanted listed = co_await listing;
        listing = {};
        const qint64 daysBack = listed.daysBack;
        std::shared_ptr<const QList<m3u::XmltvChannel>> wanted = std::move(listed.channels);
        const qint64 now = QDateTime::currentSecsSinceEpoch();

        QUrl address = _buildPathUri({QStringLiteral("xmltv.php")});
        address.setQuery(QString::fromLatin1(ApiClient::encodeQuery(
                             {{QStringLiteral("username"), _credentials.username}, {QStringLiteral("password"), _credentials.password}})),
                         QUrl::StrictMode);
        // The address carries the password: messages name "the guide", never the address.
        QCoro::Task<ReadGuide> read = readGuide(address.toString(QUrl::FullyEncoded), _apiClient, std::move(wanted),
                                                now - daysBack * 86400, now + qint64(kPanelGuideDaysAhead) * 86400,
                                                _requestHeadersFor(address));
        ReadGuide result = co_await std::move(read);
        out->pieces = result.pieces;
        out->error = result.guide->error();
        out->guide = std::move(*result.guide);
        if (!out->error && out->guide.matchedChannels() == 0)
            out->error = QStringLiteral("The guide names none of the channels.");
    } catch (const ProviderException &e) {
        out->error = e.message();
    } catch (const std::exception &) {
        out->error = QStringLiteral("The guide could not be read.");
    }
    std::shared_ptr<const PanelGuide> done = std::move(out);
    if (self && _generation == generation) {
        _panelGuide = done;
        _panelGuideLoading = false;
        _panelGuidePending = {};
    }
    promise->addResult(done);
    promise->finish();
    // The reading's pieces, parser and tables were freed on the pool: handed back.
    returnFreedMemorySoon();
}

std::optional<QList<EpgProgramme>> XtreamProvider::_panelProgrammes(const std::shared_ptr<const PanelGuide> &guide, const Channel &channel,
                                                                   const QDateTime &now, std::optional<QDateTime> upcomingAt, qsizetype limit)
{
    if (!guide || !guide->usable())
        return std::nullopt;
    const qsizetype position = guide->position.value(channel.id, -1);
    if (!guide->guide.hasChannel(position))
        return std::nullopt;
    QList<EpgProgramme> programmes = upcomingAt ? guide->guide.upcomingFor(position, upcomingAt->toSecsSinceEpoch(), limit)
                                                : guide->guide.programmesFor(position);
    const QDateTime archiveStart = now.addDays(-std::max<qint64>(channel.tvArchiveDuration, 0));
    for (EpgProgramme &programme : programmes) {
        programme.nowPlaying = programme.start && programme.end && *programme.start <= now && now < *programme.end;
        programme.hasArchive = channel.tvArchive && programme.start && programme.end && *programme.end <= now && *programme.start >= archiveStart;
    }
    return programmes;
}

} // namespace velora
