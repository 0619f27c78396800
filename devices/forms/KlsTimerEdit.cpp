/*
 * Lets the user edit the timer list and the shared recording settings in a modal dialog. The rows
 * work directly on the caller's list, so cancelling undoes nothing here; TKlsTimer::Edit reloads
 * the file instead. Once the rows exist, FRows and FList run in step, index for index, and adding
 * or deleting has to change both. The scroll bar's value is the index of the current row, from
 * which LayoutRows derives what is visible and active. After a change the handlers renumber, lay
 * out and recheck, so that the buttons and the enable box follow the list.
 */
#include "devices/forms/KlsTimerEdit.h"

#include "devices/forms/KlsTimerEditOne.h"
#include "devices/forms/KlsTimerTypes.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Index 0 stands for "no value" in both lists; SelectValue and ValueOf rely on it and translate it
// to and from 0.
const QStringList TimerFrequencies = {QStringLiteral("---"),   QStringLiteral("11025"), QStringLiteral("16000"),
                                 QStringLiteral("22050"), QStringLiteral("32000"), QStringLiteral("44100"),
                                 QStringLiteral("48000"), QStringLiteral("96000"), QStringLiteral("192000")};
const QStringList Bitrates = {QStringLiteral("---"), QStringLiteral("32"),  QStringLiteral("40"),
                              QStringLiteral("48"),  QStringLiteral("56"),  QStringLiteral("64"),
                              QStringLiteral("80"),  QStringLiteral("96"),  QStringLiteral("112"),
                              QStringLiteral("128"), QStringLiteral("160"), QStringLiteral("192"),
                              QStringLiteral("224"), QStringLiteral("256"), QStringLiteral("320")};

// Gives a child widget its object name, and a caption only where the type has setText. The
// requires test lets the same helper make scroll bars, combo boxes and plain widgets, which have
// none.
template <class T> T *Named(QWidget *Owner, const char *Name, const char *Caption = nullptr)
{
    auto *w = new T(Owner);
    w->setObjectName(QLatin1String(Name));
    if constexpr (requires { w->setText(QString()); })
        if (Caption)
            w->setText(QLatin1String(Caption));
    return w;
}

void SelectValue(QComboBox *List, int Value)
{
    // A value that is not in the list gives -1 from findText and selects "---", so it reads back
    // as 0. 44100 selects index 5 of the frequencies.
    const int i = int(List->findText(QString::number(Value)));
    List->setCurrentIndex(Value > 0 && i > 0 ? i : 0);
}

int ValueOf(const QComboBox *List)
{
    return List->currentIndex() > 0 ? List->currentText().toInt() : 0;
}

} // namespace

