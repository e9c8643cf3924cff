/*
 * Tracks whether the display should stay awake and passes each change to the platform functions,
 * which report success back through setInhibiting.
 */
#include "core/player/display_sleep_inhibitor.h"

namespace velora {

DisplaySleepInhibitor::DisplaySleepInhibitor(QObject *parent)
    : QObject(parent)
{
}

DisplaySleepInhibitor::~DisplaySleepInhibitor()
{
    if (_active)
        platformRelease();
}

void DisplaySleepInhibitor::setActive(bool active)
{
    if (_active == active)
        return;
    // State and generation change before the platform call, because the Linux reply handler
    // captures and compares them.
    _active = active;
    ++_generation;
    if (active)
        platformInhibit();
    else
        platformRelease();
    emit activeChanged();
}

void DisplaySleepInhibitor::setInhibiting(bool value)
{
    if (std::exchange(_inhibiting, value) != value)
        emit inhibitingChanged();
}

} // namespace velora
