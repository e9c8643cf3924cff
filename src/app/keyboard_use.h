#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velora {

// Whether the user is working the program from the keyboard: true from the first key
// press until the next mouse press, touch or wheel turn. The focus ring shows only
// then, as a control's own focus mark would after Tab but not after a click.
// It also lets Enter press the focused button, as Space does: Qt Quick's buttons
// only know Space.
class KeyboardUse : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    explicit KeyboardUse(QObject *parent = nullptr);

    bool active() const { return _active; }

signals:
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setActive(bool active);

    bool _active = false;
};

} // namespace velora
