/*
 * Joins the three lists and their name indexes into one catalogue. The indexes are built before
 * the lists are moved away, so that position n in an index stands for item n of its list.
 */
#include "search_catalogue.h"

namespace velora {

std::shared_ptr<const SearchCatalogue> SearchCatalogue::build(ChannelList channels, QList<Movie> movies,
                                                              QList<Series> series)
{
    auto catalogue = std::make_shared<SearchCatalogue>();
    catalogue->channelNames = NameIndex::ofChannels(channels);
    catalogue->movieNames = NameIndex::of(movies, [](const Movie &m) { return m.name; });
    catalogue->seriesNames = NameIndex::of(series, [](const Series &s) { return s.name; });
    catalogue->channels = std::move(channels);
    catalogue->movies = std::move(movies);
    catalogue->series = std::move(series);
    return catalogue;
}

} // namespace velora
