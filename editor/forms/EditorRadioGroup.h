#pragma once
// A framed group of exclusive radio buttons with one item index (-1: none),
// as the editor's conversion pages use them. OnClick runs on every change of
// the index, also when the program sets it.

#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;

class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(QWidget *Parent, const char *Name, const QString &Caption, const QStringList &Items,
                int Columns = 1);
    int Count() const;
    QString ItemText(int Index) const;
    int ItemIndex() const;
    void SetItemIndex(int Index);
    std::function<void()> OnClick;

private:
    QButtonGroup *FButtons = nullptr;
    bool FSetting = false;
};
