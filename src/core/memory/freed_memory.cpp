/*
 * Returns freed heap pages to the system after a quiet spell and caps the number of glibc arenas;
 * with another C library both functions do nothing.
 */
#include "core/memory/freed_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velora {

void returnFreedMemorySoon()
{
#if defined(__GLIBC__)
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        timer->setInterval(750);
        QObject::connect(timer, &QTimer::timeout, application, [] {
            // Trimming walks every heap; a worker does it, off the UI thread.
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
        });
    }
    // Restarts a countdown already running: calls at 0, 300 and 600 ms give one trim, at about
    // 1350 ms.
    timer->start();
#endif
}

void limitAllocatorHeaps()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace velora
