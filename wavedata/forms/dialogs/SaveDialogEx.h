#pragma once
// The plain save dialog with the folder row.

#include "wavedata/forms/dialogs/FileDialogEx.h"

class TSaveDialogEx : public TFileDialogEx {
public:
    explicit TSaveDialogEx(QWidget *Parent = nullptr) : TFileDialogEx(Parent, true) {}
};
