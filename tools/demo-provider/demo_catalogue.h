#pragma once

#include <QByteArray>
#include <QString>

// A synthetic Xtream catalogue that looks like what real providers send:
// identifiers sometimes numbers and sometimes texts, "null" texts, empty
// strings, missing keys. The same seed and sizes give the same bytes.
namespace velora::demo {

struct CatalogueSize
{
    int channels = 36;
    int movies = 48;
    int series = 18;
    quint32 seed = 7;
};

struct Catalogue
{
    QByteArray account;
    QByteArray liveCategories;
    QByteArray movieCategories;
    QByteArray seriesCategories;
    QByteArray liveStreams;
    QByteArray movies;
    QByteArray series;
};

// baseUrl is where pictures are served ("http://127.0.0.1:8787").
Catalogue generateCatalogue(const CatalogueSize &size, const QString &baseUrl);

// Display name of a channel, a movie or a series, as the catalogue gives it.
QString channelName(int index);
QString movieName(int index);
QString seriesName(int index);
// Name of the category the catalogue files a live channel or a movie under.
QString liveCategoryName(int channelIndex, int channels);
QString movieCategoryName(int movieIndex, int movies);

} // namespace velora::demo
