#pragma once
// Window pixels go to the X server over its connection, not through shared
// memory, for an application made while this lives. Windows that repaint
// small rectangles many times a second (meters, the time, a spectrum)
// otherwise wait for the server's answer before each paint, a round trip
// that also wakes the connection's reader thread. A choice the user made
// in the variable stands, and programs started once the application exists
// get the environment as it was.

#include <QtGlobal>

class TXPixelsOverConnection {
public:
    TXPixelsOverConnection() : FSet(!qEnvironmentVariableIsSet(Name))
    {
        if (FSet)
            qputenv(Name, "1");
    }
    ~TXPixelsOverConnection() { ApplicationMade(); }
    TXPixelsOverConnection(const TXPixelsOverConnection &) = delete;
    TXPixelsOverConnection &operator=(const TXPixelsOverConnection &) = delete;

    // The application read the variable: it goes again.
    void ApplicationMade()
    {
        if (FSet)
            qunsetenv(Name);
        FSet = false;
    }

private:
    static constexpr const char *Name = "QT_XCB_NO_MITSHM";
    bool FSet;
};
