/*
 * Shows the effects as a check list and keeps a chain in step with it. An effect that is on has a
 * slot, which holds its processor and perhaps a window, while the chain is given only the
 * processor. Clicks, double clicks and stream changes all meet in SetEffectState, which creates,
 * refreshes or drops the slot. Because blocks run on another thread and the chain may outlive the
 * rack, an effect leaves the chain before its slot is freed. While the chain is marked as closing,
 * most stream setters return without effect.
 */
#include "filters/forms/effects/KlsMainEffects.h"

#include "filters/forms/dynamics/EffectFilterForm.h"
#include "filters/forms/effects/EffectsRackSlot.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/forms/help/HtmlHelpControlSearch.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QListWidget>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

const QString WindowSection = QStringLiteral("Window");
const QString WindowKey = QStringLiteral("Effects");

} // namespace

TEffectsForm::TEffectsForm(QWidget *Parent, std::shared_ptr<TEffectsChain> Chain)
    : QWidget(Parent), FChain(Chain ? std::move(Chain) : std::make_shared<TEffectsChain>())
{
    // A rack begins as with a chain of its own: empty, at 44100 Hz.
    FChain->Restart();
    setObjectName(QStringLiteral("EffectsForm"));
    // Docked in the main window, it is still a form of its own for help.
    HtmlHelpKit::MarkEmbeddedForm(this);
    if (!Parent)
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("#Effects"));
    CheckListBox = new QListWidget(this);
    CheckListBox->setObjectName(QStringLiteral("CheckListBox"));
    CheckListBox->setToolTip(QStringLiteral("#HintPluginCheckListBox"));
    CheckListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CheckListBox->setUniformItemSizes(true);
    CheckListBox->setSelectionMode(QAbstractItemView::SingleSelection);

    Language = GetProgramLanguage();
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(Language);
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klsmain.txr"));

    // Effects without a window of their own still run; their names are
    // greyed, since a double click has nothing to show for them.
    FSettingChecks = true;
    const QColor noWindow = palette().color(QPalette::Disabled, QPalette::Text);
    int textWidth = 0;
    for (int i = 0; i < ItemCount; ++i) {
        const QString key = QLatin1String(TEffectsChain::Key(i));
        // An effect without a text shows its key, so no row is blank and the width below is
        // measured on what is shown.
        QString text = FTexts->GetText(key);
        if (text.isEmpty())
            text = key;
        auto *item = new QListWidgetItem(text, CheckListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        if (!EffectsRackHasWindow(i))
            item->setForeground(noWindow);
        textWidth = std::max(textWidth, CheckListBox->fontMetrics().horizontalAdvance(text));
    }
    FSettingChecks = false;

    // Every item shows, and the longest name fits beside its check box.
    const int frame = 2 * CheckListBox->frameWidth();
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 16;
    // One extra pixel per row and one for the list: eleven rows of 17 pixels with a 1 pixel frame
    // give 11 * 18 + 1 + 2 = 201.
    const int listHeight = ItemCount * (RowHeight() + 1) + 1 + frame;
    const int listWidth = textWidth + indicator + frame + 8;
    CheckListBox->setSpacing(0);
    CheckListBox->setGeometry(0, 0, listWidth, listHeight);
    // Its holder may make it wider or narrower, never taller.
    FNeededSize = QSize(listWidth, listHeight);
    setFixedHeight(listHeight);
    resize(FNeededSize);

    TCfgRect r;
    ReadIniFileRect(CfgIniFileName(), WindowSection, WindowKey, r);
    // Only the position is restored, and only from a stored rectangle at least 20 pixels wide; the
    // size has been worked out from the names above.
    if (r.Right - r.Left + 1 >= 20)
        move(r.Left, r.Top);

    // itemChanged also fires when code sets a check mark. FSettingChecks lets only the user's
    // changes through to the handler.
    connect(CheckListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem *Item) {
        if (!FSettingChecks)
            CheckListBoxClickCheck(CheckListBox->row(Item));
    });
    connect(CheckListBox, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *Item) { CheckListBoxDblClick(CheckListBox->row(Item)); });
}

TEffectsForm::~TEffectsForm()
{
    // The chain is shared and may still be run by the player, so each entry is cleared before the
    // slot with its processor is destroyed.
    FChain->SetClosing(true);
    for (int i = 0; i < ItemCount; ++i) {
        FChain->SetItem(i, nullptr);
        FSlots[size_t(i)].reset();
    }
    // After a close the rectangle has been written already; this covers a rack destroyed without
    // one.
    if (!FClosed)
        WriteRect();
}

QSize TEffectsForm::sizeHint() const
{
    return FNeededSize;
}

int TEffectsForm::RowHeight() const
{
    // Qt answers -1 when there is no first row, hence the lower bound.
    return std::max(CheckListBox->sizeHintForRow(0), 1);
}

