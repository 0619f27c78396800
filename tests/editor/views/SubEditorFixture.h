#pragma once
// A sub-editor over a stereo document, shown (offscreen) and started, for the
// tests that click, drag and look at it.

#include "editor/forms/views/WavSubEditor.h"

#include "SignalStore.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

class SubEditorTest : public ::testing::Test {
protected:
    // Frames of the document; the generator gives them.
    void Open(int64_t Frames, const signalstore::TGenerator &Generator, int Width = 1000, int Height = 400);
    // Runs the startup timer's tick and the repaints it asks for.
    void Start();
    // The frame under pixel X of the channel panes at the current view, as
    // the editor's own rule gives it (without the grid).
    int32_t FrameAt(int X) const;
    void Click(int X, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
    void Drag(int FromX, int ToX);
    void TearDown() override;

    viewtest::UserFolder User;
    std::unique_ptr<TWavTmp> Store;
    std::unique_ptr<TWavSubEditor> Sub;
};
