#pragma once

#include "features/search/name_index.h"
#include "models/catalogue.h"

#include <QList>

#include <memory>

namespace velora {

// The library one search looks through: the three visible lists with their names
// indexed. Built once per library load (off the UI thread), then shared read-only by
// the hub and every search page opened on it.
struct SearchCatalogue
{
    ChannelList channels;
    QList<Movie> movies;
    QList<Series> series;
    NameIndex channelNames;
    NameIndex movieNames;
    NameIndex seriesNames;

    static std::shared_ptr<const SearchCatalogue> build(ChannelList channels, QList<Movie> movies, QList<Series> series);
};

} // namespace velora
