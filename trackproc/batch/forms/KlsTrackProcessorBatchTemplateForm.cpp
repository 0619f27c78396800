/*
 * Runs a dialog in which a template name is picked from a combo box and its filter chain is edited
 * as text lines in a list. The lines are the working copy: ShowChain writes them from FTemplate,
 * edits change the lines alone, and ChainTemplate reads them back into FTemplate before the chain
 * is saved or handed out. Picking another name clears FTemplate, lets the owner fill it through
 * OnLoadTemplate and redraws the list. FFilling is raised while code refills the controls, so that
 * their signals are not taken for the user's edits. NewMode has to be called before the dialog
 * shows, because showEvent chooses its timer by FNewMode.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchTemplateForm.h"
#include "trackproc/batch/forms/KlsTrackProSelFilter.h"

#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterProfileStore.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/forms/framework/KlsFilter.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplateEdit.h"
#include "trackproc/core/KlsTrackProcessorText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The profile entry that stands for none: ProfileChosen turns it into an empty profile, and
// FillProfiles selects it for a line without one.
const QString NoProfile = QStringLiteral("---");

// A name that FilterIdByName does not know comes back unchanged. ShowChain puts the bare id in a
// line when a filter has no display text, and such a line can still be looked up this way.
QString FilterIdOrName(const QString &Name)
{
    const QString id = FilterIdByName(Name);
    return id.isEmpty() ? Name : id;
}

} // namespace

// The texts that start with # are keys, and they stay on show until Bind localises the dialog.
TTrackProcessorBatchTemplateForm::TTrackProcessorBatchTemplateForm(QWidget *Parent)
    : QDialog(Parent), FTemplate(std::make_unique<TTrackProcessorBatchTemplate>())
{
    setWindowTitle(QStringLiteral("#TemplateCaption"));
    coBoxTemplate = new QComboBox(this);
    BtnNewTemplate = new QPushButton(QStringLiteral("#HintBtnNewTemplate"), this);
    BtnDeleteTemplate = new QPushButton(QStringLiteral("#HintBtnDeleteTemplate"), this);
    MainPanel = new QWidget(this);
    lboxFilters = new QListWidget(MainPanel);
    BtnAddFilter = new QPushButton(QStringLiteral("#HintBtnAddFilter"), MainPanel);
    BtnCfgFilter = new QPushButton(QStringLiteral("#HintBtnCfgFilter"), MainPanel);
    BtnDelFilter = new QPushButton(QStringLiteral("#HintBtnDelFilter"), MainPanel);
    BtnUpFilter = new QPushButton(QStringLiteral("#HintBtnUpFilter"), MainPanel);
    BtnDownFilter = new QPushButton(QStringLiteral("#HintBtnDownFilter"), MainPanel);
    coboxFilterUserProfile = new QComboBox(MainPanel);
    coboxFilterUserProfile->setMaxVisibleItems(25);
    BtnOk = new QPushButton(QStringLiteral("#Ok"), this);
    BtnOk->setDefault(true);
    // OK and delete stay off until UpdateTemplateButtons finds a chosen name, at the latest when
    // StartTimer fires after a normal show.
    BtnOk->setEnabled(false);
    BtnDeleteTemplate->setEnabled(false);
    BtnCancel = new QPushButton(QStringLiteral("#Cancel"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("#Template"), this));
    top->addWidget(coBoxTemplate, 1);
    top->addWidget(BtnNewTemplate);
    top->addWidget(BtnDeleteTemplate);
    auto *panel = new QGridLayout(MainPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(new QLabel(QStringLiteral("#FilterList"), MainPanel), 0, 0);
    // The list spans rows 1 to 5, one for each of the five buttons beside it; row 6 takes the
    // stretch, and the profile label and combo sit in rows 7 and 8.
    panel->addWidget(lboxFilters, 1, 0, 5, 1);
    int row = 1;
    for (QPushButton *b : {BtnAddFilter, BtnCfgFilter, BtnDelFilter, BtnUpFilter, BtnDownFilter})
        panel->addWidget(b, row++, 1);
    panel->setRowStretch(6, 1);
    panel->addWidget(new QLabel(QStringLiteral("#UserProfile"), MainPanel), 7, 0, 1, 2);
    panel->addWidget(coboxFilterUserProfile, 8, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addWidget(MainPanel, 1);
    column->addLayout(buttons);
    resize(520, 420);

    StartTimer = new QTimer(this);
    StartTimer->setInterval(500);
    NameTimer = new QTimer(this);
    NameTimer->setInterval(200);
    CloseTimer = new QTimer(this);
    CloseTimer->setInterval(200);
    // One start gives one timeout. To ask for a name again, NameTimerTimer has to restart its
    // timer itself.
    for (QTimer *t : {StartTimer, NameTimer, CloseTimer})
        t->setSingleShot(true);
    connect(StartTimer, &QTimer::timeout, this, [this] { UpdateTemplateButtons(); });
    connect(NameTimer, &QTimer::timeout, this, [this] { NameTimerTimer(); });
    connect(CloseTimer, &QTimer::timeout, this, &QDialog::reject);

    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnNewTemplate, &QPushButton::clicked, this, [this] { BtnNewTemplateClick(); });
    connect(BtnDeleteTemplate, &QPushButton::clicked, this, [this] { BtnDeleteTemplateClick(); });
    connect(BtnAddFilter, &QPushButton::clicked, this, [this] { BtnAddFilterClick(); });
    connect(BtnCfgFilter, &QPushButton::clicked, this, [this] { BtnCfgFilterClick(); });
    connect(BtnDelFilter, &QPushButton::clicked, this, [this] { BtnDelFilterClick(); });
    connect(BtnUpFilter, &QPushButton::clicked, this, [this] { BtnMoveFilterClick(-1); });
    connect(BtnDownFilter, &QPushButton::clicked, this, [this] { BtnMoveFilterClick(1); });
    // The activated signal comes only from the user's choice, not from setCurrentIndex.
    // BtnNewTemplateClick relies on this: it selects the added name without TemplateChanged
    // clearing the chain on show.
    connect(coBoxTemplate, &QComboBox::activated, this, [this] { TemplateChanged(); });
    connect(lboxFilters, &QListWidget::currentRowChanged, this, [this] {
        UpdateButtons();
        FillProfiles();
    });
    // Unlike activated, this signal also fires when code fills or clears the combo; FFilling keeps
    // those changes from rewriting the selected line.
    connect(coboxFilterUserProfile, &QComboBox::currentIndexChanged, this, [this] { ProfileChosen(); });
    // Before Bind there are no names at all, so the combo starts empty with index -1 and an empty,
    // editable chain.
    ShowTemplates();
}

TTrackProcessorBatchTemplateForm::~TTrackProcessorBatchTemplateForm() = default;

// A text that is lacking shows as its key, so a message still says something before Bind or with
// an incomplete language.
QString TTrackProcessorBatchTemplateForm::Text(const QString &Key) const
{
    const QString t = FTexts ? FTexts->GetText(Key) : QString();
    return t.isEmpty() ? Key : t;
}

// Keeps the Texts pointer, which must stay valid as long as the dialog uses it, but copies the
// template names; a null list counts as empty. The chain is not loaded here: ShowTemplates draws
// whatever FTemplate holds.
void TTrackProcessorBatchTemplateForm::Bind(const TTxtRscAbstract *Texts, const QString &CurrentName,
                                            const QStringList *TemplateNames)
{
    FTexts = Texts;
    LocalizeComponent(Texts, this, true);
    // The order matters. ShowChain treats indexes 0 and 1 as entries without an editable chain,
    // while index 2 can be edited. None of the three can be deleted or given to a new template.
    FDisplayNames = {Text(QStringLiteral("fitNoFilter")), Text(QStringLiteral("fitDefault")),
                     Text(QStringLiteral("fitUser"))};
    FTemplateNames = TemplateNames ? *TemplateNames : QStringList();
    FCurrentName = CurrentName.trimmed();
    FModified = false;
    ShowTemplates();
}

// Rebuilds the combo with the three fixed names first, so that their indexes hold, and the owner's
// names after them.
void TTrackProcessorBatchTemplateForm::ShowTemplates()
{
    FFilling = true;
    coBoxTemplate->clear();
    coBoxTemplate->addItems(FDisplayNames);
    coBoxTemplate->addItems(FTemplateNames);
    // A current name that is not in the list gives -1, which leaves nothing chosen.
    coBoxTemplate->setCurrentIndex(coBoxTemplate->findText(FCurrentName));
    FFilling = false;
    ShowChain();
}

// Leaves no template chosen and an empty chain. ShowChain locks the panel for indexes 0 and 1
// only, so with -1 the user may already build a chain before naming it.
void TTrackProcessorBatchTemplateForm::NewMode()
{
    FNewMode = true;
    // The name the caller gave the new template is offered first.
    if (FLastName.isEmpty())
        FLastName = FCurrentName;
    FTemplate->Clear();
    FFilling = true;
    coBoxTemplate->setCurrentIndex(-1);
    FFilling = false;
    ShowChain();
}

// The name prompt is started by a timer, so it opens from the event loop after the show event has
// returned and not in the middle of it.
void TTrackProcessorBatchTemplateForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (FNewMode)
        NameTimer->start();
    else
        StartTimer->start();
}

// Repeats the prompt until a name is accepted or the user cancels. A refused name is asked for
// again 200 ms later, with the last text typed offered for correction.
void TTrackProcessorBatchTemplateForm::NameTimerTimer()
{
    switch (BtnNewTemplateClick()) {
    case TNameAnswer::Added:
        break;
    case TNameAnswer::Refused:
        NameTimer->start();
        break;
    case TNameAnswer::Cancelled:
        // OK is enabled only while a template is chosen. If one is, cancelling the prompt leaves
        // the dialog open; otherwise there is nothing to edit and it closes.
        if (!BtnOk->isEnabled())
            CloseTimer->start();
        break;
    }
}

// Reads the section into FTemplate and rewrites the lines from it; the chain then counts as
// unmodified.
void TTrackProcessorBatchTemplateForm::LoadTemplate(TCustomIniFile &Ini, const QString &Section)
{
    FTemplate->LoadFromIni(Ini, Section);
    ShowChain();
    FModified = false;
}

// Goes through ChainTemplate because FTemplate does not follow the edits made in the list.
void TTrackProcessorBatchTemplateForm::SaveTemplate(TCustomIniFile &Ini, const QString &Section)
{
    ChainTemplate().SaveToIni(Ini, Section);
}

// The result refers to the dialog's own template, so its content changes with the next call, load
// or choice of another name.
const TTrackProcessorBatchTemplate &TTrackProcessorBatchTemplateForm::ChainTemplate()
{
    QStringList lines;
    for (int i = 0; i < lboxFilters->count(); ++i)
        lines += lboxFilters->item(i)->text();
    // The lines show display names; FilterIdByName is handed over to turn them back into filter
    // ids.
    TemplateFromLines(lines, FilterIdByName, *FTemplate);
    return *FTemplate;
}

QString TTrackProcessorBatchTemplateForm::GetTemplateName() const
{
    return coBoxTemplate->currentText().trimmed();
}

// Replaces the list by the chain in FTemplate. Edits that exist only in the lines are lost, so a
// caller that needs them must call ChainTemplate first.
void TTrackProcessorBatchTemplateForm::ShowChain()
{
    FFilling = true;
    lboxFilters->clear();
    coboxFilterUserProfile->clear();
    const int index = coBoxTemplate->currentIndex();
    // Index -1, with nothing chosen, is not reserved and shows an editable chain like the indexes
    // from 2 on.
    const bool reserved = index == 0 || index == 1;
    MainPanel->setEnabled(!reserved);
    if (reserved) {
        lboxFilters->addItem(Text(index == 0 ? QStringLiteral("fitNoFilterInfoText") : QStringLiteral("fitDefaultInfoText")));
    } else {
        for (int i = 0; i < FTemplate->Count(); ++i) {
            const QString &id = FTemplate->Filters[i];
            const QString name = GetFilterText(id);
            // The line carries both the filter and its profile, the profile in brackets.
            // TextBeforeBracket and TextInBrackets take it apart again in the other methods.
            lboxFilters->addItem(TemplateChainLine(name.isEmpty() ? id : name, FTemplate->Profiles[i]));
        }
    }
    lboxFilters->setCurrentRow(-1);
    FFilling = false;
    // Must follow setEnabled above, because UpdateButtons reads from the panel's state whether a
    // chain may be edited.
    UpdateButtons();
}

void TTrackProcessorBatchTemplateForm::TemplateChanged()
{
    if (FFilling)
        return;
    // Cleared before the owner is asked, so a name for which it fills in nothing shows an empty
    // chain and not the previous one.
    FTemplate->Clear();
    if (OnLoadTemplate)
        OnLoadTemplate(this, GetTemplateName(), *FTemplate);
    ShowChain();
    UpdateTemplateButtons();
}

void TTrackProcessorBatchTemplateForm::UpdateTemplateButtons()
{
    const QString name = GetTemplateName();
    BtnOk->setEnabled(!name.isEmpty());
    // The fixed names in FDisplayNames are no stored templates, so delete stays off for them.
    BtnDeleteTemplate->setEnabled(!name.isEmpty() && !FDisplayNames.contains(name));
}

// With three lines, row 0 can only move down, row 1 both ways and row 2 only up. Without a
// selected row, only adding is possible.
void TTrackProcessorBatchTemplateForm::UpdateButtons()
{
    const bool chain = MainPanel->isEnabled();
    const int row = lboxFilters->currentRow(), count = lboxFilters->count();
    BtnAddFilter->setEnabled(chain);
    BtnCfgFilter->setEnabled(chain && row >= 0);
    BtnDelFilter->setEnabled(chain && row >= 0);
    BtnUpFilter->setEnabled(chain && row > 0 && count >= 2);
    BtnDownFilter->setEnabled(chain && row >= 0 && count >= 2 && row < count - 1);
}

// Offers the profiles of the filter in the selected row and selects the one its line names. The
// user's profiles appear plain, the presets as \"# name #\".
void TTrackProcessorBatchTemplateForm::FillProfiles()
{
    if (FFilling)
        return;
    FFilling = true;
    coboxFilterUserProfile->clear();
    const int row = lboxFilters->currentRow();
    if (row >= 0 && MainPanel->isEnabled()) {
        const QString line = lboxFilters->item(row)->text();
        QStringList items{NoProfile};
        // A filter without a descriptor offers just the \"no profile\" entry.
        if (const TFilterDescriptor *d = FindFilterDescriptor(FilterIdOrName(TextBeforeBracket(line)))) {
            TIniFile ini(CfgIniFileName());
            items += TFilterProfileStore::UserProfilesOf(ini, d->Section());
            for (const QString &preset : d->PresetNames())
                items += QStringLiteral("# ") + preset + QStringLiteral(" #");
        }
        // Sorting mixes profiles, presets and the \"no profile\" entry, so none has a fixed index
        // and each is looked up by its text below.
        items.sort(Qt::CaseInsensitive);
        coboxFilterUserProfile->addItems(items);
        const QString profile = TextInBrackets(line);
        int at = profile.isEmpty() ? coboxFilterUserProfile->findText(NoProfile) : coboxFilterUserProfile->findText(profile);
        // ProfileChosen strips the hashes before it writes a line, so the line does not tell a
        // preset from a user profile. A profile \"Soft\" is looked for as \"Soft\" first and as
        // \"# Soft #\" only after that; the user's own profile wins.
        if (at < 0)
            at = coboxFilterUserProfile->findText(QStringLiteral("# ") + profile + QStringLiteral(" #"));
        // A profile found in neither form selects the first entry. The line keeps its text, since
        // FFilling still blocks ProfileChosen.
        coboxFilterUserProfile->setCurrentIndex(std::max(at, 0));
    }
    coboxFilterUserProfile->setEnabled(coboxFilterUserProfile->count() > 0);
    FFilling = false;
}

// Rewrites only the bracket part of the selected line. Choosing \"# Soft #\" stores \"Soft\", and
// choosing \"---\" stores no profile.
void TTrackProcessorBatchTemplateForm::ProfileChosen()
{
    const int row = lboxFilters->currentRow();
    if (FFilling || row < 0)
        return;
    const QString text = coboxFilterUserProfile->currentText();
    const QString profile = text == NoProfile ? QString() : TrimHashes(text);
    lboxFilters->item(row)->setText(TemplateChainLine(TextBeforeBracket(lboxFilters->item(row)->text()), profile));
    FModified = true;
}

// Returns the name to use, or an empty string when the caller has to refuse it. Reserved and
// invalid names are reported here, an empty one silently; a name that can be corrected is put to
// the user.
QString TTrackProcessorBatchTemplateForm::ValidName(const QString &Name)
{
    QString cleaned;
    switch (CheckTemplateName(Name, FDisplayNames, cleaned)) {
    case TTemplateNameCheck::Accepted:
        return Name;
    case TTemplateNameCheck::Empty:
        return {};
    case TTemplateNameCheck::Reserved:
        kls::messageBox(Text(QStringLiteral("ErrorFilterNameReserved")), Text(QStringLiteral("Error")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return {};
    case TTemplateNameCheck::Invalid:
        kls::messageBox(Text(QStringLiteral("ErrorInvalidFilterName")), Text(QStringLiteral("Error")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return {};
    case TTemplateNameCheck::NeedsCorrection:
        break;
    }
    const QString question = Text(QStringLiteral("ErrorInvalidFilterName")) + QStringLiteral("\n\n\n") + Name +
                             QStringLiteral("\n\n") + Text(QStringLiteral("CorrectTo")) + QStringLiteral("\n\n") + cleaned +
                             QStringLiteral("\n\n\n") + Text(QStringLiteral("MsgBoxQueryCorrectFilterName"));
    const auto answer = kls::messageBox(question, Text(QStringLiteral("Error")), kls::MsgButtons::YesNo,
                                        kls::MsgIcon::Error, 0, this);
    // The cleaned name is taken only on a clear Yes; any other answer refuses the name.
    return answer == kls::MsgResult::Yes ? cleaned : QString();
}

// Asks once for a name and adds it to the combo. The three answers let NameTimerTimer tell a
// cancelled prompt, which may close the dialog, from a refused name, which is asked for again.
TTrackProcessorBatchTemplateForm::TNameAnswer TTrackProcessorBatchTemplateForm::BtnNewTemplateClick()
{
    const auto typed = kls::dialogs().inputText(Text(QStringLiteral("EnterNewFilterTemplateName")),
                                                Text(QStringLiteral("Name")), FLastName, this);
    if (!typed)
        return TNameAnswer::Cancelled;
    const QString name = typed->trimmed();
    if (name.isEmpty())
        return TNameAnswer::Refused;
    // Stored before the checks, so that the next prompt offers the refused text for correction.
    FLastName = name;
    const QString valid = ValidName(name);
    if (valid.isEmpty())
        return TNameAnswer::Refused;
    // Names compare without regard to case: a session stores them in lower case.
    if (coBoxTemplate->findText(valid, Qt::MatchFixedString) >= 0) {
        kls::messageBox(Text(QStringLiteral("ErrorFilterNameAlreadyExists")), Text(QStringLiteral("Error")),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, this);
        return TNameAnswer::Refused;
    }
    // The chain shown becomes the new template's; an entry that shows none
    // ("no filter", "default": an info line) leaves an empty one to build.
    const bool chainShown = MainPanel->isEnabled();
    // The name goes into the combo only, not into FTemplateNames. The next ShowTemplates drops it
    // unless the owner passes it in through Bind.
    coBoxTemplate->addItem(valid);
    coBoxTemplate->setCurrentIndex(coBoxTemplate->count() - 1);
    UpdateTemplateButtons();
    // ShowChain reads the combo's index, so it has to run after the new entry is selected; only
    // then does it unlock the panel that a fixed entry had locked.
    if (!chainShown) {
        FTemplate->Clear();
        ShowChain();
    }
    return TNameAnswer::Added;
}

void TTrackProcessorBatchTemplateForm::BtnDeleteTemplateClick()
{
    const QString name = GetTemplateName();
    const int index = coBoxTemplate->currentIndex();
    if (name.isEmpty() || index < 0)
        return;
    coBoxTemplate->removeItem(index);
    // Removing the current entry would make Qt select a neighbour; with -1 no other template is
    // chosen in its place.
    coBoxTemplate->setCurrentIndex(-1);
    BtnOk->setEnabled(false);
    BtnDeleteTemplate->setEnabled(false);
    // The dialog only drops the entry; removing the stored template is left to the owner. The name
    // was read before the removal, as the combo no longer has it.
    if (OnDeleteTemplate)
        OnDeleteTemplate(this, name);
}

// Appends the chosen filter as a line without a profile. ChooseFilter, when set, takes the place
// of the built-in chooser; an empty answer adds nothing.
void TTrackProcessorBatchTemplateForm::BtnAddFilterClick()
{
    const QString chosen = (ChooseFilter ? ChooseFilter() : ChooseFilterDialog()).trimmed();
    if (chosen.isEmpty())
        return;
    QStringList lines;
    for (int i = 0; i < lboxFilters->count(); ++i)
        lines += lboxFilters->item(i)->text();
    const QString same = SameFilterInChain(lines, chosen);
    if (!same.isEmpty() && !FAllowDuplicates) {
        const auto answer = kls::messageBox(same + QStringLiteral("\n\n") + Text(QStringLiteral("ErrFilterAlreadyInList")),
                                            Text(QStringLiteral("Error")), kls::MsgButtons::YesNo,
                                            kls::MsgIcon::Question, 0, this);
        if (answer != kls::MsgResult::Yes)
            return;
        // After one Yes, this dialog object does not ask about duplicates again.
        FAllowDuplicates = true;
    }
    lboxFilters->addItem(chosen);
    FModified = true;
    UpdateButtons();
}

void TTrackProcessorBatchTemplateForm::BtnCfgFilterClick()
{
    const int row = lboxFilters->currentRow();
    if (row < 0 || !MainPanel->isEnabled())
        return;
    const QString name = TextBeforeBracket(lboxFilters->item(row)->text());
    QString profile = TextInBrackets(lboxFilters->item(row)->text());
    // The profile goes in as the line has it and comes back as the one chosen; on false the line
    // stays as it was.
    if (!ConfigureFilterProfile(this, FilterIdOrName(name), name, profile))
        return;
    lboxFilters->item(row)->setText(TemplateChainLine(name, profile));
    // Changing a line's text does not change the current row, so no signal refills the profile
    // combo and it is done by hand.
    FillProfiles();
    FModified = true;
}

void TTrackProcessorBatchTemplateForm::BtnDelFilterClick()
{
    const int row = lboxFilters->currentRow();
    if (row < 0)
        return;
    // takeItem gives up the list's ownership of the item, so it has to be deleted here.
    delete lboxFilters->takeItem(row);
    // The following line moves up into the same row and is selected. Of three lines, deleting row
    // 1 selects the former row 2, while deleting row 2 selects none.
    lboxFilters->setCurrentRow(row < lboxFilters->count() ? row : -1);
    FModified = true;
    UpdateButtons();
}

// Step is -1 for up and 1 for down; a move past either end does nothing.
void TTrackProcessorBatchTemplateForm::BtnMoveFilterClick(int Step)
{
    const int row = lboxFilters->currentRow(), to = row + Step;
    if (row < 0 || to < 0 || to >= lboxFilters->count())
        return;
    // The target index holds after the removal too: moving row 1 of three down leaves two lines,
    // and inserting at 2 puts it at the end.
    lboxFilters->insertItem(to, lboxFilters->takeItem(row));
    // Selects the moved line again, so that pressing the button repeatedly carries the same filter
    // on.
    lboxFilters->setCurrentRow(to);
    FModified = true;
    UpdateButtons();
}

// The chooser is a child of the dialog, so Qt destroys it together with the dialog. Its language
// is fixed when it is first made, with 1 as the value without texts.
QString TTrackProcessorBatchTemplateForm::ChooseFilterDialog()
{
    if (!FChooser)
        FChooser = new TTrackProcessorSelectFilterForm(this, FTexts ? FTexts->Language() : 1);
    return FChooser->Choose();
}
