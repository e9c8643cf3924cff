/*
 * Holds libmpv names as null-terminated constants that go straight into its C calls. libmpv looks
 * names up by their text at run time, so a misspelt one still compiles and shows only as an error
 * from the call. Being inline, the constants can be included from several source files.
 */
#pragma once

// Every libmpv option, property, command and hook name the player uses.
namespace velora::mpv {

// Properties the service observes.
inline constexpr const char *kPause = "pause";
// Matters because the creation options set keep-open, which leaves a file open at its end.
inline constexpr const char *kEofReached = "eof-reached";
inline constexpr const char *kTimePos = "time-pos";
inline constexpr const char *kDuration = "duration";
inline constexpr const char *kVolume = "volume";
// Set while playback waits for the cache to fill, separately from kPause.
inline constexpr const char *kPausedForCache = "paused-for-cache";
inline constexpr const char *kCoreIdle = "core-idle";
inline constexpr const char *kAid = "aid";
inline constexpr const char *kSid = "sid";
inline constexpr const char *kTrackList = "track-list";
inline constexpr const char *kSubText = "sub-text";
inline constexpr const char *kDisplayWidth = "dwidth";
inline constexpr const char *kDisplayHeight = "dheight";

// Properties the service and the options write.
inline constexpr const char *kVid = "vid";
inline constexpr const char *kVo = "vo";
inline constexpr const char *kHttpProxy = "http-proxy";
// A list option: a header value containing a comma stays whole in the node form of writeNow().
inline constexpr const char *kHttpHeaderFields = "http-header-fields";
inline constexpr const char *kStart = "start";
inline constexpr const char *kEnd = "end";
inline constexpr const char *kAlang = "alang";
inline constexpr const char *kSlang = "slang";
inline constexpr const char *kSpeed = "speed";
inline constexpr const char *kVideoAspectOverride = "video-aspect-override";
inline constexpr const char *kSubVisibility = "sub-visibility";
inline constexpr const char *kKeepAspect = "keepaspect";

// Commands.
inline constexpr const char *kLoadFile = "loadfile";
inline constexpr const char *kStop = "stop";
inline constexpr const char *kPlaylistClear = "playlist-clear";
inline constexpr const char *kPlaylistPlayIndex = "playlist-play-index";
inline constexpr const char *kSeek = "seek";
inline constexpr const char *kCycle = "cycle";

// Hooks.
inline constexpr const char *kOnLoad = "on_load";
inline constexpr const char *kOnUnload = "on_unload";

} // namespace velora::mpv