// Builds the widgets but no rows. The caller sets WorkDir and the settings after construction, and
// CreateRow copies WorkDir into each row, so the rows have to wait until the dialog is shown.
TKlsTimerEditForm::TKlsTimerEditForm(QWidget *Owner, TKlsTimerDataList *List)
    : QDialog(Owner), RowPanel(Named<QWidget>(this, "RowPanel")), ScrollBar(Named<QScrollBar>(this, "ScrollBar")),
      cbEnable(Named<QCheckBox>(this, "cbEnable", "#EnableTimerControl")),
      rbWav(Named<QRadioButton>(this, "rbWav", "WAV")), rbKLS(Named<QRadioButton>(this, "rbKLS", "KLS")),
      rbMP3(Named<QRadioButton>(this, "rbMP3", "MP3")), edPrefix(Named<QLineEdit>(this, "edPrefix")),
      coBoxFrequency(Named<QComboBox>(this, "coBoxFrequency")), coBoxBitrate(Named<QComboBox>(this, "coBoxBitrate")),
      lblBitrate(Named<QLabel>(this, "lblBitrate", "#Bitrate")), cbStereo(Named<QCheckBox>(this, "cbStereo", "Stereo")),
      cbStreamerVisible(Named<QCheckBox>(this, "cbStreamerVisible", "#StreamerVisible")),
      sedStreamerPreliminary(Named<QSpinBox>(this, "sedStreamerPreliminary")),
      BtnAdd(Named<QPushButton>(this, "BtnAdd", "#Add")), BtnDelete(Named<QPushButton>(this, "BtnDelete", "#Delete")),
      BtnDeleteAll(Named<QPushButton>(this, "BtnDeleteAll", "#DeleteAll")),
      BtnDeleteOld(Named<QPushButton>(this, "BtnDeleteOld", "#DeleteAllOld")),
      BtnOk(Named<QPushButton>(this, "BtnOk", "#Ok")), BtnCancel(Named<QPushButton>(this, "BtnCancel", "#Cancel")),
      StartTimer(new QTimer(this)), ResizeTimer(new QTimer(this)), FList(List), FTexts(nullptr),
      FHeaderPanel(Named<QWidget>(this, "HeaderPanel"))
{
    setObjectName(QStringLiteral("KlsTimerEditForm"));
    setWindowTitle(QStringLiteral("#KlsTimerEditFormCaption"));
    coBoxFrequency->addItems(TimerFrequencies);
    coBoxBitrate->addItems(Bitrates);
    sedStreamerPreliminary->setRange(0, 99);
    rbWav->setChecked(true);
    // Six headings, in the same order as the six fields PlaceHeader measures; a column added here
    // needs its field there.
    for (const char *key : {"#Nr", "#Enabled", "#Type", "#Start", "#Stop", "#FileName"})
        FHeader.append(new QLabel(QLatin1String(key), FHeaderPanel));
    FHeaderPanel->setFixedHeight(18);
    RowPanel->setMinimumHeight(200);
    ScrollBar->setOrientation(Qt::Vertical);
    // There is nothing to scroll until the rows exist; StartTimerTimer and Renumber widen the
    // range.
    ScrollBar->setRange(0, 0);

    auto *rows = new QHBoxLayout;
    rows->addWidget(RowPanel, 1);
    rows->addWidget(ScrollBar);
    auto *hint = Named<QLabel>(this, "lblHintEnableTimerControl", "#HintEnableTimerControl");
    hint->setWordWrap(true);
    auto *settings = new QGridLayout;
    settings->addWidget(cbEnable, 0, 0, 1, 2);
    settings->addWidget(hint, 1, 0, 1, 6);
    settings->addWidget(Named<QLabel>(this, "lblFileFormat", "#FileFormat"), 2, 0);
    auto *formats = new QHBoxLayout;
    formats->addWidget(rbWav);
    formats->addWidget(rbKLS);
    formats->addWidget(rbMP3);
    formats->addStretch();
    settings->addLayout(formats, 2, 1);
    settings->addWidget(Named<QLabel>(this, "lblFilePrefix", "#FilePrefix"), 2, 2);
    settings->addWidget(edPrefix, 2, 3);
    settings->addWidget(Named<QLabel>(this, "lblFrequency", "#Frequency"), 3, 0);
    settings->addWidget(coBoxFrequency, 3, 1);
    settings->addWidget(lblBitrate, 3, 2);
    settings->addWidget(coBoxBitrate, 3, 3);
    settings->addWidget(cbStereo, 3, 4);
    settings->addWidget(cbStreamerVisible, 4, 0, 1, 2);
    settings->addWidget(Named<QLabel>(this, "lblStreamerPreliminary", "#StreamerPreliminary"), 4, 2);
    auto *preliminary = new QHBoxLayout;
    preliminary->addWidget(sedStreamerPreliminary);
    preliminary->addWidget(Named<QLabel>(this, "lblSeconds", "#Seconds"));
    preliminary->addStretch();
    settings->addLayout(preliminary, 4, 3);
    settings->setColumnStretch(5, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BtnAdd, BtnDelete, BtnDeleteAll, BtnDeleteOld})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FHeaderPanel);
    layout->addLayout(rows, 1);
    layout->addLayout(settings);
    layout->addLayout(buttons);
    resize(760, 430);
    // Taken after the resize above. It serves as the smallest size, both as the minimum and in
    // resizeEvent.
    FDesignSize = size();
    setMinimumSize(FDesignSize);

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klstimer.txr"));

    // One shot, so the dialog can appear before its rows are made.
    StartTimer->setSingleShot(true);
    StartTimer->setInterval(100);
    ResizeTimer->setSingleShot(true);
    ResizeTimer->setInterval(500);
    connect(StartTimer, &QTimer::timeout, this, &TKlsTimerEditForm::StartTimerTimer);
    connect(ResizeTimer, &QTimer::timeout, this, &TKlsTimerEditForm::LayoutRows);
    // Moving the bar selects a row, and this connection is what carries the new value over to the
    // layout.
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this] { LayoutRows(); });
    connect(BtnAdd, &QPushButton::clicked, this, &TKlsTimerEditForm::BtnAddClick);
    connect(BtnDelete, &QPushButton::clicked, this, &TKlsTimerEditForm::BtnDeleteClick);
    connect(BtnDeleteAll, &QPushButton::clicked, this, &TKlsTimerEditForm::BtnDeleteAllClick);
    connect(BtnDeleteOld, &QPushButton::clicked, this, &TKlsTimerEditForm::BtnDeleteOldClick);
    connect(BtnOk, &QPushButton::clicked, this, &TKlsTimerEditForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(coBoxFrequency, &QComboBox::currentIndexChanged, this, &TKlsTimerEditForm::FrequencyRule);
    for (QRadioButton *rb : {rbWav, rbKLS, rbMP3})
        connect(rb, &QRadioButton::toggled, this, &TKlsTimerEditForm::FrequencyRule);
    // The filters catch Escape on the enable box and size changes of the row panel, neither of
    // which reaches this class through its own event handlers.
    cbEnable->installEventFilter(this);
    RowPanel->installEventFilter(this);
    // Has to be settled before the caller uses SetTimerEnabled, which ticks the box only if it is
    // enabled.
    FollowEntries();
    FrequencyRule();
}

