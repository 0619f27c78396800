#pragma once
// A text table built into the program: a fixed list of rows (key with its
// leading "#", German text, English text), as the file dialogs carry their
// own texts. Language 0 is German, 1 English; any higher value reads as 1.

#include "foundation/core/text/TxtRscAbstract.h"

struct TFixedTxtRow {
    const char *Key;     // "#Driver"
    const char *German;  // UTF-8
    const char *English;
};

class TFixedTxtRsc : public TTxtRscAbstract {
public:
    TFixedTxtRsc(const TFixedTxtRow *Rows, int Count, QObject *Owner = nullptr);

    void SetLanguage(int Value) override;

    QString GetVersion() const override { return QStringLiteral("1.0"); }
    int GetLanguageCount() const override { return 1; }
    int GetCount() const override { return FCount; }
    // Rows counted from 0; empty outside the table.
    QString GetKey(int Index) const override;
    QString GetText(int Index) const override;
    void Clear() override {}
    // "#" + Key compared without regard to case; "?(" + Key + ")" when missing.
    QString GetText(const QString &Key) const override;

private:
    const TFixedTxtRow *FRows;
    int FCount;
};
