/*
 * Sends one stream address either to VLC or to the window's player, as a coroutine that may resume
 * after its screen, player or provider has gone. Guarded pointers and the alive callback are
 * therefore tested again after the waits, and a stale request ends quietly. A missing player is an
 * exception for whoever awaits the task.
 */
#include "features/live/stream_hand_off.h"

#include "core/player/external_player_service.h"
#include "providers/playlist_provider.h"

#include <stdexcept>

namespace velora {

PlayerService::Headers playerHeadersFor(const PlaylistProvider &provider, const QUrl &address)
{
    PlayerService::Headers headers;
    for (const auto &[name, value] : provider.playbackHeadersFor(address))
        headers.append({QString::fromLatin1(name), QString::fromUtf8(value)});
    return headers;
}

QCoro::Task<void> handOffStream(QPointer<PlayerService> player, QPointer<PlaylistProvider> provider, QUrl address, bool useVlc,
                                bool isLive, std::function<bool()> alive, std::function<void(bool)> playingExternally)
{
    // Capturing by reference holds across the waits because the parameters live in the coroutine's
    // own frame.
    const auto going = [&] { return alive() && provider; };
    if (!going())
        co_return;
    if (useVlc) {
        if (player) {
            QCoro::Task<void> stopping = player->stop();
            co_await std::move(stopping);
            if (!going())
                co_return;
        }
        QCoro::Task<void> handing =
            ExternalPlayerService::openInVlc(provider->externalPlaybackUri(address), std::nullopt, provider->playbackHeadersFor(address));
        co_await std::move(handing);
        // Only alive matters here: the provider has done its part, so its loss must not hide that
        // VLC took the stream.
        if (alive())
            playingExternally(true);
        co_return;
    }
    // Told before the player check, so the flag is already false when the exception below is
    // thrown.
    playingExternally(false);
    if (!player)
        throw std::runtime_error("the player is not available.");
    QCoro::Task<void> proxy = player->configureHttpProxy(provider->playbackProxyUri());
    co_await std::move(proxy);
    if (!going() || !player)
        co_return;
    QCoro::Task<void> opening = player->open(address, playerHeadersFor(*provider, address), isLive);
    co_await std::move(opening);
}

} // namespace velora
