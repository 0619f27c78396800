#pragma once
// Scripted dialog answers for one test: installed while the object lives; a
// question without a fitting answer, or an answer left unused, fails the test.

#include "platform/core/ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace klstest {

class ScriptedDialogs : public kls::ScriptedDialogService {
public:
    ScriptedDialogs()
        : kls::ScriptedDialogService([](const QString &message) { ADD_FAILURE() << message.toStdString(); })
        , m_scope(*this)
    {
    }
    ~ScriptedDialogs() override { EXPECT_EQ(pending(), 0) << "scripted dialog answers were left unused"; }

private:
    kls::ScopedDialogService m_scope;
};

} // namespace klstest
