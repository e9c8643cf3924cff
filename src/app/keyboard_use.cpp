#include "keyboard_use.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace velora {

KeyboardUse::KeyboardUse(QObject *parent)
    : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

namespace {

bool isEnter(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The enabled button or closed drop-down that has the keyboard's focus in the window
// the event is for; Space presses the one and opens the other. (An open drop-down's
// list has the focus itself and takes Enter as its choice.)
QQuickItem *focusedButton(QObject *watched)
{
    auto *window = qobject_cast<QQuickWindow *>(watched);
    QQuickItem *item = window ? window->activeFocusItem() : nullptr;
    if (!item || !item->isEnabled())
        return nullptr;
    if (item->inherits("QQuickAbstractButton"))
        return item;
    if (item->inherits("QQuickComboBox")) {
        const QObject *popup = item->property("popup").value<QObject *>();
        return popup && !popup->property("visible").toBool() ? item : nullptr;
    }
    return nullptr;
}

} // namespace

bool KeyboardUse::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (event->type() == QEvent::KeyPress)
            setActive(true);
        // Windows only: the same event reaches the filter again for each item it is
        // delivered to.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!isEnter(key) || key->isAutoRepeat())
            break;
        if (focusedButton(watched)) {
            QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(watched, &space);
            return true;
        }
        break;
    }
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