TKlsTimerEditForm::~TKlsTimerEditForm()
{
    // The rows go while the dialog's members still exist. The list outlives the dialog, so each
    // entry's Row is then set to null and does not point at a deleted widget.
    qDeleteAll(FRows);
    FRows.clear();
    for (int i = 0; FList && i < FList->Count(); ++i)
        FList->Get(i)->Row = nullptr;
}

bool TKlsTimerEditForm::TimerEnabled() const { return cbEnable->isChecked(); }
// With an empty list the box is disabled and true is ignored, so the timer cannot be switched on
// without entries.
void TKlsTimerEditForm::SetTimerEnabled(bool Value) { cbEnable->setChecked(Value && cbEnable->isEnabled()); }

QString TKlsTimerEditForm::DefaultExt() const
{
    // The WAV button is the fallback: it is not asked, and SetDefaultExt selects it for an
    // extension it does not know.
    return rbMP3->isChecked() ? QStringLiteral("mp3") : rbKLS->isChecked() ? QStringLiteral("kls") : QStringLiteral("wav");
}

void TKlsTimerEditForm::SetDefaultExt(const QString &Value)
{
    const QString ext = Value.toLower();
    (ext == QLatin1String("mp3") ? rbMP3 : ext == QLatin1String("kls") ? rbKLS : rbWav)->setChecked(true);
}

