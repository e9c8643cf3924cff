#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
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

// Library lists are loaded once and shared read-only by every caller.
template<typename T>
using SharedList = std::shared_ptr<const QList<T>>;

} // namespace velora
