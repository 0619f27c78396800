/*
 * Manages the user's list of VST plug-ins. Each list item shows the plug-in's name and carries its
 * file path under Qt::UserRole, which is what the other steps work with. Activated fills the list
 * once, the buttons edit it in memory, and StoreOnOk writes it back if the dialog's
 * VstPluginsChanged flag is set. A plug-in is opened briefly when it is added or selected, and its
 * handle is closed again as soon as its texts are read.
 */
#include "settings/forms/SetupVstPage.h"

#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterForm.h"
#include "filters/core/plugins/VstHost.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

using namespace setupui;

namespace {

// One of the plug-in's names; empty when the call fails.
QString VstText(int Handle, int (*Get)(int, char *, int))
{
    // Zero-filled, so the text is terminated even if a successful call writes nothing.
    char buffer[256] = {};
    if (Get(Handle, buffer, int(sizeof buffer)) < 0)
        return QString();
    return QString::fromUtf8(buffer);
}

} // namespace

TSetupVstPage::TSetupVstPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    setObjectName(QStringLiteral("VstPage"));
    lbxVstPlugins = new QListWidget(this);
    lbxVstPlugins->setObjectName(QStringLiteral("lbxVstPlugins"));
    VstPluginDetailsMemo = new QPlainTextEdit(this);
    VstPluginDetailsMemo->setObjectName(QStringLiteral("VstPluginDetailsMemo"));
    VstPluginDetailsMemo->setReadOnly(true);
    BtnVstPluginAdd = NewButton(this, "BtnVstPluginAdd", QStringLiteral("#BtnVstPluginAdd"));
    BtnVstPluginRemove = NewButton(this, "BtnVstPluginRemove", QStringLiteral("#BtnVstPluginRemove"));
    BtnVstConfig = NewButton(this, "BtnVstConfig", QStringLiteral("#BtnVstConfig"));
    BtnVstPluginClear = NewButton(this, "BtnVstPluginClear", QStringLiteral("#BtnVstPluginClear"));
    // Stays off until lbxVstPluginsClick has managed to open the selected plug-in.
    BtnVstConfig->setEnabled(false);

    auto *buttons = new QVBoxLayout;
    for (auto *button : {BtnVstPluginAdd, BtnVstPluginRemove, BtnVstConfig, BtnVstPluginClear})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(lbxVstPlugins, 1);
    top->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 3);
    layout->addWidget(VstPluginDetailsMemo, 2);

    // Follows the current row rather than mouse clicks, so keyboard moves and removals refresh the
    // details as well.
    connect(lbxVstPlugins, &QListWidget::currentRowChanged, this, &TSetupVstPage::lbxVstPluginsClick);
    BtnVstPluginAdd->OnClick = [this](QObject *) { BtnVstPluginAddClick(); };
    BtnVstPluginRemove->OnClick = [this](QObject *) { BtnVstPluginRemoveClick(); };
    BtnVstPluginClear->OnClick = [this](QObject *) { BtnVstPluginClearClick(); };
    BtnVstConfig->OnClick = [this](QObject *) { BtnVstConfigClick(); };
    // Remove and Remove all follow the list, however it changes.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(lbxVstPlugins->model(), signal, this, &TSetupVstPage::UpdateButtons);
    // QListWidget::clear resets the model instead of reporting removed rows, so it needs a
    // connection of its own.
    connect(lbxVstPlugins->model(), &QAbstractItemModel::modelReset, this, &TSetupVstPage::UpdateButtons);
    // The list is still empty and has sent no signal, so the first state of the buttons is set by
    // hand.
    UpdateButtons();
}

void TSetupVstPage::UpdateButtons()
{
    // currentRow is -1 when no item is current.
    BtnVstPluginRemove->setEnabled(lbxVstPlugins->currentRow() >= 0);
    BtnVstPluginClear->setEnabled(lbxVstPlugins->count() > 0);
}

