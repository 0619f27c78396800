#pragma once
// The save dialog's and its option pages' own texts, German and English.

#include "foundation/core/text/FixedTxtRsc.h"

class TWavSaveDialogTxtRsc : public TFixedTxtRsc {
public:
    explicit TWavSaveDialogTxtRsc(QObject *Owner = nullptr);
};