void TEffectsForm::WriteRect()
{
    // Right and Bottom are inclusive: a rack at x 100 with width 150 is stored as 100 to 249, and
    // the constructor adds the 1 back when it checks the width.
    const TCfgRect r{x(), y(), x() + width() - 1, y() + height() - 1};
    WriteIniFileRect(CfgIniFileName(), WindowSection, WindowKey, r);
}

void TEffectsForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    FChain->SetClosing(false);
    FClosed = false;
}

void TEffectsForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    CheckListBox->resize(width(), CheckListBox->height());
}

void TEffectsForm::closeEvent(QCloseEvent *e)
{
    // Closing is set first, so stream setters called from an OnClose handler are ignored. FClosed
    // keeps the destructor from writing the rectangle again, as WA_DeleteOnClose destroys the rack
    // after this event.
    FChain->SetClosing(true);
    WriteRect();
    FClosed = true;
    if (OnClose)
        OnClose(this);
    QWidget::closeEvent(e);
}

// ---- the stream

void TEffectsForm::RefreshAll()
{
    // Mode -1 returns early for an effect without a slot, so this switches nothing on.
    for (int i = 0; i < ItemCount; ++i)
        SetEffectState(i, -1, 0);
}

void TEffectsForm::SetFrequency(int Rate)
{
    if (Closing())
        return;
    FChain->SetFrequency(Rate);
    RefreshAll();
}

void TEffectsForm::SetStereo(bool Value)
{
    if (Closing())
        return;
    FChain->SetStereo(Value);
    RefreshAll();
}

void TEffectsForm::SetWavTmp(TWavTmp *Value)
{
    if (Closing())
        return;
    FWavTmp = Value;
    RefreshAll();
}

void TEffectsForm::SetNumSamples(int Frames)
{
    if (Closing())
        return;
    FNumSamples = Frames;
    RefreshAll();
}

void TEffectsForm::SetBlockSize(int Frames)
{
    FChain->SetBlockSize(Frames);
    if (Closing())
        return;
    // An effect that is off or has no window yields null here, and the cast passes null on, so
    // such items are skipped.
    for (int i = 0; i < ItemCount; ++i)
        if (auto *form = qobject_cast<TFilterForm *>(EffectWindow(i)))
            form->SetBlockSize(Frames);
}

void TEffectsForm::ResetState()
{
    FChain->ResetState();
}

int TEffectsForm::GetSampleDelay() const
{
    return FChain->GetSampleDelay();
}

bool TEffectsForm::HasActiveEffects() const
{
    return FChain->HasActiveEffects();
}

QWidget *TEffectsForm::EffectWindow(int Index) const
{
    if (Index < 0 || Index >= ItemCount || !FSlots[size_t(Index)])
        return nullptr;
    return FSlots[size_t(Index)]->Window.data();
}

// ---- switching effects

void TEffectsForm::SetChecked(int Index, bool Value)
{
    if (QListWidgetItem *item = CheckListBox->item(Index)) {
        // setCheckState emits itemChanged at once; without the flag the handler would call
        // SetEffectState again from inside itself.
        FSettingChecks = true;
        item->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
        FSettingChecks = false;
    }
}

// Mode 0 unchecks the item, takes it out of the chain and frees the slot. A positive mode fills an
// empty slot, opens the window only if Show is positive, then refreshes and places it. Negative
// modes never create anything: without a slot they answer false, and -2 and -3 return before the
// refresh.
bool TEffectsForm::SetEffectState(int Index, int Mode, int Show)
{
    if (Index < 0 || Index >= ItemCount)
        return false;
    // Remembered before any window is shown, since showing one can take the activation; it is
    // given back below when Show is under 1.
    QWidget *focused = QApplication::activeWindow();
    auto &slot = FSlots[size_t(Index)];
    if (Mode > 0)
        SetChecked(Index, true);
    if (Mode == 0) {
        SetChecked(Index, false);
        FChain->SetItem(Index, nullptr);
        slot.reset();
        return false;
    }
    // An existing slot is kept, so switching on an effect that is already on leaves its processor
    // and window alone.
    if (Mode > 0 && !slot) {
        slot = CreateEffectsRackSlot(Index, FChain->Frequency());
        FChain->SetItem(Index, slot->Processor);
    }
    if (!slot)
        return false;
    // The window is made when the user first opens the set-up.
    if (Mode > 0 && Show > 0 && !slot->Window) {
        TEffectsRackSlotEvents events;
        events.Closed = [this, Index] { ItemClosed(Index); };
        events.Changed = [this] {
            if (OnChange)
                OnChange(this);
        };
        // Opening works on the slot itself, so on success the chain is given the slot's Processor
        // anew.
        if (OpenEffectsRackWindow(*slot, Index, this, FChain->Frequency(), Language, events))
            FChain->SetItem(Index, slot->Processor);
    }
    QWidget *window = slot->Window.data();
    const bool result = Mode < -2 ? window && window->isVisible() : true;
    if (Mode < -1)
        return result;
    Refresh(Index);
    if (Mode <= 0)
        return result;
    PlaceWindow(Index, Show);
    if (Show < 1 && focused)
        focused->activateWindow();
    return result;
}

