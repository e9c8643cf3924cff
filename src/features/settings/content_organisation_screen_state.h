#pragma once

#include "features/live/id_collections.h"
#include "features/settings/channel_order_dialog_state.h"
#include "features/settings/content_organisation_preferences.h"
#include "features/settings/organised_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace velora {




// The content organisation screen: the provider's categories of one section
// in the user's order, each hidden or visible, and for live categories the
// way to their channel order. Every change is saved at once.
class ContentOrganisationScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velora::AppStorage *storage READ storage WRITE setStorage NOTIFY dependenciesChanged)
    Q_PROPERTY(velora::PlaylistProvider *provider READ provider WRITE setProvider NOTIFY dependenciesChanged)
    Q_PROPERTY(QString playlistName READ playlistName WRITE setPlaylistName NOTIFY dependenciesChanged)
    Q_PROPERTY(QString section READ section NOTIFY sectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(velora::OrganisedListModel *categories READ categories CONSTANT)

public:
    static constexpr const char *kLive = "live";
    static constexpr const char *kMovies = "movies";
    static constexpr const char *kSeries = "series";

    explicit ContentOrganisationScreenState(QObject *parent = nullptr);

    AppStorage *storage() const { return _storage; }
    void setStorage(AppStorage *storage);
    PlaylistProvider *provider() const { return _provider; }
    void setProvider(PlaylistProvider *provider);
    QString playlistName() const { return _playlistName; }
    void setPlaylistName(const QString &name);

    const ContentOrganisationPreferences &preferences() const { return _preferences; }
    QString section() const { return _section; }
    bool loading() const { return _loading; }
    QString error() const { return _error.value_or(QString()); }
    const std::optional<QString> &errorValue() const { return _error; }
    OrganisedListModel *categories() { return &_model; }
    const OrganisedListModel *categories() const { return &_model; }
    const OrderedIdSet &hidden() const { return _hidden; }

    // The first load; the view calls it once its properties are set.
    Q_INVOKABLE void start();
    // "Reload provider categories" and "Retry".
    Q_INVOKABLE void reload() { start(); }
    Q_INVOKABLE void selectSection(const QString &section);
    Q_INVOKABLE void moveCategory(int from, int to);
    Q_INVOKABLE void toggleCategory(const QString &id);
    Q_INVOKABLE void manageChannels(int row);

    QCoro::Task<void> _loadCategories();
    QCoro::Task<void> _saveCategoryState();
    QCoro::Task<void> _toggleCategory(QString id);
    // Opens the channel order dialog and completes when it closes.
    QCoro::Task<void> _manageChannels(ContentCategory category);

signals:
    void dependenciesChanged();
    void sectionChanged();
    void stateChanged();
    // The view shows this dialog and calls its close() when it goes.
    void channelDialogRequested(velora::ChannelOrderDialogState *dialog);

private:
    QPointer<AppStorage> _storage;
    QPointer<PlaylistProvider> _provider;
    QString _playlistName;
    ContentOrganisationPreferences _preferences;
    QString _section = QLatin1String(kLive);
    bool _loading = true;
    std::optional<QString> _error;
    // The categories shown and the hidden ids of _section.
    SharedList<ContentCategory> _categories;
    OrderedIdSet _hidden;
    OrganisedListModel _model;
    // Loads overlap when the section changes mid-load; only the newest applies.
    quint64 _loadNumber = 0;
};

} // namespace velora
