#pragma once
// The dialog that edits the batch's filter templates: one is chosen,
// created or deleted, and its chain of filters is built from the filters
// the program offers, each step with its user profile or preset. Loading,
// storing and deleting named templates is the owner's part (its events).

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QListWidget;
class QPushButton;
class QTimer;
class QWidget;
class TCustomIniFile;
class TTrackProcessorBatchTemplate;
class TTrackProcessorSelectFilterForm;
class TTxtRscAbstract;

class TTrackProcessorBatchTemplateForm : public QDialog {
public:
    explicit TTrackProcessorBatchTemplateForm(QWidget *Parent = nullptr);
    ~TTrackProcessorBatchTemplateForm() override;

    // TemplateNames: the named templates, kept by the owner.
    void Bind(const TTxtRscAbstract *Texts, const QString &CurrentName, const QStringList *TemplateNames);
    // An empty chain; the dialog asks for the new template's name as soon
    // as it shows.
    void NewMode();
    void LoadTemplate(TCustomIniFile &Ini, const QString &Section);
    // Stores the chain as the lines show it.
    void SaveTemplate(TCustomIniFile &Ini, const QString &Section);
    // The chain as the lines show it (Template() rebuilt from them).
    const TTrackProcessorBatchTemplate &ChainTemplate();
    QString GetTemplateName() const;
    TTrackProcessorBatchTemplate &Template() { return *FTemplate; }
    bool Modified() const { return FModified; }

    enum class TNameAnswer { Added, Refused, Cancelled };
    TNameAnswer BtnNewTemplateClick();
    void BtnDeleteTemplateClick();
    void BtnAddFilterClick();
    void BtnCfgFilterClick();
    void BtnDelFilterClick();
    void BtnMoveFilterClick(int Step);

    // The owner fills Template for the chosen name.
    std::function<void(QObject *Sender, const QString &Name, TTrackProcessorBatchTemplate &Template)> OnLoadTemplate;
    std::function<void(QObject *Sender, const QString &Name)> OnDeleteTemplate;
    // The filter chooser's answer (a display or plug-in name, empty for
    // none); by default a tree of the program's filters by category.
    std::function<QString()> ChooseFilter;

    QComboBox *coBoxTemplate;
    QPushButton *BtnNewTemplate, *BtnDeleteTemplate;
    QWidget *MainPanel;
    QListWidget *lboxFilters;
    QPushButton *BtnAddFilter, *BtnCfgFilter, *BtnDelFilter, *BtnUpFilter, *BtnDownFilter;
    QComboBox *coboxFilterUserProfile;
    QPushButton *BtnOk, *BtnCancel;
    // Once after showing: the template buttons are set (500 ms), or in new
    // mode the name is asked for (200 ms); after a cancelled prompt with no
    // template chosen the dialog closes (200 ms).
    QTimer *StartTimer, *NameTimer, *CloseTimer;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QString Text(const QString &Key) const;
    void ShowTemplates();
    void ShowChain();
    void TemplateChanged();
    void UpdateButtons();
    // OK and delete, by the template's name.
    void UpdateTemplateButtons();
    void NameTimerTimer();
    void FillProfiles();
    void ProfileChosen();
    // The name accepted for a new template (empty when refused).
    QString ValidName(const QString &Name);
    QString ChooseFilterDialog();

    std::unique_ptr<TTrackProcessorBatchTemplate> FTemplate;
    const TTxtRscAbstract *FTexts = nullptr;
    QStringList FDisplayNames;
    QStringList FTemplateNames;
    QString FCurrentName;
    QString FLastName;
    bool FAllowDuplicates = false;
    bool FNewMode = false;
    bool FModified = false;
    bool FFilling = false;
    // Made at the first use, kept with the dialog.
    TTrackProcessorSelectFilterForm *FChooser = nullptr;
};
