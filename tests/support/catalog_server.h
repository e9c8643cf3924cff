#pragma once

#include "core/remote/remote_provider_catalog.h"
#include "support/fake_provider.h"

#include <QList>
#include <QString>

namespace velora::test {

// The provider list on 127.0.0.1: a document of managed servers that a test
// changes between runs, or any other answer (204, an HTML page). Its client
// goes through the real download and parse; only the https endpoint the
// program insists on is swapped for this server's plain address.
class CatalogServer
{
public:
    struct Entry
    {
        QString id;
        QString label;
        QString serverUrl;
    };

    CatalogServer() { setEntries({}); }

    void setEntries(const QList<Entry> &entries);
    void setAnswer(FakeProvider::Answer answer) { _server.setPathAnswer(QStringLiteral("/providers"), std::move(answer)); }
    int fetches() const;
    RemoteProviderCatalogClient client() const;

private:
    FakeProvider _server;
};

} // namespace velora::test
