#include "features/guide/guide_source.h"

#include "providers/m3u/m3u_provider.h"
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
    // An Xtream account's full guide comes from each channel's own call until
    // the panel's XMLTV guide has been read, and the provider does not say when
    // that is: its rows are taken to reach as far as the archive.
    if (_provider && _provider->kind() == PlaylistProvider::Kind::M3u)
        return M3uProvider::kGuideDaysBackMaximum;
    return std::nullopt;
}

} // namespace velora
