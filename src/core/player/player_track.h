#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velora {

// One audio or subtitle track as the player reports it. "auto" and "no" stand
// for the automatic choice and for off.
struct PlayerTrack
{
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;

    static PlayerTrack automatic() { return {QStringLiteral("auto"), std::nullopt, std::nullopt}; }
    static PlayerTrack off() { return {QStringLiteral("no"), std::nullopt, std::nullopt}; }
    bool isSpecial() const { return id == QLatin1String("auto") || id == QLatin1String("no"); }

    QVariantMap toVariant() const
    {
        return {{QStringLiteral("id"), id},
                {QStringLiteral("title"), title.value_or(QString())},
                {QStringLiteral("language"), language.value_or(QString())}};
    }
    bool operator==(const PlayerTrack &) const = default;
};

using PlayerTrackList = QList<PlayerTrack>;

} // namespace velora
