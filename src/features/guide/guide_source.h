#pragma once

#include "models/catalogue.h"
#include "models/epg_programme.h"

#include <QList>
#include <QPointer>

#include <optional>

#include <QCoroTask>

namespace velora {

class PlaylistProvider;

// Where the guide grid reads a channel's programmes from. The provider's
// per-channel full guide is one source; a whole-playlist guide file read once
// (XMLTV) is another, and answers every channel from memory.
class GuideSource
{
public:
    virtual ~GuideSource() = default;

    // The channel's whole guide, past programmes included, in the source's order.
    // Fails with the source's error; an unknown channel gives an empty list.
    virtual QCoro::Task<QList<EpgProgramme>> channelGuide(Channel channel) = 0;
    // The grid no longer needs the running request for this channel: a source that
    // can stop it ends that request soon (its answer is dropped, whatever it is).
    // The grid counts the request as running until it ends.
    virtual void cancel(const QString &channelId) { Q_UNUSED(channelId); }
    // How many days back the source's programmes can reach: a whole-playlist
    // guide is read for a window of days and keeps nothing older, whatever the
    // channels' archives. None for a source that asks the server for each
    // channel's guide, which reaches as far back as the channel's archive.
    virtual std::optional<int> keptDaysBack() const { return std::nullopt; }
};

// The provider's full guide table, one request per channel.
class ProviderGuideSource final : public GuideSource
{
public:
    explicit ProviderGuideSource(PlaylistProvider *provider);
    QCoro::Task<QList<EpgProgramme>> channelGuide(Channel channel) override;
    // The XMLTV guides of either kind keep at most PlaylistProvider::kMaxArchiveDays back.
    std::optional<int> keptDaysBack() const override;

private:
    QPointer<PlaylistProvider> _provider;
};

} // namespace velora