void TEffectsForm::Refresh(int Index)
{
    FChain->Refresh(Index);
    if (auto *form = qobject_cast<TFilterForm *>(EffectWindow(Index))) {
        form->SetFrequency(FChain->Frequency());
        form->SetStereo(FChain->Stereo());
        // Until the chain has a block size the form keeps its own.
        if (FChain->BlockSize() > 0)
            form->SetBlockSize(FChain->BlockSize());
    }
}

void TEffectsForm::PlaceWindow(int Index, int Show)
{
    QWidget *window = EffectWindow(Index);
    if (!window)
        return;
    // Beside the rack at the item's row; left of it where the screen ends.
    const QRect row = CheckListBox->visualItemRect(CheckListBox->item(Index));
    const QPoint beside = mapToGlobal(QPoint(width(), CheckListBox->y() + row.top()));
    const QScreen *screen = this->screen();
    // QRect::right() is the last pixel inside, hence the 1. Without a screen the limit is so large
    // that the window stays on the right.
    const int right = screen ? screen->availableGeometry().right() + 1 : INT_MAX;
    auto left = [&](int WindowWidth) {
        int x = beside.x();
        // With the rack at x 1700 and 150 wide, a 400 pixel window would run from 1850 to 2250. On
        // a screen ending at 1920 it goes to 1850 - 400 - 150 - 4 = 1296 and ends 4 pixels left of
        // the rack.
        if (x + WindowWidth > right)
            x = x - WindowWidth - width() - 4;
        if (Index == TEffectsChain::MultiBandDynamic)
            x = std::max(x, 0);
        return x;
    };
    // A window that is not to be seen is still shown once, far above the rack's row, and hidden at
    // the end.
    const int y = Show <= 0 ? -1000 : beside.y();
    if (auto *form = qobject_cast<TEffectFilterForm *>(window)) {
        form->ShowHosted(left(window->width()), y);
        // Hosted, the window takes another size.
        if (const int x = left(window->width()); x != window->x())
            window->move(x, y);
    } else {
        window->move(left(window->width()), y);
        window->show();
    }
    if (Show <= 0)
        window->hide();
}

void TEffectsForm::ItemClosed(int Index)
{
    auto &slot = FSlots[size_t(Index)];
    if (!slot)
        return;
    // The window is in its own close handler: it goes once that has ended,
    // and whatever it edits (the multiband engine) goes with it.
    FChain->SetItem(Index, nullptr);
    QWidget *window = slot->Window.data();
    slot->Window = nullptr;
    // Releasing empties the slot at once, so the effect can be switched on again with a new slot
    // while the old window still waits for its deletion.
    TRackSlot *rest = slot.release();
    if (window) {
        connect(window, &QObject::destroyed, window, [rest] { delete rest; });
        window->deleteLater();
    } else {
        delete rest;
    }
    // The slot is empty by now, so this mainly takes the check mark away.
    SetEffectState(Index, 0, 0);
    if (OnChange)
        OnChange(this);
}

void TEffectsForm::CheckListBoxClickCheck(int Index)
{
    QListWidgetItem *item = CheckListBox->item(Index);
    if (!item)
        return;
    // The tag is 0 for a plain click, which runs the effect without opening a window, and 1 when
    // the double click handler calls.
    if (item->checkState() == Qt::Checked)
        SetEffectState(Index, 1, CheckListBoxTag);
    else
        SetEffectState(Index, 0, 0);
    if (OnChange)
        OnChange(this);
}

void TEffectsForm::CheckListBoxDblClick(int Index)
{
    QListWidgetItem *item = CheckListBox->item(Index);
    if (!item)
        return;
    QWidget *window = EffectWindow(Index);
    // A double click on a checked item whose window is not visible opens the window instead of
    // switching the effect off. Otherwise it toggles: an unchecked item goes on with its window, a
    // checked one with a visible window goes off.
    if (item->checkState() == Qt::Checked && (!window || !window->isVisible())) {
        SetChecked(Index, true);
        SetEffectState(Index, 1, 1);
        return;
    }
    SetChecked(Index, item->checkState() != Qt::Checked);
    // SetChecked has muted the item's signal, so the click handler is called by hand, with the tag
    // asking for the window.
    CheckListBoxTag = 1;
    CheckListBoxClickCheck(Index);
    CheckListBoxTag = 0;
}
