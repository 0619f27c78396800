#pragma once
// The open dialog's and its preview player's own texts, German and English.

#include "foundation/core/text/FixedTxtRsc.h"

class TWavOpenDialogTxtRsc : public TFixedTxtRsc {
public:
    explicit TWavOpenDialogTxtRsc(QObject *Owner = nullptr);
};
