#pragma once
// The plain open dialog with the folder row.

#include "wavedata/forms/dialogs/FileDialogEx.h"

class TOpenDialogEx : public TFileDialogEx {
public:
    explicit TOpenDialogEx(QWidget *Parent = nullptr) : TFileDialogEx(Parent, false) {}
};
