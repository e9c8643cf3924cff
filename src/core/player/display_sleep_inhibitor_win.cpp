#include "core/player/display_sleep_inhibitor.h"

#include <windows.h>

namespace velora {

// The execution state belongs to the calling thread; every call comes from the UI thread.
void DisplaySleepInhibitor::platformInhibit()
{
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) != 0)
        setInhibiting(true);
}

void DisplaySleepInhibitor::platformRelease()
{
    SetThreadExecutionState(ES_CONTINUOUS);
    setInhibiting(false);
}

} // namespace velora
