#pragma once

#include "features/root/root_screen_state.h"
#include "models/xtream_profile.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace velora {

// The playlist manager: a snapshot of the open playlists taken when the page
// opens; every action goes through the root screen.
class PlaylistManagerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::RootScreenState *root READ root WRITE setRoot NOTIFY rootChanged)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY rootChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY rootChanged)

public:
    explicit PlaylistManagerState(QObject *parent = nullptr);

    RootScreenState *root() const { return _root; }
    void setRoot(RootScreenState *root);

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
    void rootChanged();
    // The page closes itself.
    void closeRequested();

private:
    const XtreamProfile *profile(const QString &id) const;

    QPointer<RootScreenState> _root;
    QList<XtreamProfile> _profiles;
    QString _activeId;
};

} // namespace velora
