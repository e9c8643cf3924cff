#include "providers/m3u/m3u_channel_rows.h"

#include <QCryptographicHash>
#include <QHashFunctions>
#include <QUrl>

#include <algorithm>

namespace velora::m3u {

namespace {

quint64 hashOf(QByteArrayView id)
{
    return quint64(qHash(id, size_t(0x9e3779b9)));
}

} // namespace

QString EntryIds::addressId(QByteArrayView address)
{
    const QByteArray digest = QCryptographicHash::hash(address, QCryptographicHash::Sha256);
    return QStringLiteral("a:") + QString::fromLatin1(digest.left(12).toHex());
}

EntryIds::EntryIds(std::shared_ptr<const M3uPlaylist> playlist)
    : _playlist(std::move(playlist))
{
    const qsizetype count = _playlist->size();
    _digestOf.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const M3uEntry &entry = _playlist->entry(i);
        const QByteArrayView own = _playlist->bytes(entry.id);
        if (entry.tvgId.isEmpty())
            _digestOf[size_t(i)] = _digests.store(addressId(own).toLatin1());
        else if (!own.isValidUtf8())
            // An id is looked up by its text: a tvg-id in another encoding is kept as
            // that text reads (its stray bytes replaced), so the two agree.
            _digestOf[size_t(i)] = _digests.store(QString::fromUtf8(own).toUtf8());
    }
    _byHash.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        _byHash[size_t(i)] = {hashOf(bytes(i)), quint32(i)};
    sortByHash(_byHash);
}

QByteArrayView EntryIds::bytes(qsizetype entry) const
{
    const TextRef digest = _digestOf[size_t(entry)];
    return digest.isEmpty() ? _playlist->bytes(_playlist->entry(entry).id) : _digests.view(digest);
}

qsizetype EntryIds::find(QByteArrayView id) const
{
    if (id.isEmpty())
        return -1;
    const quint64 hash = hashOf(id);
    const quint32 key = sortKey(hash);
    auto at = std::lower_bound(_byHash.cbegin(), _byHash.cend(), key,
                               [](const HashedRow &r, quint32 k) { return sortKey(r.hash) < k; });
    // Rows of one key are in playlist order; the last entry with the id wins.
    qsizetype found = -1;
    for (; at != _byHash.cend() && sortKey(at->hash) == key; ++at) {
        if (at->hash == hash && bytes(at->row) == id)
            found = at->row;
    }
    return found;
}

qsizetype EntryIds::find(const QString &id) const
{
    return find(QByteArrayView(id.toUtf8()));
}

M3uChannelRows::M3uChannelRows(std::shared_ptr<const M3uPlaylist> playlist, std::shared_ptr<const EntryIds> ids,
                               std::vector<quint32> entries, QList<QString> categoryIds)
    : _playlist(std::move(playlist)),
      _ids(std::move(ids)),
      _entries(std::move(entries)),
      _categoryIds(std::move(categoryIds))
{
}

Channel M3uChannelRows::channel(qsizetype row) const
{
    const qsizetype index = entry(row);
    const M3uEntry &e = _playlist->entry(index);
    Channel c;
    c.id = _ids->id(index);
    c.name = name(row);
    if (e.category != M3uEntry::kNoCategory)
        c.categoryId = _categoryIds[e.category];
    c.logoUrl = _playlist->optionalText(e.logo);
    c.epgChannelId = _playlist->optionalText(e.tvgId);
    const QUrl url(_playlist->text(e.url));
    if (url.isValid())
        c.streamUrl = url;
    c.tvArchive = e.catchupMode != CatchupMode::None;
    c.tvArchiveDuration = e.catchupDays;
    return c;
}

QString M3uChannelRows::id(qsizetype row) const
{
    return _ids->id(entry(row));
}

QString M3uChannelRows::name(qsizetype row) const
{
    const M3uEntry &e = _playlist->entry(entry(row));
    if (!e.name.isEmpty())
        return _playlist->text(e.name);
    if (!e.tvgName.isEmpty())
        return _playlist->text(e.tvgName);
    return Channel().name;
}

QString M3uChannelRows::categoryId(qsizetype row) const
{
    const M3uEntry &e = _playlist->entry(entry(row));
    return e.category != M3uEntry::kNoCategory ? _categoryIds[e.category] : QString();
}

bool M3uChannelRows::tvArchive(qsizetype row) const
{
    return _playlist->entry(entry(row)).catchupMode != CatchupMode::None;
}

qint64 M3uChannelRows::tvArchiveDuration(qsizetype row) const
{
    return _playlist->entry(entry(row)).catchupDays;
}

bool M3uChannelRows::hasId(qsizetype row, const QString &, QByteArrayView utf8) const
{
    return _ids->bytes(entry(row)) == utf8;
}

} // namespace velora::m3u