QString TKlsTimerEditForm::Prefix() const { return edPrefix->text().trimmed(); }
void TKlsTimerEditForm::SetPrefix(const QString &Value) { edPrefix->setText(Value); }
int TKlsTimerEditForm::Frequency() const { return ValueOf(coBoxFrequency); }
void TKlsTimerEditForm::SetFrequency(int Value) { SelectValue(coBoxFrequency, Value); }
int TKlsTimerEditForm::KBPS() const { return ValueOf(coBoxBitrate); }
void TKlsTimerEditForm::SetKBPS(int Value) { SelectValue(coBoxBitrate, Value); }
bool TKlsTimerEditForm::Stereo() const { return cbStereo->isChecked(); }
void TKlsTimerEditForm::SetStereo(bool Value) { cbStereo->setChecked(Value); }
bool TKlsTimerEditForm::StreamerVisible() const { return cbStreamerVisible->isChecked(); }
void TKlsTimerEditForm::SetStreamerVisible(bool Value) { cbStreamerVisible->setChecked(Value); }
int TKlsTimerEditForm::StreamerPreliminary() const { return sedStreamerPreliminary->value(); }
// The box holds two digits, so a larger value from the file, such as 120, is shown and returned as
// 99.
void TKlsTimerEditForm::SetStreamerPreliminary(int Value) { sedStreamerPreliminary->setValue(std::clamp(Value, 0, 99)); }

TKlsTimerEditOneForm *TKlsTimerEditForm::CurrentRow() const
{
    // Gives null while no row is active, as before the rows are made or with an empty list.
    for (TKlsTimerEditOneForm *row : FRows)
        if (row->Active())
            return row;
    return nullptr;
}

void TKlsTimerEditForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A dialog can be shown more than once; the flag keeps the delayed creation to the first time.
    if (!FRowsCreated)
        StartTimer->start();
}

void TKlsTimerEditForm::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    // Brings a window that became too small back to the design size. When it is large enough,
    // expandedTo returns the same size, so the call does not go round in circles.
    if (!isMaximized() && !isMinimized() && !isFullScreen())
        resize(size().expandedTo(FDesignSize));
}

