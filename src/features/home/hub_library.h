#pragma once

#include "features/live/id_collections.h"
#include "features/search/search_catalogue.h"
#include "features/settings/content_organisation_preferences.h"
#include "models/catalogue.h"

#include <memory>

namespace velora {

// The library as the hub shows it: the visible channels (organised), movies and
// series (provider order), lookup tables from id to position, and the number of
// channels with catch-up. Built whole by build(), which touches no store and no
// QObject, so a catalogue of 170,000 items is organised off the UI thread.
struct HubLibrary
{
    std::shared_ptr<const SearchCatalogue> catalogue = std::make_shared<const SearchCatalogue>();
    // Each id's position in its list; a later item with the same id replaces an earlier one.
    IdIndex channelsById;
    IdIndex moviesById;
    IdIndex seriesById;
    int catchupCount = 0;

    const ChannelList &channels() const { return catalogue->channels; }
    const QList<Movie> &movies() const { return catalogue->movies; }
    const QList<Series> &series() const { return catalogue->series; }

    static HubLibrary build(const SharedList<Channel> &channels, const SharedList<Movie> &movies,
                            const SharedList<Series> &series,
                            const ContentOrganisationPreferences::StoredLibraryChoices &choices);
};

} // namespace velora
