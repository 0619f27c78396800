/*
 * Ties the profile controls of a filter dialog to the settings store it derives from. The
 * constructor looks the controls up by name and puts its own handlers in front of theirs; from
 * then on a click or a change of the drop-down text runs a handler that calls the store, brings
 * the list and its text into line and ends in UpdateButtons. The methods that fill the list or set
 * its text raise FSettingText meanwhile, so that their own changes are not taken for a choice of
 * the user and no profile is loaded by them. Saving and deleting ask the user first and leave list
 * and store alone when the answer is no.
 */
#include "filters/forms/framework/KlsFilterCfgManager.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// The control of that name on Owner, when it has the expected class.
template <class T> T *FindControl(QWidget *Owner, const char *Name)
{
    QObject *found = Owner ? Owner->findChild<QObject *>(QLatin1String(Name)) : nullptr;
    // A control of another class comes out as null here, just like a missing one, so callers test
    // one pointer for both cases. The assertion speaks up only in debug builds, and only when
    // something of that name was found.
    T *control = qobject_cast<T *>(found);
    Q_ASSERT_X(!found || control, Name, "a profile control of the wrong class");
    return control;
}

// The name dialog of the save button: the name pre-filled and selected; OK
// answers the edit's text.
std::optional<QString> AskProfileName(QWidget *Owner, const QString &Caption, const QString &Label,
                                      const QString &Name)
{
    TTxtRsc texts;
    texts.SetLanguage(GetProgramLanguage());
    texts.SetFileName(ProgramFolder() + QStringLiteral("klsfiltercfgmanager.txr"));

    QDialog dialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    dialog.setObjectName(QStringLiteral("ProfileNameDialog"));
    dialog.setWindowTitle(Caption);
    dialog.setFont(QFont(QStringLiteral("Arial")));
    dialog.setFixedSize(300, 100);
    auto *label = new QLabel(Label, &dialog);
    label->setObjectName(QStringLiteral("Label"));
    label->setGeometry(8, 8, dialog.width() - 16, 16);
    auto *edit = new QLineEdit(Name, &dialog);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setGeometry(8, 24, dialog.width() - 16, edit->sizeHint().height());
    edit->selectAll();
    auto *ok = new QPushButton(texts.GetText(QStringLiteral("ok")), &dialog);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setGeometry(8, 70, 80, 25);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *cancel = new QPushButton(texts.GetText(QStringLiteral("cancel")), &dialog);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    cancel->setGeometry(100, 70, 80, 25);
    // Escape rejects the dialog as the cancel key.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The screen's own origin is added, so the dialog lands on the screen it belongs to: on a 1920
    // wide screen that starts at x = 1920 it goes to 1920 + (1920 - 300) / 2 = 2730.
    if (const QScreen *screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        dialog.move(area.x() + (area.width() - dialog.width()) / 2, area.y() + (area.height() - dialog.height()) / 2);
    }
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The text goes back as typed; SaveClick normalizes it and refuses an empty result.
    return edit->text();
}

} // namespace

TFilterCfgManager::TFilterCfgManager(QWidget *Owner)
    : TFilterProfileStore(Owner)
    , FOwner(Owner)
{
    // A control that is not found stays null, and each later use tests for that.
    FBtnDefault = FindControl<TVclxButton>(Owner, "BtnCfgDefault");
    FBtnSave = FindControl<TVclxButton>(Owner, "BtnUserCfgSave");
    FBtnDelete = FindControl<TVclxButton>(Owner, "BtnUserCfgDelete");
    FCombo = FindControl<QComboBox>(Owner, "coBoxUserCfg");
    if (FBtnDefault) {
        // std::exchange installs the new handler and hands back the old one in one step, for the
        // destructor to put back.
        FOldDefault = std::exchange(FBtnDefault->OnClick, [this](QObject *) { DefaultClick(); });
    }
    if (FBtnSave) {
        FOldSave = std::exchange(FBtnSave->OnClick, [this](QObject *) { SaveClick(); });
    }
    if (FBtnDelete) {
        FOldDelete = std::exchange(FBtnDelete->OnClick, [this](QObject *) { DeleteClick(); });
    }
    if (FCombo) {
        FCombo->setInsertPolicy(QComboBox::NoInsert);
        // currentTextChanged fires for typing, for picking an item and for changes made by code;
        // FSettingText filters out the last kind.
        FComboChange = QObject::connect(FCombo, &QComboBox::currentTextChanged, this, [this] {
            if (!FSettingText)
                SelectionChange();
        });
    }
}