bool TKlsTimerEditForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == RowPanel && Event->type() == QEvent::Resize) {
        // Widths and headings follow at once, while the number of visible rows is worked out 500
        // ms after the last change, as each start() restarts the delay.
        for (TKlsTimerEditOneForm *row : FRows)
            row->resize(RowPanel->width(), row->height());
        PlaceHeader();
        ResizeTimer->start();
    } else if (Watched == cbEnable && Event->type() == QEvent::KeyPress
               && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        // Returning true ends the handling here, so the key that closed the dialog is not passed
        // on to the check box.
        reject();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

TKlsTimerEditOneForm *TKlsTimerEditForm::CreateRow(int Index)
{
    // The new row is bound to the list entry at Index but is not yet in FRows. The caller appends
    // it, and until then CheckOk and LayoutRows do not count it.
    auto *row = new TKlsTimerEditOneForm(RowPanel, FTexts);
    row->WorkDir = WorkDir;
    row->SetNr(Index + 1);
    row->resize(RowPanel->width(), row->sizeHint().height());
    row->OnEntered = [this](TKlsTimerEditOneForm *Row) {
        const int i = int(FRows.indexOf(Row));
        // A changed value runs LayoutRows, which scrolls the entered row into view. An unchanged
        // value sends no signal, so the loop below marks the active row itself.
        if (i >= 0 && ScrollBar->value() != i)
            ScrollBar->setValue(i);
        for (TKlsTimerEditOneForm *r : FRows)
            r->SetActive(r == Row);
    };
    row->OnChanged = [this](TKlsTimerEditOneForm *) { CheckOk(); };
    row->OnEscape = [this](TKlsTimerEditOneForm *) { reject(); };
    row->SetData(FList->Get(Index));
    return row;
}

void TKlsTimerEditForm::StartTimerTimer()
{
    if (FRowsCreated)
        return;
    // Set before the rows are made, because BtnAddClick uses it to decide who creates the row of a
    // new entry.
    FRowsCreated = true;
    for (int i = 0; i < FList->Count(); ++i)
        FRows.append(CreateRow(i));
    ScrollBar->setRange(0, std::max(0, FList->Count() - 1));
    ScrollBar->setValue(0);
    PlaceHeader();
    // Called directly because setting the bar to 0 sends no signal when it already stands there.
    LayoutRows();
    FollowEntries();
    FrequencyRule();
    CheckOk();
}

void TKlsTimerEditForm::PlaceHeader()
{
    // Measured on a row window of the current width.
    TKlsTimerEditOneForm probe(RowPanel, FTexts);
    probe.resize(RowPanel->width(), probe.sizeHint().height());
    // Forces the layout to place the fields now; for a hidden widget it would otherwise wait, and
    // the positions read below would be stale.
    probe.layout()->activate();
    const QWidget *fields[6] = {probe.NrPanel, probe.cbEnabled, probe.cbxMode, probe.edStartDate, probe.edStopDate,
                                probe.edFileName};
    for (int i = 0; i < 6; ++i) {
        // The row panel and the header panel share one parent, so the difference of their x turns
        // a position within a row into one within the header.
        FHeader[i]->move(RowPanel->x() - FHeaderPanel->x() + fields[i]->x(), 0);
        FHeader[i]->adjustSize();
    }
}

void TKlsTimerEditForm::LayoutRows()
{
    if (FRows.isEmpty())
        return;
    const int h = std::max(1, FRows.first()->height());
    // Whole rows that fit, at least one. The lower bounds also keep the height from dividing by
    // zero and leave a row visible in a very low panel.
    const int n = std::max(1, RowPanel->height() / h);
    const int count = int(FRows.size());
    const int position = std::clamp(ScrollBar->value(), 0, count - 1);
    // The window of rows moves only as far as needed to hold the current one. With 10 rows, room
    // for 6 and the window at 0, position 7 moves it to 7 - 6 + 1 = 2, showing rows 2 to 7. The
    // clamp first pulls it back after deletions.
    FFirstVisible = std::clamp(FFirstVisible, 0, std::max(0, count - n));
    if (position < FFirstVisible)
        FFirstVisible = position;
    else if (position >= FFirstVisible + n)
        FFirstVisible = position - n + 1;
    for (int i = 0; i < count; ++i) {
        TKlsTimerEditOneForm *row = FRows[i];
        const bool shown = i >= FFirstVisible && i < FFirstVisible + n;
        row->setVisible(shown);
        if (shown)
            row->setGeometry(0, (i - FFirstVisible) * h, RowPanel->width(), h);
        row->SetActive(i == position);
    }
}

void TKlsTimerEditForm::CheckOk()
{
    // Every row counts, scrolled into view or not.
    bool ok = true;
    for (const TKlsTimerEditOneForm *row : FRows)
        ok = ok && row->Ok();
    // An empty list passes, so the user can confirm having deleted everything.
    BtnOk->setEnabled(ok);
}

void TKlsTimerEditForm::FrequencyRule()
{
    // The bitrate shows only for MP3 with a frequency chosen. Hiding the box does not change its
    // choice, so KBPS() still returns it.
    const bool frequency = coBoxFrequency->currentIndex() > 0;
    const bool mp3 = frequency && rbMP3->isChecked();
    coBoxBitrate->setVisible(mp3);
    lblBitrate->setVisible(mp3);
    cbStereo->setEnabled(frequency);
}

void TKlsTimerEditForm::FollowEntries()
{
    const bool entries = FList && FList->Count() > 0;
    cbEnable->setEnabled(entries);
    // Disabling alone would leave the tick in place, and TimerEnabled() would go on reporting true
    // for an empty list.
    if (!entries)
        cbEnable->setChecked(false);
}

void TKlsTimerEditForm::Renumber()
{
    for (int i = 0; i < FRows.size(); ++i)
        FRows[i]->SetNr(i + 1);
    // Shrinking the range can move the bar's value and so run LayoutRows at once; FRows must
    // therefore be up to date before this call.
    ScrollBar->setRange(0, std::max(0, int(FRows.size()) - 1));
}

void TKlsTimerEditForm::BtnAddClick()
{
    const QDateTime now = ToQDateTime(TimerNow());
    const QTime t = now.time();
    // The next full minute plus 999 ms.
    qint64 candidate = DateTimeMs(DateTimeOf(now)) + (59 - t.second()) * 1000 + (999 - t.msec()) + 1000;
    const qint64 day = 86'400'000;
    for (int i = 0; i < FList->Count(); ++i) {
        const TKlsTimerData &e = *FList->Get(i);
        for (TDateTime value : {e.Start, e.Stop}) {
            qint64 ms = DateTimeMs(value);
            if (e.Type != 0)
                ms = (candidate / day) * day + ((ms % day) + day) % day;
            candidate = std::max(candidate, ms);
        }
    }
    const double start = double(candidate) / double(day);
    // Proposes one enabled minute of type 0 without a URL, starting no earlier than the latest
    // start or stop found. Dividing by the day's milliseconds turns both ends into days.
    FList->Add(DefaultTimerFileName(), 0, start, start + 60'000.0 / double(day), true, QString());
    // Before the first rows exist only the list grows; StartTimerTimer then makes a row for each
    // entry, and one made here would be there twice.
    if (FRowsCreated)
        FRows.append(CreateRow(FList->Count() - 1));
    Renumber();
    // Works only after Renumber has widened the range, as the bar would otherwise stop at the
    // former last row.
    ScrollBar->setValue(FList->Count() - 1);
    LayoutRows();
    FollowEntries();
    CheckOk();
}

void TKlsTimerEditForm::BtnDeleteClick()
{
    TKlsTimerEditOneForm *row = CurrentRow();
    // Without a current row, indexOf finds no null pointer, gives -1, and nothing is deleted.
    const int i = int(FRows.indexOf(row));
    if (i < 0)
        return;
    FRows.removeAt(i);
    // The row goes before its entry, so it is never left bound to one that has been deleted.
    delete row;
    FList->Delete(i);
    Renumber();
    // Normally the following entry moves up to index i and becomes current. After deleting the
    // last of three, i is 2 and the bar goes to 1.
    if (i >= FRows.size())
        ScrollBar->setValue(std::max(0, i - 1));
    LayoutRows();
    FollowEntries();
    CheckOk();
}

void TKlsTimerEditForm::BtnDeleteAllClick()
{
    // The rows are deleted before the entries they are bound to. No layout is needed afterwards,
    // as there is nothing left to place.
    qDeleteAll(FRows);
    FRows.clear();
    FList->Clear();
    Renumber();
    FollowEntries();
    CheckOk();
}

void TKlsTimerEditForm::BtnDeleteOldClick()
{
    const qint64 now = DateTimeMs(TimerNow());
    // Every deletion shifts the indexes behind it and ends the use of the entry at hand, so the
    // search starts again from the front until a pass finds nothing.
    for (bool found = true; found;) {
        found = false;
        for (int i = 0; i < FList->Count(); ++i) {
            const TKlsTimerData &e = *FList->Get(i);
            // Only type 0 has a date that can be past. A stop equal to the current time is kept.
            if (e.Type == 0 && DateTimeMs(e.Stop) < now) {
                // The rows may not have been made yet, in which case only the list shrinks.
                if (i < FRows.size())
                    delete FRows.takeAt(i);
                FList->Delete(i);
                found = true;
                break;
            }
        }
    }
    Renumber();
    ScrollBar->setValue(std::min(ScrollBar->value(), ScrollBar->maximum()));
    LayoutRows();
    FollowEntries();
    CheckOk();
}

void TKlsTimerEditForm::BtnOkClick()
{
    const QString frequency = coBoxFrequency->currentText();
    bool number = false;
    const int rate = frequency.toInt(&number);
    // For MP3 only these three rates are accepted, so 22050 is refused and the dialog stays open.
    // "---" is no number and passes.
    if (rbMP3->isChecked() && number && rate != 32000 && rate != 44100 && rate != 48000) {
        kls::messageBox(FTexts->GetText(QStringLiteral("ErrInvalidFrequencyMP3")), windowTitle(), kls::MsgButtons::Ok,
                        kls::MsgIcon::Error, 0, this);
        return;
    }
    // Overlaps and the order of start and stop are not checked here; TKlsTimer::Edit validates the
    // list after the dialog closes and opens a new one if it fails.
    accept();
}
