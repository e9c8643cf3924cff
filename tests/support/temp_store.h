#pragma once

#include "core/storage/app_storage.h"
#include "core/storage/store_file.h"
#include "support/await.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velora::test {

// A store folder that lives as long as the test needs it.
struct TempStore
{
    QTemporaryDir dir;

    QString path() const { return dir.path(); }
    QString logPath() const;
    QByteArray logBytes() const;
    void writeLog(const QByteArray &bytes) const;

    // An AppStorage on this folder, opened.
    std::unique_ptr<AppStorage> open() const;
};

} // namespace velora::test
