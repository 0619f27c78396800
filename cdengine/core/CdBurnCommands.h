#pragma once
// What both burner programs do alike with a command line and a project:
// the answer files the main program's queries ask for, and the question
// whether a changed project is saved before it is dropped (New, Load, a
// list sent from outside, closing the window).

#include <QStringList>

#include <functional>
#include <optional>

class QObject;
struct TCDBurnCommandLine;

// The answer to the query Switch ("devicelist", "time", ...), written to
// the file the command line names for it. Answer is called only then, as
// it may have to ask a drive; when it gives nothing, no file is written.
// True when an answer file was written.
bool WriteCDBurnSwitchAnswer(const TCDBurnCommandLine &CommandLine, const QString &Switch,
                             const std::function<std::optional<QStringList>()> &Answer);
// The one-line answer of a yes/no query ("empty", "disk"): "1" or "0".
QStringList CDBurnFlagAnswer(bool Value);

// Whether the project may be dropped: it is unchanged, or the person
// answers No, or answers Yes and Save stores it. Cancel, or a save that
// fails, keeps it.
bool CDBurnQuerySaveChanges(bool Modified, const QString &Question, const QString &Caption, QObject *Owner,
                            const std::function<bool()> &Save);
// New: Clear empties the project once QuerySaveChanges lets it go. True
// when it was emptied.
bool CDBurnNewProject(const std::function<bool()> &QuerySaveChanges, const std::function<void()> &Clear);
