// KlarisonicHttpStreamReader ADDRESS DATAFILE FINISHFILE SIZEFILE
// Fetches an http or https audio stream into DATAFILE for the HTTP stream
// loader (see HttpStreamReader.h). Exit code 0 once the whole stream has
// arrived and FINISHFILE exists; 1 when the fetch failed; 2 for arguments
// or files that cannot be used. Why it failed goes to standard error. It
// ends with the process that started it.

#include "platform/net/HttpStreamReader.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // The program that started the reader owns the fetch: when it ends
    // without stopping the reader (a crash, a kill), an endless stream is not
    // fetched on into the temporary folder. (Strictly, the signal comes when
    // the starting thread ends; the stream loader starts the reader from the
    // thread that owns it, which lives as long as the loader.)
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 1;

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: KlarisonicHttpStreamReader ADDRESS DATAFILE FINISHFILE SIZEFILE\n");
        return 2;
    }
    THttpStreamReader reader;
    // Tests shorten the wait for a server that stalls.
    const int timeout = qEnvironmentVariableIntValue("KLS_HTTP_STREAM_TIMEOUT_MS");
    if (timeout > 0)
        reader.SetTimeout(timeout);
    reader.OnDone = [](bool Finished, const QString &Error) {
        if (!Finished)
            std::fprintf(stderr, "%s\n", Error.toLocal8Bit().constData());
        QCoreApplication::exit(Finished ? 0 : 1);
    };
    QString error;
    if (!reader.Start(QUrl(args[1], QUrl::StrictMode), {args[2], args[3], args[4]}, error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 2;
    }
    return app.exec();
}
