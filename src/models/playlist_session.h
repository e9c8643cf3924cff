#pragma once

#include "models/xtream_account.h"
#include "models/xtream_profile.h"

#include <QPointer>

#include <memory>

namespace velora {

class PlaylistProvider;

// An open, connected playlist. The root screen owns the provider through its
// sessions; screens that borrow it hold a QPointer.
struct PlaylistSession
{
    XtreamProfile profile;
    XtreamAccount account;
    std::shared_ptr<PlaylistProvider> provider;
};

} // namespace velora
