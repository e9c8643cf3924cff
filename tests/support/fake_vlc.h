// For tests of layers that see the player: a stand-in for VLC.
#pragma once

#include "core/player/external_player_service.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace velora::test {

// A "vlc" program that writes its arguments, one a line, into a file of its
// folder; the external player service is pointed at it (installed) or at
// nothing (missing) for the life of this object.
class FakeVlc
{
public:
    explicit FakeVlc(bool installed)
    {
        const QString program = _folder.filePath(QStringLiteral("vlc"));
        _log = _folder.filePath(QStringLiteral("arguments"));
        QFile script(program);
        if (script.open(QIODevice::WriteOnly)) {
            // Written aside and moved, so a reader never sees half the list.
            script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + _log.toUtf8() + ".tmp\"\nmv \""
                         + _log.toUtf8() + ".tmp\" \"" + _log.toUtf8() + "\"\n");
            script.close();
            _ready = script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        ExternalPlayerService::setCandidatesForTesting(installed ? QStringList{program} : QStringList{});
    }
    ~FakeVlc() { ExternalPlayerService::setCandidatesForTesting(QStringList{}); }
    FakeVlc(const FakeVlc &) = delete;
    FakeVlc &operator=(const FakeVlc &) = delete;

    bool ready() const { return _ready; }
    // Whether the program has run and written its arguments.
    bool ran() const { return QFile::exists(_log); }
    // What the last start of the program was given; empty before it ran.
    QByteArray arguments() const
    {
        QFile written(_log);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }

private:
    QTemporaryDir _folder;
    QString _log;
    bool _ready = false;
};

} // namespace velora::test
