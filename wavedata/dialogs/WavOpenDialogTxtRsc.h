#pragma once
// The open dialog's and its preview player's own texts, German and English.

#include "foundation/text/FixedTxtRsc.h"

class TWavOpenDialogTxtRsc : public TFixedTxtRsc {
public:
    explicit TWavOpenDialogTxtRsc(QObject *Owner = nullptr);
};
