#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Guide and details answers of the demo provider, in the shapes real
// providers send them.
namespace velora::demo {

// "get_short_epg": the current and next programmes, titles in Base64.
QByteArray shortEpg(int streamId, int limit, const QDateTime &now);
// "get_simple_data_table": three days back and one day ahead; past programmes
// of catch-up channels carry has_archive.
QByteArray fullEpg(int streamId, bool archive, const QDateTime &now);
// "get_vod_info" and "get_series_info".
QByteArray vodInfo(int streamId, const QString &baseUrl);
QByteArray seriesInfo(int seriesId, const QString &baseUrl);

// The programme on a channel at a moment: its title and its 30-minute slot.
QString programmeTitle(int streamId, const QDateTime &slotStart);
QDateTime slotStart(const QDateTime &at);

} // namespace velora::demo
