#pragma once

#include <QObject>

class QQmlApplicationEngine;

namespace velora {

class AppStorage;

// The application root: given the opened store, it shows the window whose only
// first page is the root screen.
class VeloraApp
{
public:
    explicit VeloraApp(AppStorage *storage);

    // Registers the image provider and loads the window. Returns false when the
    // window could not be created.
    bool start(QQmlApplicationEngine &engine) const;

    AppStorage *storage() const { return _storage; }

private:
    AppStorage *_storage;
};

} // namespace velora
