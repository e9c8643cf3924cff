#include "keyboard_use.h"

#include <QCoreApplication>
#include <QEvent>

namespace velora {

KeyboardUse::KeyboardUse(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

bool KeyboardUse::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setActive(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::Wheel:
        setActive(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardUse::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    emit activeChanged();
}

} // namespace velora
