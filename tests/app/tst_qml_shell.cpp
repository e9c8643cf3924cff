/*
 * Chooses the Material style before any Controls load, then gives each QML engine the qrc import
 * path and the port of a local server kept open for the whole run.
 */
#include "app/qml_plugins.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTcpServer>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QtQuickTest>


class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // Takes connections and never answers: a picture from it stays loading.
        _silent.listen(QHostAddress::LocalHost);
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // The system picks the port, so the QML tests read it from here.
        engine->rootContext()->setContextProperty(QStringLiteral("silentServerPort"), _silent.serverPort());
    }

private:
    QTcpServer _silent;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_shell, Setup)
#include "tst_qml_shell.moc"
