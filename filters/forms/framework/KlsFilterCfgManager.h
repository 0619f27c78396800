#pragma once
// The profile controls of a filter dialog over the filter's settings store:
// finds the drop-down "coBoxUserCfg" and the buttons "BtnCfgDefault",
// "BtnUserCfgSave" and "BtnUserCfgDelete" on its owner form by name (each may
// be missing, which disables only its function), takes over their handlers
// and gives the old ones back when it is freed.

#include "filters/core/framework/FilterProfileStore.h"


#include "foundation/forms/controls/VclxTypes.h"

#include <QComboBox>
#include <QMetaObject>
#include <QPointer>

class QWidget;
class TVclxButton;

class TFilterCfgManager : public TFilterProfileStore {
public:
    explicit TFilterCfgManager(QWidget *Owner);
    ~TFilterCfgManager() override;

    QComboBox *ComboBox() const { return FCombo; }

    // Handlers of the controls.
    void DefaultClick();
    void SaveClick();
    void DeleteClick();
    void SelectionChange();
    void UpdateButtons() override;

    // The drop-down shows at most this many rows at once.
    static constexpr int MaxDropDownCount = 25;

protected:
    bool HasProfileList() const override { return FCombo != nullptr; }
    void SetProfileItems(const QStringList &Items) override;
    QStringList ProfileItems() const override;
    QString ProfileText() const override;
    void SetProfileText(const QString &Text) override;
    void AddProfileItem(const QString &Item) override;
    QString DialogCaption() const override;

private:
    // The item equal to Text (trimmed, any case), or -1.
    int ItemIndex(const QString &Text) const;

    QPointer<QWidget> FOwner;
    QPointer<TVclxButton> FBtnDefault, FBtnSave, FBtnDelete;
    QPointer<QComboBox> FCombo;
    TNotifyEvent FOldDefault, FOldSave, FOldDelete;
    QMetaObject::Connection FComboChange;
    bool FSettingText = false;
};
