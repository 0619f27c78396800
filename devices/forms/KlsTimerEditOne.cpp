/*
 * Shows one timer entry as a row of fields and writes each accepted edit straight into that entry.
 * SetData binds the row to an entry and fills the fields; from then on the widgets' signals lead
 * to the change handlers, which check the input, store it, colour the field and end in Changed so
 * that the owner can react. FEdit gates these handlers: it is off while fields are filled by code
 * and while the entry is disabled. The event filter adds the keyboard and double-click ways into
 * the date picker, the time picker and the file dialog, whose results go back through the text
 * fields and so through the same handlers.
 */
#include "devices/forms/KlsTimerEditOne.h"

#include "devices/forms/KlsTimerEditPickers.h"
#include "foundation/core/text/TxtRscAbstract.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>

// Static, so one replacement affects all rows. The default runs the picker modally and hands back
// its result code, which OpenDatePicker and OpenTimePicker compare with Accepted.
std::function<int(QDialog &Picker)> TKlsTimerEditOneForm::RunPicker = [](QDialog &Picker) { return Picker.exec(); };

namespace {

// A null Hint leaves the field without a tool tip, and a Width of 0 leaves its width to the
// layout, as the file name and URL fields need.
QLineEdit *Field(QWidget *Owner, const char *Name, const char *Hint, int Width)
{
    auto *e = new QLineEdit(Owner);
    e->setObjectName(QLatin1String(Name));
    if (Hint)
        e->setToolTip(QLatin1String(Hint));
    if (Width > 0)
        e->setFixedWidth(Width);
    return e;
}

// Whole days and the time of day of a date-time.
TDateTime DatePart(TDateTime Value)
{
    return std::floor(Value);
}

} // namespace

