#pragma once

#include <QLoggingCategory>

#include <exception>

namespace velora {

// Failures of work a screen starts and nobody waits for (a write in the background,
// a clean-up): nothing on screen depends on them, so they leave a line here.
Q_DECLARE_LOGGING_CATEGORY(lcScreens)

// A failure handler for startTask that logs what failed and why.
inline auto logFailure(const char *what)
{
    return [what](const std::exception &error) { qCWarning(lcScreens, "%s failed: %s", what, error.what()); };
}

} // namespace velora
