#pragma once
// What the VST suites ask of an open plug-in through the host's calls.

#include "filters/core/plugins/VstHost.h"

#include <gtest/gtest.h>

#include <string>

namespace vsttest {

// The index of the parameter of that name; -1 when there is none.
inline int ParamIndex(int Handle, const char *Name)
{
    for (int i = 0; i < vstplugNumParams(Handle); ++i) {
        char text[256] = {};
        if (vstplugGetParamName(Handle, i, text, sizeof text) >= 0 && std::string(text) == Name)
            return i;
    }
    return -1;
}

// A parameter's value, which the host must be able to read.
inline double Param(int Handle, int Index)
{
    double v = -1;
    EXPECT_EQ(vstplugGetParam(Handle, Index, &v), 0);
    return v;
}

} // namespace vsttest
