#include "hub_library.h"

namespace velora {

namespace {

template<typename T>
QList<T> picked(const QList<T> &items, const IndexList &indexes)
{
    // Nothing dropped or moved: the provider's list itself, shared rather than copied.
    if (indexes.size() == items.size()) {
        bool identity = true;
        for (qsizetype i = 0; i < indexes.size() && identity; ++i)
            identity = indexes[i] == i;
        if (identity)
            return items;
    }
    QList<T> kept;
    kept.reserve(indexes.size());
    for (const int at : indexes)
        kept.append(items[at]);
    return kept;
}

// Nothing dropped or moved: the provider's list itself.
ChannelList pickedChannels(const ChannelList &channels, const IndexList &indexes)
{
    if (indexes.size() == channels.size()) {
        bool identity = true;
        for (qsizetype i = 0; i < indexes.size() && identity; ++i)
            identity = indexes[i] == i;
        if (identity)
            return channels;
    }
    return ChannelList(channels, indexes);
}

IdIndex positionsById(const ChannelList &channels)
{
    IdIndex index;
    index.reserve(channels.size());
    for (int i = 0; i < channels.size(); ++i)
        index.insert(channels.idAt(i), i);
    return index;
}

template<typename T>
IdIndex positionsById(const QList<T> &items)
{
    IdIndex index;
    index.reserve(items.size());
    for (int i = 0; i < items.size(); ++i)
        index.insert(items[i].id, i);
    return index;
}

OrderedIdSet idSet(const Value &stored)
{
    return OrderedIdSet(ContentOrganisationPreferences::_stringList(stored));
}

} // namespace

HubLibrary HubLibrary::build(const SharedList<Channel> &channels, const SharedList<Movie> &movies,
                             const SharedList<Series> &series,
                             const ContentOrganisationPreferences::StoredLibraryChoices &choices)
{
    using Organisation = ContentOrganisationPreferences;
    const ChannelList noChannels;
    const QList<Movie> noMovies;
    const QList<Series> noSeries;
    const ChannelList &allChannels = channels ? *channels : noChannels;
    const QList<Movie> &allMovies = movies ? *movies : noMovies;
    const QList<Series> &allSeries = series ? *series : noSeries;

    const IndexList channelOrder = Organisation::organiseLiveChannels(
        allChannels, idSet(choices.hiddenLiveCategories), idSet(choices.hiddenChannels),
        Organisation::_stringList(choices.allChannelsOrder));
    ChannelList shownChannels = pickedChannels(allChannels, channelOrder);
    QList<Movie> shownMovies = picked(allMovies, Organisation::withoutCategories(allMovies, idSet(choices.hiddenMovieCategories)));
    QList<Series> shownSeries = picked(allSeries, Organisation::withoutCategories(allSeries, idSet(choices.hiddenSeriesCategories)));

    HubLibrary library;
    library.channelsById = positionsById(shownChannels);
    library.moviesById = positionsById(shownMovies);
    library.seriesById = positionsById(shownSeries);
    for (qsizetype i = 0; i < shownChannels.size(); ++i) {
        if (shownChannels.tvArchiveAt(i))
            ++library.catchupCount;
    }
    library.catalogue = SearchCatalogue::build(std::move(shownChannels), std::move(shownMovies), std::move(shownSeries));
    return library;
}

} // namespace velora