TKlsTimerEditOneForm::TKlsTimerEditOneForm(QWidget *Owner, const TTxtRscAbstract *Texts)
    : QFrame(Owner), NrPanel(new QLabel(this)), cbEnabled(new QCheckBox(this)),
      cbxMode(new QComboBox(this)), edStartDate(Field(this, "edStartDate", "#HintDateEdit", 84)),
      edStartTime(Field(this, "edStartTime", "#HintTimeEdit", 64)),
      edStopDate(Field(this, "edStopDate", "#HintDateEdit", 84)),
      edStopTime(Field(this, "edStopTime", "#HintTimeEdit", 64)), edFileName(Field(this, "edFileName", nullptr, 0)),
      cbxTyp(new QComboBox(this)), edURL(Field(this, "edURL", nullptr, 0))
{
    FTexts = Texts;
    setObjectName(QStringLiteral("KlsTimerEditOneForm"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    NrPanel->setObjectName(QStringLiteral("NrPanel"));
    NrPanel->setFixedWidth(28);
    NrPanel->setAlignment(Qt::AlignCenter);
    NrPanel->setAutoFillBackground(true);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    cbEnabled->setMinimumWidth(30);
    // Hidden date fields keep their room, so the columns stay under the header.
    for (QWidget *w : {static_cast<QWidget *>(edStartDate), static_cast<QWidget *>(edStopDate)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    cbxMode->setObjectName(QStringLiteral("cbxMode"));
    cbxMode->addItems({QStringLiteral("#Date"), QStringLiteral("#Sunday"), QStringLiteral("#Monday"),
                       QStringLiteral("#Tuesday"), QStringLiteral("#Wednesday"), QStringLiteral("#Thursday"),
                       QStringLiteral("#Friday"), QStringLiteral("#Saturday"), QStringLiteral("#Daily")});
    cbxTyp->setObjectName(QStringLiteral("cbxTyp"));
    cbxTyp->addItems({QStringLiteral("#Soundcard"), QStringLiteral("#InternetRadioStream")});
    // The second grid line puts the source list under columns 2 to 6 and the URL under the file
    // name. Only column 7 stretches, so a wider row gives its extra room to these two long texts.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 3, 2);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    grid->addWidget(NrPanel, 0, 0, 2, 1);
    grid->addWidget(cbEnabled, 0, 1);
    grid->addWidget(cbxMode, 0, 2);
    grid->addWidget(edStartDate, 0, 3);
    grid->addWidget(edStartTime, 0, 4);
    grid->addWidget(edStopDate, 0, 5);
    grid->addWidget(edStopTime, 0, 6);
    grid->addWidget(edFileName, 0, 7);
    grid->addWidget(cbxTyp, 1, 2, 1, 5);
    grid->addWidget(edURL, 1, 7);
    grid->setColumnStretch(7, 1);
    // Runs once all child widgets exist, and before the signals are connected, so no text set here
    // can reach a change handler.
    LocalizeComponent(Texts, this, true);
    FPleaseEnterURL = Texts ? Texts->GetText(QStringLiteral("PleaseEnterURL")) : QStringLiteral("PleaseEnterURL");

    for (QLineEdit *e : {edStartDate, edStartTime, edStopDate, edStopTime})
        e->installEventFilter(this);
    // Focus and Escape have to be noticed on each input widget. The date and time fields appear in
    // both loops, which does no harm: Qt keeps a filter object only once per watched object.
    for (QWidget *w : std::initializer_list<QWidget *>{cbEnabled, cbxMode, edStartDate, edStartTime, edStopDate,
                                                       edStopTime, edFileName, cbxTyp, edURL})
        w->installEventFilter(this);
    connect(cbEnabled, &QCheckBox::toggled, this, [this] { cbEnabledClick(); });
    // Drop-down lists report only the user's choices.
    connect(cbxMode, &QComboBox::activated, this, [this] { cbxModeChange(); });
    connect(cbxTyp, &QComboBox::activated, this, [this] { cbxTypChange(); });
    // Date and time share one handler per end of the range, because the entry keeps both in a
    // single value.
    connect(edStartDate, &QLineEdit::textChanged, this, [this] { StartChange(); });
    connect(edStartTime, &QLineEdit::textChanged, this, [this] { StartChange(); });
    connect(edStopDate, &QLineEdit::textChanged, this, [this] { StopChange(); });
    connect(edStopTime, &QLineEdit::textChanged, this, [this] { StopChange(); });
    connect(edFileName, &QLineEdit::textChanged, this, [this] { FileNameChange(); });
    connect(edURL, &QLineEdit::textChanged, this, [this] { URLChange(); });
}

// Clears the entry's back pointer only if it still names this row; another row may have taken the
// entry over through SetData. A bound entry must still exist at this point, since it is read here.
TKlsTimerEditOneForm::~TKlsTimerEditOneForm()
{
    if (FData && FData->Row == this)
        FData->Row = nullptr;
}

void TKlsTimerEditOneForm::SetNr(int Value)
{
    FNr = Value;
    NrPanel->setText(QString::number(Value));
}

// Reads the results of the last checks and parses nothing itself. The enabled switch plays no
// part, so a disabled row with a bad field still counts as not ok.
bool TKlsTimerEditOneForm::Ok() const
{
    return FStartDateOk && FStartTimeOk && FStopDateOk && FStopTimeOk && FFileNameOk && FURLOk;
}

// An empty style sheet removes the red and lets the field fall back to the inherited look.
void TKlsTimerEditOneForm::SetValid(QLineEdit *Edit, bool Valid)
{
    Edit->setStyleSheet(Valid ? QString() : QStringLiteral("QLineEdit { background: red; }"));
}

// The Window colour is visible only because the constructor turned on autoFillBackground for the
// frame and for NrPanel. NrPanel gets its own palette because its text colour has to change along
// with the background.
void TKlsTimerEditOneForm::SetActive(bool Value)
{
    FActive = Value;
    QPalette pal = palette();
    const QPalette app = QGuiApplication::palette();
    pal.setColor(QPalette::Window, Value ? app.color(QPalette::Highlight) : app.color(QPalette::Button));
    setPalette(pal);
    QPalette nr = NrPanel->palette();
    nr.setColor(QPalette::Window, pal.color(QPalette::Window));
    nr.setColor(QPalette::WindowText, Value ? app.color(QPalette::HighlightedText) : QColor(Qt::black));
    NrPanel->setPalette(nr);
}

void TKlsTimerEditOneForm::SetData(TKlsTimerData *Value)
{
    FData = Value;
    if (!FData)
        return;
    FData->Row = this;
    // Two guards are needed while loading: FEdit stops the text handlers, and FLoading stops
    // cbEnabledClick, which does not look at FEdit and would otherwise write to the entry halfway
    // through.
    FEdit = false;
    FLoading = true;
    FStartDateOk = FStartTimeOk = FStopDateOk = FStopTimeOk = FFileNameOk = FURLOk = true;
    cbEnabled->setChecked(FData->Enabled);
    // Limits the list position to the last item: with nine items, a Type of 12 would show item 8.
    // The entry itself keeps its number.
    cbxMode->setCurrentIndex(std::min<int>(FData->Type, cbxMode->count() - 1));
    // Only type 0 has calendar dates; for the weekly and daily types the date fields stay empty
    // and just the times are shown.
    const bool once = FData->Type == 0;
    edStartDate->setText(once ? FormatTimerDate(FData->Start) : QString());
    edStopDate->setText(once ? FormatTimerDate(FData->Stop) : QString());
    edStartTime->setText(FormatTimerTime(FData->Start));
    edStopTime->setText(FormatTimerTime(FData->Stop));
    edFileName->setText(FData->FileName);
    cbxTyp->setCurrentIndex(FData->URL.isEmpty() ? 0 : 1);
    edURL->setText(FData->URL);
    for (QLineEdit *e : {edStartDate, edStartTime, edStopDate, edStopTime, edURL})
        SetValid(e, true);
    // The file name is the one field checked on loading, so an entry that arrives with an unusable
    // name is red at once.
    FFileNameOk = IsValidTimerFileName(FData->FileName);
    SetValid(edFileName, FFileNameOk);
    FLoading = false;
    // Called by hand because setChecked emits nothing when the state stays the same. It shows the
    // right fields, sets FEdit from the switch and reports the row through Changed.
    cbEnabledClick();
    if (!FFileNameOk)
        Changed();
}

void TKlsTimerEditOneForm::ShowFields()
{
    const bool on = cbEnabled->isChecked();
    const bool once = cbxMode->currentIndex() == 0;
    for (QWidget *w : std::initializer_list<QWidget *>{cbxMode, edStartTime, edStopTime, edFileName, cbxTyp, edURL})
        w->setEnabled(on);
    // Dates need both conditions: they are hidden for repeating types, and for type 0 they are
    // shown but greyed out while the entry is disabled.
    for (QLineEdit *e : {edStartDate, edStopDate}) {
        e->setVisible(once);
        e->setEnabled(on && once);
    }
    edURL->setVisible(cbxTyp->currentIndex() == 1);
}

void TKlsTimerEditOneForm::Changed()
{
    if (OnChanged)
        OnChanged(this);
}

// The fields are arranged even while loading or without an entry; only storing is skipped then.
// Switching the entry off also clears FEdit, so the other handlers ignore changes until it is
// switched on again.
void TKlsTimerEditOneForm::cbEnabledClick()
{
    ShowFields();
    if (!FData || FLoading)
        return;
    FData->Enabled = cbEnabled->isChecked();
    FEdit = cbEnabled->isChecked();
    Changed();
}

void TKlsTimerEditOneForm::cbxModeChange()
{
    if (!FEdit || !FData)
        return;
    // The list position is the stored type, so the order of the items added in the constructor
    // must not change.
    FData->Type = quint8(cbxMode->currentIndex());
    // Keeps the date texts set below from running StartChange and StopChange. As those do not run,
    // the date flags and colours are reset by hand afterwards.
    FEdit = false;
    if (FData->Type == 0) {
        const QString today = FormatTimerDate(std::floor(TimerNow()));
        edStartDate->setText(today);
        edStopDate->setText(today);
    } else {
        edStartDate->clear();
        edStopDate->clear();
    }
    FEdit = true;
    FStartDateOk = FStopDateOk = true;
    SetValid(edStartDate, true);
    SetValid(edStopDate, true);
    ShowFields();
    Changed();
}

// Combines a date and a time field into one value, whole days plus a fraction of a day. Value
// changes only if both parts are good: with 45000.25 stored, an unchanged date and a time that
// parses to 0.75 give 45000.75, while a half-typed time leaves 45000.25. Repeating types ignore
// the date field and store the bare fraction, here 0.75.
void TKlsTimerEditOneForm::TakeRange(QLineEdit *DateEdit, QLineEdit *TimeEdit, TDateTime &Value, bool &DateOk,
                                     bool &TimeOk)
{
    TDateTime date = DatePart(Value), time = Value - DatePart(Value);
    if (FData->Type != 0) {
        date = 0;
        DateOk = true;
    } else {
        DateOk = ParseTimerDate(DateEdit->text(), date);
        if (!DateOk)
            date = DatePart(Value);
    }
    TDateTime parsed = 0;
    TimeOk = ParseTimerTime(TimeEdit->text(), parsed);
    if (TimeOk)
        time = parsed;
    SetValid(DateEdit, DateOk);
    SetValid(TimeEdit, TimeOk);
    if (DateOk && TimeOk)
        Value = date + time;
}

void TKlsTimerEditOneForm::StartChange()
{
    if (!FEdit || !FData)
        return;
    TakeRange(edStartDate, edStartTime, FData->Start, FStartDateOk, FStartTimeOk);
    Changed();
}

void TKlsTimerEditOneForm::StopChange()
{
    if (!FEdit || !FData)
        return;
    TakeRange(edStopDate, edStopTime, FData->Stop, FStopDateOk, FStopTimeOk);
    Changed();
}

// Unlike dates and times, the trimmed name is stored even when it is invalid; the red field and
// Ok() are what report it.
void TKlsTimerEditOneForm::FileNameChange()
{
    if (!FEdit || !FData)
        return;
    FData->FileName = edFileName->text().trimmed();
    FFileNameOk = IsValidTimerFileName(FData->FileName);
    SetValid(edFileName, FFileNameOk);
    Changed();
}

void TKlsTimerEditOneForm::FileNameDblClick()
{
    if (!FEdit || !FData)
        return;
    kls::FileDialogRequest request;
    const QString lastFolder = QFileInfo(FLastDialogFile).path();
    // Starts in the folder of the file chosen last in this row, or in WorkDir before the first
    // choice.
    request.Folder = FLastDialogFile.contains(QLatin1Char('/')) ? lastFolder : WorkDir;
    const QString current = edFileName->text().trimmed();
    request.FileName = current.isEmpty() ? DefaultTimerFileName() : current;
    request.Owner = this;
    const QString chosen = kls::dialogs().saveFileName(request);
    if (chosen.isEmpty())
        return;
    FLastDialogFile = chosen;
    const QFileInfo info(chosen);
    // A file directly in WorkDir is kept by name alone. cleanPath drops a trailing slash, so with
    // WorkDir "/rec/" the choice "/rec/a.wav" becomes "a.wav", while "/rec/sub/a.wav" keeps its
    // full path. Setting the text then runs FileNameChange, which stores it.
    const bool inWorkDir = !WorkDir.isEmpty()
                           && QDir::cleanPath(info.path()).compare(QDir::cleanPath(WorkDir), Qt::CaseInsensitive) == 0;
    edFileName->setText(inWorkDir ? info.fileName() : chosen);
}

void TKlsTimerEditOneForm::cbxTypChange()
{
    if (!FEdit || !FData)
        return;
    if (cbxTyp->currentIndex() == 1) {
        edURL->setVisible(true);
        if (edURL->text().isEmpty())
            edURL->setText(FPleaseEnterURL);
        // Needed when the stream item is chosen again while a URL is already there: no text
        // changes then, so no signal would start the check.
        URLChange();
    } else {
        edURL->clear();
        edURL->setVisible(false);
        // URLChange leaves the entry alone while the sound card is selected, so the stored URL has
        // to be removed here. SetData takes an empty URL to mean the sound card.
        FData->URL.clear();
        FURLOk = true;
        SetValid(edURL, true);
        Changed();
    }
}

void TKlsTimerEditOneForm::URLChange()
{
    if (!FEdit || !FData)
        return;
    if (cbxTyp->currentIndex() == 0) {
        FURLOk = true;
    } else {
        const QString url = edURL->text().trimmed();
        FData->URL = url;
        FURLOk = !url.isEmpty() && IsValidTimerURL(url, FPleaseEnterURL);
    }
    SetValid(edURL, FURLOk);
    Changed();
}

namespace {

// Below the field, above it when it would leave the screen at the bottom,
// moved left to end at the screen's right edge.
void PlacePicker(QDialog &Picker, QWidget *Field)
{
    // The picker has not been shown yet, so its size must be settled before the height and width
    // below mean anything.
    Picker.adjustSize();
    QPoint at = Field->mapToGlobal(QPoint(0, Field->height()));
    const QScreen *screen = Field->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Example: a field 20 high with its top at 980 puts the picker at 1000. If the picker is 200
    // high and the screen ends at 1079, it moves to 980 - 200 = 780.
    if (at.y() + Picker.height() > area.bottom())
        at.setY(Field->mapToGlobal(QPoint(0, 0)).y() - Picker.height());
    if (at.x() + Picker.width() > area.right())
        at.setX(area.right() - Picker.width());
    Picker.move(at);
}

} // namespace

// Starts at the date in the field, or at today if the text does not parse. Accepting writes text
// in the format the field is parsed with, and the change signal carries it into the entry;
// cancelling changes nothing.
void TKlsTimerEditOneForm::OpenDatePicker(QLineEdit *Edit)
{
    if (!FEdit)
        return;
    TKlsTimerEditDateForm picker(this, FTexts);
    TDateTime date = 0;
    picker.SetDate(ParseTimerDate(Edit->text(), date) ? ToQDateTime(date).date() : ToQDateTime(TimerNow()).date());
    PlacePicker(picker, Edit);
    if (RunPicker(picker) == QDialog::Accepted)
        Edit->setText(picker.Date().toString(TimerDateFormat()));
}

// Works like OpenDatePicker, with the current time as the fallback for text that does not parse.
void TKlsTimerEditOneForm::OpenTimePicker(QLineEdit *Edit)
{
    if (!FEdit)
        return;
    TKlsTimerEditTimeForm picker(this, FTexts);
    TDateTime time = 0;
    picker.SetTime(ParseTimerTime(Edit->text(), time) ? ToQDateTime(time).time() : ToQDateTime(TimerNow()).time());
    PlacePicker(picker, Edit);
    if (RunPicker(picker) == QDialog::Accepted)
        Edit->setText(QLocale().toString(picker.Time(), TimerTimeFormat()));
}

bool TKlsTimerEditOneForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Only reports the focus; the event goes on to the widget, which still needs it.
    if (Event->type() == QEvent::FocusIn && OnEntered)
        OnEntered(this);
    // Null for the check box and the lists, so none of the comparisons below match for them.
    auto *edit = qobject_cast<QLineEdit *>(Watched);
    const bool date = edit == edStartDate || edit == edStopDate;
    const bool time = edit == edStartTime || edit == edStopTime;
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (date)
            OpenDatePicker(edit);
        else if (time)
            OpenTimePicker(edit);
        else if (edit == edFileName)
            FileNameDblClick();
        // Date and time fields swallow the double click that opened their picker. The file name
        // field still gets it.
        return date || time;
    }
    if (Event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(Watched, Event);
    auto *key = static_cast<QKeyEvent *>(Event);
    if (key->key() == Qt::Key_Escape) {
        if (OnEscape)
            OnEscape(this);
        // Consumed here, so the key does not travel up to the surrounding dialog, which would
        // close on Escape.
        return true;
    }
    if (!date && !time)
        return false;
    if (key->key() == Qt::Key_Space) {
        if (date)
            OpenDatePicker(edit);
        else
            OpenTimePicker(edit);
        return true;
    }
    // Only typed characters are filtered: the editing keys (Ctrl+A, Delete,
    // Backspace, the cursor keys) keep their work.
    const QString text = key->text();
    if (text.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        || std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint(); }))
        return false;
    // Takes the first character left after removing the day, month and year letters: "dd.MM.yyyy"
    // leaves "..", giving ".". Returning true below drops a character that is neither a digit nor
    // this separator.
    const QString separator = date ? TimerDateFormat().remove(QRegularExpression(QStringLiteral("[dMy]"))).left(1)
                                   : QString(TimerTimeSeparator());
    for (QChar c : text)
        if (!c.isDigit() && QString(c) != separator)
            return true;
    return false;
}
