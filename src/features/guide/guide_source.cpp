#include "features/guide/guide_source.h"

#include "providers/playlist_provider.h"

#include <stdexcept>

namespace velora {

ProviderGuideSource::ProviderGuideSource(PlaylistProvider *provider)
    : _provider(provider)
{
}

QCoro::Task<QList<EpgProgramme>> ProviderGuideSource::channelGuide(Channel channel)
{
    if (!_provider)
        throw std::runtime_error("no playlist is open.");
    QCoro::Task<QList<EpgProgramme>> request = _provider->getFullEpg(std::move(channel));
    QList<EpgProgramme> programmes = co_await std::move(request);
    co_return programmes;
}

std::optional<int> ProviderGuideSource::keptDaysBack() const
{
    // An XMLTV guide (a playlist's, an Xtream panel's) keeps as many days back as the
    // longest archive of the channels, up to this bound; an Xtream channel's own
    // call reaches as far as its archive, which the grid offers up to the same bound.
    if (_provider)
        return PlaylistProvider::kMaxArchiveDays;
    return std::nullopt;
}

} // namespace velora
