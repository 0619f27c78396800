#pragma once
// How the main program reaches the burner programs: starting the one chosen
// by [CDBurn] Typ with an argument list (never through a shell), or handing
// the command line to its running window, and asking it questions whose
// answers come back in files that are read and deleted.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// 0: KlarisonicCDBurner, any other: KlarisonicCDBurn.
QString CDBurnerProgramFile(int Typ);
QString CDBurnerWindowClassOf(int Typ);

// Starts the burner with the arguments and, for a burn, the list file as
// the last argument; a running burner window gets them as a remote command
// line instead. False when the program could not be started.
bool RunCDBurner(int Typ, const QStringList &Arguments, const QString &ListFile, bool Burn);

// The lines of an answer file as the burners write them (each ended by
// CR LF).
QStringList CDBurnAnswerLines(const QByteArray &Bytes);

// Asks the burner one query switch ("devicelist", "speedlist", "time",
// "empty", "disk") with an answer file of its own, plus the Extra
// arguments; waits for the file at most TimeoutMs, looking every 10 ms.
// The answer's lines, with the file deleted; nothing when none came.
std::optional<QStringList> QueryCDBurner(int Typ, const QString &Switch, const QStringList &Extra = {},
                                         int TimeoutMs = 5000);
// Several query switches in one start of the burner, each with an answer
// file of its own (distinct names in a folder only this user can enter);
// waits until all are there or TimeoutMs has passed. One entry per switch:
// its lines, or nothing when that answer did not come. Every answer file
// that came is deleted.
std::vector<std::optional<QStringList>> QueryCDBurnerAll(int Typ, const QStringList &Switches,
                                                         const QStringList &Extra = {}, int TimeoutMs = 5000);
