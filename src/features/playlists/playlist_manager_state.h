#pragma once

#include "features/playlists/open_playlists.h"
#include "models/xtream_profile.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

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

public:
    explicit PlaylistManagerState(QObject *parent = nullptr);

    OpenPlaylists *playlists() const { return _playlists; }
    void setPlaylists(OpenPlaylists *playlists);

    QVariantList tiles() const;
    QString countLine() const;

    Q_INVOKABLE void switchTo(const QString &id);
    Q_INVOKABLE void add() { _add(); }
    // The confirmation dialog's texts for a playlist: title, text, confirm.
    Q_INVOKABLE QVariantMap removalDialog(const QString &id) const;
    // After the user confirmed the dialog.
    Q_INVOKABLE void remove(const QString &id) { _remove(id); }

    QCoro::Task<void> _add();
    QCoro::Task<void> _remove(QString id);

signals:
    void playlistsChanged();
    // The page closes itself.
    void closeRequested();

private:
    const XtreamProfile *profile(const QString &id) const;

    QPointer<OpenPlaylists> _playlists;
    QList<XtreamProfile> _profiles;
    QString _activeId;
};

} // namespace velora
