#pragma once

#include "features/search/search_catalogue.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace velora {

// The search over the library the hub has loaded: channels, movies and series by
// name, at most 24 of each, without asking the provider. Choosing a result closes
// the page and hands the name to the hub, which opens the item's section with it.
class GlobalSearchState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The hub opens the search on its library")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY resultsChanged)
    Q_PROPERTY(bool hasSearchText READ hasSearchText NOTIFY resultsChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    Q_PROPERTY(QString resultCountText READ resultCountText NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList movieResults READ movieResults NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList seriesResults READ seriesResults NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList channelResults READ channelResults NOTIFY resultsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    static constexpr qsizetype kLimitPerList = 24;

    // Opens a section with a name as its search text.
    using OpenByName = std::function<QCoro::Task<void>(QString name)>;

    GlobalSearchState(std::shared_ptr<const SearchCatalogue> catalogue, OpenByName onOpenChannel, OpenByName onOpenMovie,
                      OpenByName onOpenSeries, QObject *parent = nullptr);

    // The text as typed; every change searches again.
    QString query() const { return _query; }
    void setQuery(const QString &query);
    // The query trimmed is not empty: results (or "No matches found.") instead of the prompt.
    bool hasSearchText() const { return _hasSearchText; }
    int resultCount() const { return int(_movieMatches.size() + _seriesMatches.size() + _channelMatches.size()); }
    QString resultCountText() const { return QString::number(resultCount()) + QStringLiteral(" results"); }
    // Each result as {name, image}: image is the trimmed artwork address, or "".
    QVariantList movieResults() const;
    QVariantList seriesResults() const;
    QVariantList channelResults() const;
    QString error() const { return _error.value_or(QString()); }

    // Positions of the matches in the catalogue's lists, in list order.
    const QList<qsizetype> &movieMatches() const { return _movieMatches; }
    const QList<qsizetype> &seriesMatches() const { return _seriesMatches; }
    const QList<qsizetype> &channelMatches() const { return _channelMatches; }

    Q_INVOKABLE void openMovie(int row);
    Q_INVOKABLE void openSeries(int row);
    Q_INVOKABLE void openChannel(int row);
    // The view calls this when its page has gone.
    Q_INVOKABLE void pageClosed() { deleteLater(); }

    // Closes the page, lets one turn of the event loop pass, then opens.
    QCoro::Task<void> _openResult(std::function<QCoro::Task<void>()> open);

signals:
    void resultsChanged();
    void errorChanged();
    // The view closes the page.
    void closeRequested();

private:
    void _open(const OpenByName &open, const QString &name);

    std::shared_ptr<const SearchCatalogue> _catalogue;
    OpenByName _onOpenChannel;
    OpenByName _onOpenMovie;
    OpenByName _onOpenSeries;
    QString _query;
    bool _hasSearchText = false;
    QList<qsizetype> _movieMatches;
    QList<qsizetype> _seriesMatches;
    QList<qsizetype> _channelMatches;
    std::optional<QString> _error;
};

} // namespace velora
