/*
 * Cancels once and for good: the abort runs first, then the waiting callbacks, and whatever is
 * registered later runs at once.
 */
#include "features/playlists/connection_cancel.h"

namespace velora {

void ConnectionCancel::cancel()
{
    if (_cancelled)
        return;
    // Set before anything runs, so a nested cancel() returns immediately.
    _cancelled = true;
    if (_abort)
        _abort();
    const std::vector<std::function<void()>> callbacks = std::move(_callbacks);
    _callbacks.clear();
    for (const auto &callback : callbacks)
        callback();
}

void ConnectionCancel::setAbort(std::function<void()> abort)
{
    _abort = std::move(abort);
    if (_cancelled && _abort)
        _abort();
}

void ConnectionCancel::onCancel(std::function<void()> callback)
{
    if (_cancelled)
        callback();
    else
        _callbacks.push_back(std::move(callback));
}

} // namespace velora
