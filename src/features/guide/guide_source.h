#pragma once

#include "models/catalogue.h"
#include "models/epg_programme.h"

#include <QList>
#include <QPointer>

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
};

// The provider's full guide table, one request per channel.
class ProviderGuideSource final : public GuideSource
{
public:
    explicit ProviderGuideSource(PlaylistProvider *provider);
    QCoro::Task<QList<EpgProgramme>> channelGuide(Channel channel) override;

private:
    QPointer<PlaylistProvider> _provider;
};

} // namespace velora
