#pragma once
// A start of the program inside a test: its own runtime, data and current
// folders, the process end recorded instead of done, and other instances
// as windows of this process that say which folder they run in.

#include "support/ScriptedDialogs.h"
#include "support/TestSupport.h"

#include "platform/ipc/IpcWindow.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

class KlsStartFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A running instance whose current folder is Folder; removed with the
    // fixture or by reset().
    std::unique_ptr<kls::IpcWindow> otherInstance(const QString &Folder);
    // Writes [Flags] WarnMultipleInstance into the program ini.
    void writeWarnMultipleInstance(bool On);
    // The current folder of this test (case kept, no trailing "/").
    QString here() const;
    // A text of klsgeneral.txr in the program's language.
    QString generalText(const QString &Key) const;

    klstest::TempFolder dir;
    std::optional<klstest::ScopedEnv> runtime, data;
    QString previousFolder;
    std::optional<int> haltedWith;
    int instances = 0;
};
