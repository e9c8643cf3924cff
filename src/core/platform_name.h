#pragma once

#include <QString>

namespace velora {

// The operating system the program runs on, as texts that name its services
// say it ("Windows secure storage", "this Linux account", "macOS DNS").
inline QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#else
    return QStringLiteral("Linux");
#endif
}

} // namespace velora
