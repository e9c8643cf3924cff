#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velora {

// Keeps the display awake while `active` (video is playing). On Linux through
// the freedesktop screen-saver service on the session bus, on Windows through
// the thread execution state.
class DisplaySleepInhibitor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool inhibiting READ inhibiting NOTIFY inhibitingChanged)

public:
    explicit DisplaySleepInhibitor(QObject *parent = nullptr);
    ~DisplaySleepInhibitor() override;

    bool active() const { return _active; }
    void setActive(bool active);
    // True once the platform confirmed the request.
    bool inhibiting() const { return _inhibiting; }

signals:
    void activeChanged();
    void inhibitingChanged();

private:
    void platformInhibit();
    void platformRelease();
    void setInhibiting(bool value);

    bool _active = false;
    bool _inhibiting = false;
    quint32 _cookie = 0;
    quint64 _generation = 0;
};

} // namespace velora
