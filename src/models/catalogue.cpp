#include "catalogue.h"

#include "core/json/json_value.h"

namespace velora {

using json::catalogueText;
using json::nullableDouble;
using json::text;
using json::trimmedText;

// A provider's own address replaces the one built from the stream id, so only
// an address a player can fetch as it is counts: "null", a relative path (which
// a player would open as a local file) or another scheme (file, or one of the
// player's own protocols) keep the built one.
std::optional<QUrl> absoluteHttpAddress(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

ContentCategory ContentCategory::fromJson(const json::JsonObject &map)
{
    ContentCategory c;
    c.id = text(map.first({"category_id", "id"}));
    c.name = text(map.first({"category_name", "name"}), QStringLiteral("Unknown"));
    return c;
}

Channel Channel::fromJson(const json::JsonObject &map)
{
    Channel c;
    c.id = text(map.first({"stream_id", "id"}));
    c.name = text(map.first({"name"}), QStringLiteral("Unknown channel"));
    c.categoryId = text(map.first({"category_id"}));
    c.logoUrl = trimmedText(map.first({"stream_icon", "logo"}));
    c.epgChannelId = trimmedText(map.first({"epg_channel_id", "tvg_id"}));
    c.streamUrl = absoluteHttpAddress(trimmedText(map.first({"stream_url", "url"})));
    c.tvArchive = json::asBool(map.first({"tv_archive", "has_archive"}));
    c.tvArchiveDuration = json::nullableInt(map.first({"tv_archive_duration"})).value_or(0);
    return c;
}

Movie Movie::fromJson(const json::JsonObject &map)
{
    Movie m;
    m.id = text(map.first({"stream_id", "id"}));
    m.name = text(map.first({"name"}), QStringLiteral("Unknown movie"));
    m.categoryId = text(map.first({"category_id"}));
    m.posterUrl = catalogueText(map.first({"stream_icon", "cover", "poster"}));
    m.rating = nullableDouble(map.first({"rating", "rating_5based"}));
    m.containerExtension = catalogueText(map.first({"container_extension"}));
    m.streamUrl = absoluteHttpAddress(catalogueText(map.first({"stream_url", "url"})));
    return m;
}

Series Series::fromJson(const json::JsonObject &map)
{
    Series s;
    s.id = text(map.first({"series_id", "id"}));
    s.name = text(map.first({"name"}), QStringLiteral("Unknown series"));
    s.categoryId = text(map.first({"category_id"}));
    s.coverUrl = catalogueText(map.first({"cover", "cover_big", "stream_icon", "poster"}));
    s.rating = nullableDouble(map.first({"rating", "rating_5based"}));
    s.plot = catalogueText(map.first({"plot", "description"}));
    s.genre = catalogueText(map.first({"genre"}));
    s.releaseDate = catalogueText(map.first({"releaseDate", "release_date"}));
    return s;
}

} // namespace velora
