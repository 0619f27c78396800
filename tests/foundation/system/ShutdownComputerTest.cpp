/*
 * Checks that ShutdownComputer puts each request once to the installed kls::PowerControl and
 * passes on its answer and error text. The test installs a recorder for this and goes through one
 * accepted and one refused request.
 */
#include "foundation/core/config/KlsShutdownComputer.h"

#include "platform/power/PowerOff.h"

#include <gtest/gtest.h>

namespace {

// Records the call in place of logind: no test powers the machine off.
class RecordingPowerControl : public kls::PowerControl {
public:
    bool powerOff(QString *error) override
    {
        ++calls;
        if (!refuse)
            return true;
        if (error)
            *error = QStringLiteral("Access denied");
        return false;
    }
    int calls = 0;
    bool refuse = false;
};

TEST(ShutdownComputer, AsksThePowerControlOnce)
{
    RecordingPowerControl recorder;
    // The earlier control is kept and put back at the end, because the recorder dies with this
    // function.
    kls::PowerControl *previous = kls::setPowerControl(&recorder);
    EXPECT_TRUE(ShutdownComputer());
    EXPECT_EQ(recorder.calls, 1);
    recorder.refuse = true;
    QString error;
    EXPECT_FALSE(ShutdownComputer(&error));
    EXPECT_EQ(error, QStringLiteral("Access denied"));
    EXPECT_EQ(recorder.calls, 2);
    kls::setPowerControl(previous);
}

} // namespace
