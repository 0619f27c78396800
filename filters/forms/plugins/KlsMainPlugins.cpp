/*
 * Keeps three things in step by plug-in index: the rows of the check list, the menu actions and
 * Slots, whose processors the chain holds as plain pointers. Clicks in the list and in the menu
 * end in PluginCheckListBoxClickCheck, which acts on the check state of the row and has Place
 * change the slot and the chain entry together. Frequency, channels, block length and temporary
 * store are remembered here, so that a plug-in or window made later starts with the current
 * values. Windows come last, from OpenWindow, and need a filled slot.
 */
#include "filters/forms/plugins/KlsMainPlugins.h"

#include "filters/core/framework/RealTimeProcessor.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/RackSlot.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "filters/forms/plugins/KlsFilterPlugin.h"
#include "filters/forms/plugins/KlsFilterPluginVST.h"
#include "filters/core/plugins/VstPluginDescriptor.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/help/HtmlHelpControlSearch.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QAction>
#include <QCloseEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace {

const QString SectionWindow = QStringLiteral("Window");
const QString KeyPlugins = QStringLiteral("Plugins");
constexpr int DesignedWidth = 220;
constexpr int DesignedHeight = 120;

} // namespace

TPluginListForm::TPluginListForm(QWidget *Owner, std::shared_ptr<TPluginChain> Chain)
    : QWidget(Owner), FChain(Chain ? std::move(Chain) : std::make_shared<TPluginChain>())
{
    setObjectName(QStringLiteral("PluginListForm"));
    // Docked in the main window, it is still a form of its own for help.
    HtmlHelpKit::MarkEmbeddedForm(this);
    setWindowTitle(QStringLiteral("#Plugins"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(DesignedWidth, DesignedHeight);
    PluginCheckListBox = new QListWidget(this);
    PluginCheckListBox->setObjectName(QStringLiteral("PluginCheckListBox"));
    PluginCheckListBox->setToolTip(QStringLiteral("#HintPluginCheckListBox"));
    // The list's viewport, not the list itself, receives the mouse events.
    PluginCheckListBox->viewport()->installEventFilter(this);
    // itemChanged also fires when code sets a check state; FUpdating tells those changes from the
    // user's.
    connect(PluginCheckListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem *Item) {
        if (!FUpdating)
            PluginCheckListBoxClickCheck(PluginCheckListBox->row(Item));
    });
    connect(PluginCheckListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *Item) { PluginCheckListBoxDblClick(PluginCheckListBox->row(Item)); });
    FormCreate();
}

TPluginListForm::~TPluginListForm()
{
    // The chain may outlive the rack: it runs nothing of it from now on.
    for (int i = 0; i < int(Slots.size()); ++i)
        Place(i, nullptr);
    // When Closed is set, closeEvent has stored the position already; this serves a rack deleted
    // without being closed.
    if (!Closed)
        WriteRect();
    // The menu entries belong to the menu they were added to.
    if (MenuItem) {
        for (QAction *a : ToggleItems)
            MenuItem->removeAction(a);
        MenuItem->removeAction(SeparatorItem);
        MenuItem->removeAction(ConfigMenu->menuAction());
    }
    // The actions and the submenu were made without a parent, so the rack has to free them itself.
    qDeleteAll(ToggleItems);
    qDeleteAll(ConfigItems);
    delete SeparatorItem;
    delete ConfigMenu;
}

