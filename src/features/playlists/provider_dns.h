#pragma once

#include "core/remote/remote_provider_catalog.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace velora {

// The address a playlist that follows a managed server moves to.
// Raises FormatError when the entry's address is no usable server address.
QUrl managedServerAddress(const RemoteProviderEntry &entry);
// Addresses are the same server when their normalised forms are equal.
bool sameServerAddress(const QUrl &a, const QUrl &b);

// Asks the user which managed server a playlist set up by hand belongs to. The
// view shows the question on requested and answers with answer(): the row of
// the chosen entry, or -1 for "Cancel" and a dismissed dialog. One question at
// a time: a second one while the first is up gets none.
class ProviderDnsChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that asks")
    Q_PROPERTY(QString playlistName READ playlistName NOTIFY requested)
    Q_PROPERTY(QStringList labels READ labels NOTIFY requested)

public:
    using QObject::QObject;

    QString playlistName() const { return _playlistName; }
    QStringList labels() const { return _labels; }
    bool asking() const { return _asking; }

    QCoro::Task<std::optional<RemoteProviderEntry>> chooseProviderDns(RemoteProviderCatalog catalog, QString playlistName);
    Q_INVOKABLE void answer(int row) { emit answered(row); }

signals:
    void requested();
    void answered(int row);

private:
    QString _playlistName;
    QStringList _labels;
    bool _asking = false;
};

} // namespace velora
