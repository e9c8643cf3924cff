#pragma once

#include "features/playlists/open_playlists.h"
#include "core/platform_name.h"
#include "models/xtream_profile.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace velora {

// The playlist manager: a snapshot of the open playlists taken when the page
// opens; every action goes through the root screen's operations.
class PlaylistManagerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::OpenPlaylists *playlists READ playlists WRITE setPlaylists NOTIFY playlistsChanged)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY playlistsChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY playlistsChanged)
    // Saved playlists that cannot be read: id, name and the line shown.
    Q_PROPERTY(QVariantList unreadable READ unreadable NOTIFY playlistsChanged)
    Q_PROPERTY(QString platformName READ platformName CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // The operating system as the texts that name its services say it.
    static QString platformName() { return velora::platformName(); }
    explicit PlaylistManagerState(QObject *parent = nullptr);

    OpenPlaylists *playlists() const { return _playlists; }
    void setPlaylists(OpenPlaylists *playlists);

    QVariantList tiles() const;
    // "N entries could not be read · Guide matched N of M channels" for the open M3U playlist with that id; else empty.
    QString readingLine(const QString &id) const;
    QString countLine() const;
    // Why the last add or removal failed; the page stays open to show it.
    QString error() const { return _error.value_or(QString()); }

    Q_INVOKABLE void switchTo(const QString &id);
    Q_INVOKABLE void add();
    // The confirmation dialog's texts for a playlist: title, text, confirm.
    Q_INVOKABLE QVariantMap removalDialog(const QString &id) const;
    // After the user confirmed the dialog.
    Q_INVOKABLE void remove(const QString &id);
    QVariantList unreadable() const;
    // Deletes a saved playlist that cannot be read, with its login.
    Q_INVOKABLE void removeUnreadable(const QString &id);
    QCoro::Task<void> _removeUnreadable(QString id);

    QCoro::Task<void> _add();
    QCoro::Task<void> _remove(QString id);

signals:
    void playlistsChanged();
    void errorChanged();
    // The page closes itself.
    void closeRequested();

private:
    const XtreamProfile *profile(const QString &id) const;
    void setError(std::optional<QString> error);

    QPointer<OpenPlaylists> _playlists;
    QList<XtreamProfile> _profiles;
    QString _activeId;
    std::optional<QString> _error;
};

} // namespace velora
