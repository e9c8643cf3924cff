#pragma once

#include "value.h"

#include <QString>
#include <QStringList>

namespace velora {

// A stored value as a list of texts the caller may change: each element in its
// text form, elements blank after trimming dropped (the kept ones untrimmed).
// Anything but a list gives an empty list.
QStringList mutableStringListFromStorage(const Value &value);

// The text that ties per-playlist data to a playlist: URL-safe Base64 (padded)
// of the trimmed, lower-cased name.
QString playlistScope(const QString &playlistName);

} // namespace velora
