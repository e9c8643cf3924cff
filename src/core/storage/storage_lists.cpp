/*
 * Reduces a loosely typed stored value to its usable texts, and a playlist name to a key that
 * ignores case and surrounding blanks.
 */
#include "storage_lists.h"

#include "core/json/lenient.h"

namespace velora {

QStringList mutableStringListFromStorage(const Value &value)
{
    QStringList result;
    if (!value.isList())
        return result;
    for (const Value &element : value.toList()) {
        QString text = json::textForm(element);
        if (!text.trimmed().isEmpty())
            result.append(std::move(text));
    }
    return result;
}

QString playlistScope(const QString &playlistName)
{
    // " Mix" and "mix " both give "bWl4".
    return QString::fromLatin1(playlistName.trimmed().toLower().toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

} // namespace velora
