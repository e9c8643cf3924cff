// Opens a store and writes "key-<i>" = "value-<i>" for i = 0, 1, ... without end,
// printing "ack <i>" once each write has completed. A test kills it midway.
#include "core/storage/app_storage.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

namespace {

QCoro::Task<void> writeForever(velora::AppStorage *storage)
{
    co_await storage->initialize();
    std::printf("open\n");
    std::fflush(stdout);
    const QString padding(200, QLatin1Char('x'));
    for (int i = 0;; ++i) {
        co_await storage->write(QStringLiteral("key-%1").arg(i % 500), QStringLiteral("value-%1-").arg(i) + padding);
        std::printf("ack %d\n", i);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    velora::AppStorage storage(QString::fromLocal8Bit(argv[1]));
    QTimer::singleShot(0, &app, [&] { writeForever(&storage); });
    return app.exec();
}
