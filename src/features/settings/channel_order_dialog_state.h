#pragma once

#include "features/live/id_collections.h"
#include "features/settings/content_organisation_preferences.h"
#include "features/settings/organised_list_model.h"
#include "models/catalogue.h"
#include "providers/playlist_provider.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace velora {



// The channel order dialog of one live category: its channels in the user's
// order, each hidden or visible. Every change is saved at once; closing only
// closes.
class ChannelOrderDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the content organisation screen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(velora::OrganisedListModel *channels READ channels CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY closed)

public:
    ChannelOrderDialogState(ContentCategory category, PlaylistProvider *provider, ContentOrganisationPreferences preferences,
                            QObject *parent = nullptr);
    // Still open when it goes: counts as closed for whoever waits.
    ~ChannelOrderDialogState() override;

    const ContentCategory &category() const { return _category; }
    QString title() const;
    bool loading() const { return _loading; }
    QString error() const { return _error.value_or(QString()); }
    const std::optional<QString> &errorValue() const { return _error; }
    OrganisedListModel *channels() { return &_model; }
    const OrganisedListModel *channels() const { return &_model; }
    const OrderedIdSet &hidden() const { return _hidden; }
    bool shown() const { return _shown; }
    // Finishes when the dialog closes, also when it goes while still open.
    QFuture<void> closing() const { return _closing.future(); }

    Q_INVOKABLE void moveChannel(int from, int to);
    Q_INVOKABLE void toggleChannel(const QString &id);
    // "Done", Escape or a click outside.
    Q_INVOKABLE void close();

    // Starts _load; a failure that escapes it shows as the dialog's error.
    void start();
    QCoro::Task<void> _load();
    QCoro::Task<void> _persist();

signals:
    void stateChanged();
    void closed();

private:
    ContentCategory _category;
    QPointer<PlaylistProvider> _provider;
    ContentOrganisationPreferences _preferences;
    bool _loading = true;
    bool _shown = true;
    QPromise<void> _closing;
    std::optional<QString> _error;
    OrderedIdSet _hidden;
    OrganisedListModel _model;
};

} // namespace velora
