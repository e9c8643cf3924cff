#pragma once

// The static QML plugins a program that shows the window imports: the views' module
// and the modules of the layers below it. Include once, in the program's main file,
// and link velora_qml.
#include <QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(VeloraPlugin)
Q_IMPORT_QML_PLUGIN(Velora_CorePlugin)
Q_IMPORT_QML_PLUGIN(Velora_ProvidersPlugin)
Q_IMPORT_QML_PLUGIN(Velora_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Velora_FeaturesPlugin)
