#pragma once

#include "core/player/player_service.h"

#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <functional>

namespace velora {

class PlaylistProvider;

// Plays a resolved stream address where the settings say: with VLC, the
// window's player is stopped and the address (its host name restored) goes to
// VLC; otherwise the window's player opens it through the provider's playback
// proxy with the headers the address needs. alive says whether the screen that
// asked may still act; it is asked after every wait, and nothing more happens
// once it says no. playingExternally is told where the stream went, before the
// player opens in the window and after VLC has taken it.
// The request headers the window's player sends for address, as the provider
// gives them: their bytes are the playlist's own UTF-8, passed on as they are.
PlayerService::Headers playerHeadersFor(const PlaylistProvider &provider, const QUrl &address);

QCoro::Task<void> handOffStream(QPointer<PlayerService> player, QPointer<PlaylistProvider> provider, QUrl address, bool useVlc,
                                bool isLive, std::function<bool()> alive, std::function<void(bool)> playingExternally);

} // namespace velora