// A row outside the list, including -1 for no selection, gives an empty string. BtnVstConfigClick
// relies on this.
QString TSetupVstPage::FileOf(const QListWidget *List, int Row)
{
    const QListWidgetItem *item = List->item(Row);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void TSetupVstPage::SetChanged()
{
    Dialog().VstPluginsChanged = true;
}

void TSetupVstPage::LoadVstList()
{
    // Activated calls this on every visit to the page; reading again would discard edits that are
    // not yet saved.
    if (FLoaded)
        return;
    FLoaded = true;
    QStringList names, files;
    ReadVSTPluginList(Path, names, files);
    lbxVstPlugins->clear();
    // Stops at the shorter list, so three names with two files give two items and no name is left
    // without its file.
    for (qsizetype i = 0; i < names.size() && i < files.size(); ++i) {
        auto *item = new QListWidgetItem(names[i], lbxVstPlugins);
        item->setData(Qt::UserRole, files[i]);
    }
    // Filling the list from storage is not an edit, so the flag starts cleared.
    Dialog().VstPluginsChanged = false;
}

// Writes names and files as parallel lists in row order: entry i of one belongs to entry i of the
// other.
void TSetupVstPage::SaveVstList()
{
    QStringList names, files;
    for (int i = 0; i < lbxVstPlugins->count(); ++i) {
        names << lbxVstPlugins->item(i)->text();
        files << FileOf(lbxVstPlugins, i);
    }
    WriteVSTPluginList(Path, names, files);
}

void TSetupVstPage::StoreOnOk()
{
    // The flag also protects the stored list: before LoadVstList has run the widget is empty, and
    // saving it then would overwrite the stored entries with nothing.
    if (Dialog().VstPluginsChanged)
        SaveVstList();
}

void TSetupVstPage::BtnVstPluginAddClick()
{
    kls::FileDialogRequest request;
    request.Caption = Text(QStringLiteral("VstPluginOpenDialogCaption"));
    request.Folder = Path;
    // Plug-ins here are shared objects.
    request.FileName = QStringLiteral("*.so");
    request.Filter = QStringLiteral("VST Plugin (*.so)");
    request.Owner = this;
    const QStringList chosen = kls::dialogs().openFileNames(request);
    if (chosen.isEmpty())
        return;
    // The next file dialog starts in the folder of the first chosen file, even if no plug-in gets
    // added. The slash is appended because absolutePath returns the folder without one.
    Path = QFileInfo(chosen.first()).absolutePath() + QLatin1Char('/');
    for (const QString &file : chosen) {
        const int handle = vstplugOpen(file.toUtf8().constData());
        // Handles below 1 mean the plug-in could not be opened. OK goes on with the next file;
        // Cancel ends the loop but keeps the plug-ins already added.
        if (handle < 1) {
            if (kls::messageBox(Text(QStringLiteral("ErrorLoadingVstPlugin")), Text(QStringLiteral("Error")),
                                kls::MsgButtons::OkCancel, kls::MsgIcon::Error, 0, this)
                == kls::MsgResult::Cancel)
                break;
            continue;
        }
        QString name = VstText(handle, vstplugEffectName);
        if (name.isEmpty())
            name = QFileInfo(file).fileName();
        // Closed before the duplicate check, so the early continue below cannot leave a handle
        // open.
        vstplugClose(handle);
        // An entry counts as known when both its name and its path match, the path without regard
        // to case. Two different files that report the same name are both listed.
        bool known = false;
        for (QListWidgetItem *item : lbxVstPlugins->findItems(name, Qt::MatchExactly))
            known = known || item->data(Qt::UserRole).toString().compare(file, Qt::CaseInsensitive) == 0;
        if (known)
            continue;
        auto *item = new QListWidgetItem(name, lbxVstPlugins);
        item->setData(Qt::UserRole, file);
        SetChanged();
    }
}

void TSetupVstPage::lbxVstPluginsClick()
{
    VstPluginDetailsMemo->clear();
    UpdateButtons();
    const int row = lbxVstPlugins->currentRow();
    if (row < 0) {
        BtnVstConfig->setEnabled(false);
        return;
    }
    const QString file = FileOf(lbxVstPlugins, row);
    // The text begins with the file label, the path and a blank line. The plug-in's own texts or
    // the error message follow.
    QStringList lines{Text(QStringLiteral("FileName")) + QLatin1Char(':'), file, QString()};
    const int handle = vstplugOpen(file.toUtf8().constData());
    if (handle < 1) {
        lines << Text(QStringLiteral("Error")) + QLatin1Char(':') << Text(QStringLiteral("ErrorLoadingVstPlugin"));
        BtnVstConfig->setEnabled(false);
    } else {
        // Name, product and vendor are read in this order. A call that fails with a negative
        // result adds no line.
        for (auto get : {vstplugEffectName, vstplugProductString, vstplugVendorString}) {
            char buffer[256] = {};
            if (get(handle, buffer, int(sizeof buffer)) >= 0)
                lines << QString::fromUtf8(buffer);
        }
        vstplugClose(handle);
        BtnVstConfig->setEnabled(true);
    }
    VstPluginDetailsMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TSetupVstPage::BtnVstPluginRemoveClick()
{
    const int row = lbxVstPlugins->currentRow();
    if (row < 0)
        return;
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete lbxVstPlugins->takeItem(row);
    SetChanged();
}

void TSetupVstPage::BtnVstPluginClearClick()
{
    // Clearing an empty list is not marked as a change, which avoids a needless write on OK.
    if (lbxVstPlugins->count() > 0) {
        lbxVstPlugins->clear();
        SetChanged();
    }
    BtnVstConfig->setEnabled(false);
    VstPluginDetailsMemo->clear();
}

void TSetupVstPage::BtnVstConfigClick()
{
    const QString file = FileOf(lbxVstPlugins, lbxVstPlugins->currentRow());
    if (file.isEmpty())
        return;
    // The form belongs to this function and is destroyed when it returns. If none could be
    // created, the click has no effect.
    std::unique_ptr<TFilterForm> form(CreatePluginFilterFormByDll(&Dialog(), file));
    if (form)
        form->Configure();
}