// The handlers installed by the constructor capture this, so they must be gone before the object
// is. The QPointers turn null when a control dies first, which makes the restore skip it;
// disconnecting a connection that was never made does nothing.
TFilterCfgManager::~TFilterCfgManager()
{
    if (FBtnDefault)
        FBtnDefault->OnClick = FOldDefault;
    if (FBtnSave)
        FBtnSave->OnClick = FOldSave;
    if (FBtnDelete)
        FBtnDelete->OnClick = FOldDelete;
    QObject::disconnect(FComboChange);
}

QString TFilterCfgManager::DialogCaption() const
{
    if (FOwner && FOwner->isWindow())
        return FOwner->windowTitle();
    if (FOwner && FOwner->window())
        return FOwner->window()->windowTitle();
    return TFilterProfileStore::DialogCaption();
}

// ---- the drop-down --------------------------------------------------------------------

int TFilterCfgManager::ItemIndex(const QString &Text) const
{
    if (!FCombo)
        return -1;
    // Text is trimmed but the items are compared as they stand: " warm " finds the item "Warm".
    const QString t = Text.trimmed();
    for (int i = 0; i < FCombo->count(); ++i)
        if (FCombo->itemText(i).compare(t, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TFilterCfgManager::SetProfileItems(const QStringList &Items)
{
    if (!FCombo)
        return;
    // Clearing and refilling would change the text several times over. The text is kept aside and
    // put back at the end, so a name being typed survives a new list.
    FSettingText = true;
    const QString text = FCombo->currentText();
    FCombo->clear();
    for (const QString &item : Items)
        AddProfileItem(item);
    FCombo->setCurrentText(text);
    FSettingText = false;
    // The visible rows only grow, up to the limit: 12 items raise Qt's default of 10 to 12, 40
    // items raise it to 25, and a shorter list later leaves it there.
    const int rows = std::min<int>(int(Items.size()), MaxDropDownCount);
    if (rows > FCombo->maxVisibleItems())
        FCombo->setMaxVisibleItems(rows);
}

QStringList TFilterCfgManager::ProfileItems() const
{
    QStringList items;
    if (FCombo)
        for (int i = 0; i < FCombo->count(); ++i)
            items.append(FCombo->itemText(i));
    return items;
}

void TFilterCfgManager::AddProfileItem(const QString &Item)
{
    if (!FCombo)
        return;
    // A sorted list: the marked presets ("# " sorts first) precede the user
    // profiles in alphabetical order.
    int at = 0;
    // Stops at the first greater item, so an equal one stays ahead of the new one: "Echo" goes
    // between "Bass" and "Voice". Duplicates are not refused here; SaveClick checks with ItemIndex
    // first.
    while (at < FCombo->count() && FCombo->itemText(at).compare(Item, Qt::CaseInsensitive) <= 0)
        ++at;
    // The old flag is restored rather than cleared, because SetProfileItems calls this in a loop
    // with the flag already up and needs it to stay up.
    const bool was = FSettingText;
    FSettingText = true;
    const QString text = FCombo->currentText();
    FCombo->insertItem(at, Item);
    FCombo->setCurrentText(text);
    FSettingText = was;
}

QString TFilterCfgManager::ProfileText() const
{
    return FCombo ? FCombo->currentText() : TFilterProfileStore::ProfileText();
}

void TFilterCfgManager::SetProfileText(const QString &Text)
{
    if (!FCombo)
        return;
    const bool was = FSettingText;
    FSettingText = true;
    // MatchFixedString ignores case, hence the exact comparison after it. With an item "Warm" and
    // the text "warm" no item is made current, and the text is then set in the spelling given.
    const int index = FCombo->findText(Text, Qt::MatchFixedString);
    if (index >= 0 && FCombo->itemText(index) == Text)
        FCombo->setCurrentIndex(index);
    else
        FCombo->setCurrentIndex(-1);
    FCombo->setCurrentText(Text);
    FSettingText = was;
}

// Delete needs a text that is in the list, Save any name that is not empty after normalizing. A
// preset allows neither, though it is in the list.
void TFilterCfgManager::UpdateButtons()
{
    const QString text = FCombo ? FCombo->currentText() : QString();
    const QString name = NormalizeProfileName(text);
    bool canDelete = ItemIndex(text) >= 0;
    bool canSave = !name.isEmpty();
    if (PresetIndex(name) >= 0)
        canDelete = canSave = false;
    if (FBtnDelete)
        FBtnDelete->setEnabled(canDelete);
    if (FBtnSave)
        FBtnSave->setEnabled(canSave);
}

// ---- handlers ---------------------------------------------------------------------------

void TFilterCfgManager::DefaultClick()
{
    LoadDefaults();
    // The text follows what the store reports as its profile after the defaults are in, not what
    // was shown before.
    SetProfileText(UserProfile());
    UpdateButtons();
}

void TFilterCfgManager::SaveClick()
{
    const QString name = NormalizeProfileName(ProfileText());
    kls::InputTextRequest request;
    request.Caption = DialogCaption();
    request.Label = QueryText(QueryName, name);
    request.Initial = name;
    request.Owner = FOwner.data();
    // The lambda captures locals by reference, so it may be run only while inputText is still at
    // work.
    request.Run = [&] { return AskProfileName(FOwner.data(), request.Caption, request.Label, name); };
    const std::optional<QString> answer = kls::dialogs().inputText(request);
    if (!answer)
        return;
    const QString chosen = NormalizeProfileName(*answer);
    // Nothing in the list or the text changes until the store reports the profile as saved.
    if (chosen.isEmpty() || !SaveProfile(chosen, true, false, true))
        return;
    // A preset name is shown as its marked list item and kept in the spelling of the preset,
    // whatever case was typed; no item is added for it.
    if (PresetIndex(chosen) >= 0) {
        SetUserProfile(PresetName(PresetIndex(chosen)));
        SetProfileText(PresetItem(UserProfile()));
    } else {
        // The search ignores case, so saving "warm" over "Warm" does not give a second item.
        if (ItemIndex(chosen) < 0)
            AddProfileItem(chosen);
        SetProfileText(chosen);
        SetUserProfile(chosen);
    }
    UpdateButtons();
}

void TFilterCfgManager::DeleteClick()
{
    const QString name = NormalizeProfileName(ProfileText());
    if (!name.isEmpty() && AskYesNo(QueryText(QueryDelete, name))) {
        DeleteProfile(name);
        const int index = ItemIndex(name);
        if (index >= 0 && FCombo) {
            // Removing the current item changes the text, which would load whatever profile comes
            // up next; the flag prevents that.
            const bool was = FSettingText;
            FSettingText = true;
            FCombo->removeItem(index);
            FSettingText = was;
        }
        ClearProfile();
    }
    UpdateButtons();
}

void TFilterCfgManager::SelectionChange()
{
    const QString text = ProfileText();
    // Text that matches no item gives an empty name, so half-typed names load nothing: with "Warm"
    // in the list, "War" is passed over and the last letter starts the load. The profile already
    // in use is not loaded again either.
    const QString name = ItemIndex(text) >= 0 ? NormalizeProfileName(text) : QString();
    if (!name.isEmpty() && name.compare(UserProfile(), Qt::CaseInsensitive) != 0)
        LoadProfile(name, false);
    UpdateButtons();
}
