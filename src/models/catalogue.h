#pragma once

#include "models/channel_list.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <type_traits>
#include <optional>

namespace velora::json {
class JsonObject;
}

// The records of a provider's library. Immutable values built by lenient
// readers: a record is always produced, malformed fields give defaults.
namespace velora {

// An absolute http or https address with a host, or none.
std::optional<QUrl> absoluteHttpAddress(const std::optional<QString> &text);

struct ContentCategory
{
    QString id;
    QString name = QStringLiteral("Unknown");

    static ContentCategory fromJson(const json::JsonObject &map);
    bool operator==(const ContentCategory &) const = default;
};

struct Channel
{
    QString id;
    QString name = QStringLiteral("Unknown channel");
    QString categoryId;
    std::optional<QString> logoUrl;
    std::optional<QString> epgChannelId;
    std::optional<QUrl> streamUrl; // may be a relative reference
    bool tvArchive = false;
    qint64 tvArchiveDuration = 0;

    static Channel fromJson(const json::JsonObject &map);
    bool operator==(const Channel &) const = default;
};

struct Movie
{
    QString id;
    QString name = QStringLiteral("Unknown movie");
    QString categoryId;
    std::optional<QString> posterUrl;
    std::optional<double> rating;
    std::optional<QString> containerExtension;
    std::optional<QUrl> streamUrl; // always has a scheme

    static Movie fromJson(const json::JsonObject &map);
    bool operator==(const Movie &) const = default;
};

struct Series
{
    QString id;
    QString name = QStringLiteral("Unknown series");
    QString categoryId;
    std::optional<QString> coverUrl;
    std::optional<double> rating;
    std::optional<QString> plot;
    std::optional<QString> genre;
    std::optional<QString> releaseDate;

    static Series fromJson(const json::JsonObject &map);
    bool operator==(const Series &) const = default;
};

// Library lists are loaded once and shared read-only by every caller. Channel
// lists may be tables whose records are built on request (ChannelList).
template<typename T>
struct SharedListOf
{
    using type = std::shared_ptr<const QList<T>>;
};
template<>
struct SharedListOf<Channel>
{
    using type = std::shared_ptr<const ChannelList>;
};
template<typename T>
using SharedList = typename SharedListOf<T>::type;

// A shared list of these records.
template<typename T>
SharedList<T> makeSharedList(QList<T> items)
{
    return std::make_shared<const typename SharedList<T>::element_type>(std::move(items));
}

// The items of a shared list in one category, in list order; the list itself for none.
template<typename T>
SharedList<T> inCategory(const SharedList<T> &list, const QString &categoryId)
{
    if (categoryId.isEmpty())
        return list;
    if constexpr (std::is_same_v<T, Channel>) {
        QList<int> positions;
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (list->categoryIdAt(i) == categoryId)
                positions.append(int(i));
        }
        return std::make_shared<const ChannelList>(*list, std::move(positions));
    } else {
        auto filtered = std::make_shared<QList<T>>();
        for (const T &item : *list) {
            if (item.categoryId == categoryId)
                filtered->append(item);
        }
        return filtered;
    }
}

// A shared channel list of these records.
inline SharedList<Channel> sharedChannels(QList<Channel> channels = {})
{
    return std::make_shared<const ChannelList>(std::move(channels));
}

} // namespace velora
