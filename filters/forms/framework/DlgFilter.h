#pragma once
// The filter chooser the wave editor embeds on its filter page: five
// category buttons, the filters of the chosen category, the settings, apply
// and preview buttons, the fade length at the selection's edges and whether
// filter windows show during a run. It owns the filter form of the entry
// chosen last.

#include "foundation/forms/controls/VclxTypes.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;
class QTimer;
class TFilterForm;
class TTxtRscAdapter;
class TVclxButton;
class TVclxSpinEdit;
struct TWav;

class TDlgFilter : public QWidget {
    Q_OBJECT
public:
    explicit TDlgFilter(QWidget *Owner = nullptr);
    // The chooser places its controls itself, on this size.
    static QSize DesignSize() { return {640, 254}; }
    ~TDlgFilter() override;

    TVclxButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr;
    QListWidget *lBoxFilter = nullptr;
    TVclxButton *BtnConfig = nullptr, *BtnApply = nullptr, *BtnPreview = nullptr;
    TVclxSpinEdit *sedFading = nullptr;
    QLabel *lblFading = nullptr, *lblFadingAtStartAndEnd = nullptr, *lblMs = nullptr;
    QCheckBox *cbFilterWindowsVisible = nullptr;
    QLabel *dummy = nullptr;
    QTimer *FadingChangeTimer = nullptr;

    TTxtRscAdapter *Texts = nullptr;
    TWav *Wav = nullptr;               // set by the editor; not owned
    TFilterForm *FilterForm = nullptr; // owned
    bool PluginCategory = false;
    int CurrentCategory = -2; // 0..4 once a category shows
    bool Configuring = false;
    bool Running = false;
    TNotifyEvent OnApplyAll; // handed to the filter form
    TNotifyEvent OnApply;    // the apply button

    void SelectCategory(int Index);
    void CreateSelectedFilter();
    void EnableControls(bool Enabled);
    // Runs the chosen filter over the range the editor set on it; false
    // without a filter.
    bool RunFilter();
    void CancelFilter();
    bool GetFilterWindowsVisible() const;
    void SetFilterWindowsVisible(bool Value);
    // Refused (false) while a filter runs or its settings are open.
    bool FormCloseQuery();

    void Button1Click(TVclxButton *Sender);
    void lBoxFilterClick();
    void BtnConfigClick();
    void BtnApplyClick();
    void BtnPreviewClick();
    void sedFadingChange();
    void FadingChangeTimerTimer();
    void Panel1Click();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void FormCreate();
    void FormShow();
    void FreeFilterForm();
    TVclxButton *CategoryButton(int Index) const;
    // The fade timer is not restarted while the edit is set from the ini.
    bool FFadingTimerSuppressed = false;
};
