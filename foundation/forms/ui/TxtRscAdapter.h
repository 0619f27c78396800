#pragma once
// A text table that localises its owner the first time it loads entries, so
// that a form needs three steps: create the adapter owned by itself, set its
// language, set its file name.

#include "foundation/core/text/Txtrsc.h"

class TTxtRscAdapter : public TTxtRsc {
    Q_OBJECT
public:
    explicit TTxtRscAdapter(QObject *Owner = nullptr);

    // Loads as the table does; the first load with entries localises the
    // owner and everything it owns. Later loads (a language change) do not.
    void Load() override;
    bool Localized() const { return m_localized; }

private:
    bool m_localized = false;
};
