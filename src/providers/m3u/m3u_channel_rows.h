#pragma once

#include "models/catalogue.h"
#include "providers/m3u/hash_order.h"
#include "providers/m3u/m3u_playlist.h"
#include "providers/m3u/text_arena.h"

#include <QString>

#include <memory>
#include <vector>

namespace velora::m3u {

// The id each entry of a playlist is known by (and stored under: favourites,
// order, resume positions), with a lookup from id to entry. A tvg-id is the id as
// it is; an entry known only by its address is known by a digest of it, since
// addresses often carry the account's login. The ids sit in the playlist's own
// text or in one small arena of digests, and the lookup is a binary search over
// the entries sorted by the hash of their id, so 600,000 ids cost a few
// megabytes and no string each.
class EntryIds
{
public:
    explicit EntryIds(std::shared_ptr<const M3uPlaylist> playlist);

    QByteArrayView bytes(qsizetype entry) const;
    QString id(qsizetype entry) const { return QString::fromUtf8(bytes(entry)); }
    // The entry with this id, or -1; a later entry with the same id wins.
    qsizetype find(const QString &id) const;
    qsizetype find(QByteArrayView id) const;

    static QString addressId(QByteArrayView address);

private:
    std::shared_ptr<const M3uPlaylist> _playlist;
    TextArena _digests;
    std::vector<TextRef> _digestOf;  // per entry; empty: the entry's own id text (valid UTF-8)
    std::vector<HashedRow> _byHash; // every entry, by the hash of its id
};

// The live entries of a playlist as channel rows: a record is built from an
// entry when one is asked for. Holds the playlist, so a list handed to a screen
// stays valid after the playlist is read again.
class M3uChannelRows final : public ChannelList::Rows
{
public:
    // categoryIds: the text of each category of the playlist, by number.
    M3uChannelRows(std::shared_ptr<const M3uPlaylist> playlist, std::shared_ptr<const EntryIds> ids, std::vector<quint32> entries,
                   QList<QString> categoryIds);

    qsizetype size() const override { return qsizetype(_entries.size()); }
    Channel channel(qsizetype row) const override;
    QString id(qsizetype row) const override;
    QString name(qsizetype row) const override;
    QString categoryId(qsizetype row) const override;
    bool tvArchive(qsizetype row) const override;
    qint64 tvArchiveDuration(qsizetype row) const override;
    bool hasId(qsizetype row, const QString &id, QByteArrayView utf8) const override;

    qsizetype entry(qsizetype row) const { return _entries[size_t(row)]; }

private:
    std::shared_ptr<const M3uPlaylist> _playlist;
    std::shared_ptr<const EntryIds> _ids;
    std::vector<quint32> _entries;
    QList<QString> _categoryIds; // one string per category, shared by its channels
};

} // namespace velora::m3u
