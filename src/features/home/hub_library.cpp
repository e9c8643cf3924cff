/*
 * Turns the provider's full lists and the user's stored choices into the library the hub shows.
 * build() first works out which positions stay and in what order, then makes the shown lists, then
 * the id tables and the catch-up count from those lists, and finally moves the lists into the
 * search catalogue. The tables hold positions in the shown lists, so lists and tables belong
 * together and are replaced as one.
 */
#include "hub_library.h"

namespace velora {

namespace {

// Nothing dropped or moved: the provider's list itself can be shown, not a copy.
bool keepsEverything(const IndexList &indexes, qsizetype size)
{
    // The size alone is not enough, as a reordering keeps it: for three items, 0, 1, 2 passes
    // while 1, 0, 2 fails at the first position.
    if (indexes.size() != size)
        return false;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        if (indexes[i] != i)
            return false;
    }
    return true;
}

template<typename T>
QList<T> picked(const QList<T> &items, const IndexList &indexes)
{
    // Returning the list itself shares its data through QList's implicit sharing, so a large
    // untouched list costs no copy.
    if (keepsEverything(indexes, items.size()))
        return items;
    QList<T> kept;
    kept.reserve(indexes.size());
    for (const int at : indexes)
        kept.append(items[at]);
    return kept;
}

ChannelList pickedChannels(const ChannelList &channels, const IndexList &indexes)
{
    return keepsEverything(indexes, channels.size()) ? channels : ChannelList(channels, indexes);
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
    // Built from the shown lists, not the provider's: if the first of three channels is hidden,
    // the second is found at position 0. This has to happen before the lists are moved away below.
    library.channelsById = positionsById(shownChannels);
    library.moviesById = positionsById(shownMovies);
    library.seriesById = positionsById(shownSeries);
    // Counts shown channels only, so a hidden channel with an archive is left out.
    for (qsizetype i = 0; i < shownChannels.size(); ++i) {
        if (shownChannels.tvArchiveAt(i))
            ++library.catchupCount;
    }
    library.catalogue = SearchCatalogue::build(std::move(shownChannels), std::move(shownMovies), std::move(shownSeries));
    return library;
}

} // namespace velora