void TPluginListForm::FormCreate()
{
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klsmain.txr"));
    const QString configCaption = texts->GetText(QStringLiteral("MnuToolsPluginsConfig"));
    delete texts;

    QStringList names;
    // Paths and names run in parallel, and their index is the one used for rows, actions, Slots
    // and the chain.
    Count = ListRealTimePlugins(Paths, names, true);
    Slots.resize(size_t(Count));
    FChain->Resize(Count);
    // Making a row changes its item too. Passed on, that would reach SetChecked, which indexes
    // ToggleItems while it is still empty.
    FUpdating = true;
    for (int i = 0; i < Count; ++i) {
        auto *item = new QListWidgetItem(names[i], PluginCheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FUpdating = false;

    ConfigMenu = new QMenu(configCaption);
    ConfigMenu->setObjectName(QStringLiteral("MnuToolsPluginsConfig"));
    for (int i = 0; i < Count; ++i) {
        auto *toggle = new QAction(names[i]);
        toggle->setCheckable(true);
        toggle->setData(i);
        // Connected to triggered, which setChecked does not emit, so SetChecked can update the
        // action without starting another toggle.
        connect(toggle, &QAction::triggered, this, [this, i] { ToggleItemClick(i); });
        ToggleItems.push_back(toggle);
        auto *config = new QAction(names[i]);
        config->setData(i);
        connect(config, &QAction::triggered, this, [this, i] { ConfigItemClick(i); });
        ConfigItems.push_back(config);
    }
    SeparatorItem = new QAction();
    SeparatorItem->setSeparator(true);

    // Without rows sizeHintForRow gives -1, and the font height stands in.
    const int itemHeight = PluginCheckListBox->sizeHintForRow(0) > 0 ? PluginCheckListBox->sizeHintForRow(0)
                                                                     : PluginCheckListBox->fontMetrics().height() + 2;
    // The designed height cancels out and leaves the rows plus 8 pixels: five rows of 17 make 120
    // + 85 - 120 + 8 = 93.
    resize(width(), height() + Count * itemHeight - DesignedHeight + 8);
    FNeededHeight = height();
    PluginCheckListBox->setGeometry(rect());

    TCfgRect r;
    ReadIniFileRect(CfgIniFileName(), SectionWindow, KeyPlugins, r);
    // A stored width under 20 pixels counts as no position: Left 100 and Right 110 give 11, so the
    // rack goes to -1, -1. Of a usable rectangle just the corner is taken, since the size follows
    // from the number of plug-ins.
    if (r.Right - r.Left + 1 < 20)
        move(-1, -1);
    else
        move(r.Left, r.Top);
}

void TPluginListForm::AttachMenu(QMenu *Menu)
{
    MenuItem = Menu;
    if (!Menu)
        return;
    // Emptied first so that a second call does not list the entries twice. The actions survive
    // this because the submenu does not own them.
    ConfigMenu->clear();
    for (QAction *a : ConfigItems)
        ConfigMenu->addAction(a);
    for (QAction *a : ToggleItems)
        Menu->addAction(a);
    Menu->addAction(SeparatorItem);
    Menu->addMenu(ConfigMenu);
}

// Reaches the processors loaded now; PluginCheckListBoxClickCheck and OpenWindow hand the stored
// value to later ones.
void TPluginListForm::SetFrequency(int Hz)
{
    Frequency = Hz;
    for (const auto &slot : Slots)
        if (slot)
            slot->Processor->SetFrequency(Hz);
}

void TPluginListForm::SetStereo(bool Value)
{
    Stereo = Value;
    for (const auto &slot : Slots)
        if (slot)
            slot->Processor->SetStereo(Value);
}

// Only windows take the store, so a plug-in that runs without one is passed over until OpenWindow
// makes it.
void TPluginListForm::SetWavTmp(TWavTmp *Store)
{
    WavTmp = Store;
    for (int i = 0; i < Count; ++i)
        if (TPluginFilterForm *form = Form(i))
            form->WavTmp = Store;
}

void TPluginListForm::SetNumSamples(int Frames)
{
    NumSamples = Frames;
    for (int i = 0; i < Count; ++i)
        if (TPluginFilterForm *form = Form(i))
            form->NumSamples = Frames;
}

int TPluginListForm::GetSampleDelay()
{
    return FChain->GetSampleDelay();
}

// Checks the range as well, so Processor and Form answer null for an index such as -1.
bool TPluginListForm::Active(int Index) const
{
    return Index >= 0 && Index < int(Slots.size()) && Slots[size_t(Index)];
}

bool TPluginListForm::HasActivePlugins() const
{
    return std::any_of(Slots.begin(), Slots.end(), [](const auto &Slot) { return Slot != nullptr; });
}

TRealTimeProcessor *TPluginListForm::Processor(int Index) const
{
    return Active(Index) ? Slots[size_t(Index)]->Processor : nullptr;
}

TPluginFilterForm *TPluginListForm::Form(int Index) const
{
    return Active(Index) ? qobject_cast<TPluginFilterForm *>(Slots[size_t(Index)]->Window.data()) : nullptr;
}

void TPluginListForm::BeginProcess()
{
    // A reset ends the stream that runs and begins the next one.
    FChain->ResetState();
}

void TPluginListForm::EndProcess()
{
    FChain->EndStream();
}

// Slot and chain entry change under one hold, so no block can run a processor whose slot has gone.
// Index must lie within Slots; a null Slot empties the place.
void TPluginListForm::Place(int Index, std::unique_ptr<TRackSlot> Slot)
{
    // Declared outside the inner block so that the old slot outlives the hold.
    std::unique_ptr<TRackSlot> removed;
    {
        const auto hold = FChain->Hold();
        removed = std::exchange(Slots[size_t(Index)], std::move(Slot));
        FChain->SetItem(Index, Slots[size_t(Index)] ? Slots[size_t(Index)]->Processor : nullptr);
    }
    // Freed after the block at work: a plug-in may take long to unload.
    removed.reset();
}

// Changes the display alone, in list and menu; loading and unloading are left to
// PluginCheckListBoxClickCheck.
void TPluginListForm::SetChecked(int Index, bool Checked)
{
    FUpdating = true;
    PluginCheckListBox->item(Index)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
    ToggleItems[size_t(Index)]->setChecked(Checked);
    FUpdating = false;
}

// Brings the slot in line with the check state the row already has, so callers set that state
// first. A checked row whose slot is filled keeps its plug-in, which ConfigItemClick relies on.
void TPluginListForm::PluginCheckListBoxClickCheck(int Index)
{
    if (Index < 0 || Index >= Count)
        return;
    // A reference, so after Place it shows the new content.
    std::unique_ptr<TRackSlot> &slot = Slots[size_t(Index)];
    if (PluginCheckListBox->item(Index)->checkState() == Qt::Checked) {
        if (!slot) {
            // Loaded beside the rack, which plays on meanwhile; put in between blocks.
            Place(Index, TRackSlot::Running(NewRealTimePlugin(Paths[Index], Frequency, Stereo)));
        }
        // If nothing could be loaded the slot is still null, and the check is taken back in both
        // list and menu.
        SetChecked(Index, slot != nullptr);
    } else {
        // The window is told while its slot still exists; Place then drops the slot.
        if (TPluginFilterForm *form = Form(Index))
            form->ConfigRTClose();
        Place(Index, nullptr);
        SetChecked(Index, false);
    }
    if (OnChange)
        OnChange(this);
}

// The slot must be filled, as it is used unchecked; PluginCheckListBoxDblClick asks Active first.
bool TPluginListForm::OpenWindow(int Index)
{
    TRackSlot &slot = *Slots[size_t(Index)];
    if (slot.Window)
        return true;
    auto *form = dynamic_cast<TPluginFilterForm *>(CreatePluginFilterFormByDll(this, Paths[Index]));
    if (!form)
        return false;
    // The rack is the parent, so without this flag the form would appear inside it instead of as a
    // window of its own.
    form->setWindowFlags(Qt::Dialog);
    form->hide();
    // The setters reach only windows that exist when they are called, so a new one is given the
    // current values here.
    form->WavTmp = WavTmp;
    form->SetFrequency(Frequency);
    form->SetStereo(Stereo);
    form->NumSamples = NumSamples;
    // The window only edits the plug-in the rack runs, which plays on
    // unbroken: a DSP plug-in's settings lie in its module, the one the
    // engine runs; a VST window edits the engine's instance between blocks.
    if (auto *vst = dynamic_cast<TVstPluginFilterForm *>(form))
        if (TVstPluginFilter *instance = VstPluginInstance(*slot.Engine))
            vst->EditEngine(*instance, &FChain->Lock());
    // From here on Form(Index) finds the window, and a later call returns early.
    slot.Host(form);
    return true;
}

void TPluginListForm::PluginCheckListBoxDblClick(int Index)
{
    if (Index < 0 || Index >= Count)
        return;
    if (PluginCheckListBox->item(Index)->checkState() != Qt::Checked) {
        SetChecked(Index, true);
        // SetChecked keeps the list's signal from getting through, so the handler is called
        // directly.
        PluginCheckListBoxClickCheck(Index);
    }
    // A plug-in that failed to load has been unchecked again by now, and Active keeps a window
    // from being opened for it.
    if (Active(Index) && OpenWindow(Index))
        Form(Index)->Config();
}

void TPluginListForm::ToggleItemClick(int Index)
{
    PluginCheckListBox->setCurrentRow(Index);
    // The action has already flipped its own mark when it triggers, so the state is read from the
    // list, and SetChecked then sets both alike.
    const bool checked = PluginCheckListBox->item(Index)->checkState() == Qt::Checked;
    SetChecked(Index, !checked);
    PluginCheckListBoxClickCheck(Index);
}

void TPluginListForm::ConfigItemClick(int Index)
{
    PluginCheckListBox->setCurrentRow(Index);
    // Unchecked only in the list: the double click checks it again and
    // keeps the form that exists.
    FUpdating = true;
    PluginCheckListBox->item(Index)->setCheckState(Qt::Unchecked);
    FUpdating = false;
    // This path calls OnChange even when the plug-in was running already.
    PluginCheckListBoxDblClick(Index);
}

bool TPluginListForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == PluginCheckListBox->viewport() && Event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(Event);
        if (mouse->button() == Qt::RightButton) {
            // The event comes from the viewport, so its position is already in the coordinates
            // itemAt expects.
            QListWidgetItem *item = PluginCheckListBox->itemAt(mouse->position().toPoint());
            if (item && item->isSelected())
                PluginCheckListBoxDblClick(PluginCheckListBox->row(item));
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TPluginListForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Closed = false;
}

void TPluginListForm::WriteRect()
{
    // The edges are inclusive: x 100 and width 220 store Right as 319, and FormCreate gets 319 -
    // 100 + 1 = 220 back.
    const TCfgRect r{x(), y(), x() + width() - 1, y() + height() - 1};
    WriteIniFileRect(CfgIniFileName(), SectionWindow, KeyPlugins, r);
}

// Takes the height worked out in FormCreate, because height() changes as soon as a layout or the
// user resizes the rack.
QSize TPluginListForm::sizeHint() const
{
    const int frame = 2 * PluginCheckListBox->frameWidth();
    return QSize(PluginCheckListBox->sizeHintForColumn(0) + frame, FNeededHeight);
}

void TPluginListForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    PluginCheckListBox->setGeometry(rect());
}

// The slots stay filled until the destructor; here the chain merely lets go of their processors,
// all under one hold and so between the same two blocks.
void TPluginListForm::closeEvent(QCloseEvent *e)
{
    WriteRect();
    Closed = true;
    // Closed, the rack is out of the sound at once; its plug-ins go with it.
    {
        const auto hold = FChain->Hold();
        for (int i = 0; i < FChain->Count(); ++i)
            FChain->SetItem(i, nullptr);
    }
    e->accept();
    if (OnClose)
        OnClose(this);
    // Deferred, so OnClose and the rest of this event still work on a living rack.
    deleteLater();
}
