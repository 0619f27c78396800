#pragma once
// The log of the last burn job: "CDBurner/" in the per-user data folder,
// named after the program file with "_log.txt". Each job starts it afresh
// with the date and time, then every status line in arrival order, lines
// ended by CR LF. Writing is best effort: a failure loses the line, never
// the job.

#include <QString>

// CfgFolder() + "CDBurner/", created when missing.
QString CDBurnDataFolder();
QString CDBurnLogFileName();

class TCDBurnLog {
public:
    explicit TCDBurnLog(QString FileName = CDBurnLogFileName()) : FFileName(std::move(FileName)) {}
    const QString &FileName() const { return FFileName; }
    // Deletes the old log and writes the first line.
    void Start(const QString &FirstLine);
    void Add(const QString &Line);

private:
    QString FFileName;
};
