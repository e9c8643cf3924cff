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

} // namespace velora
