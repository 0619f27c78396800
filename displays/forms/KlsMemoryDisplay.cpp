/*
 * Samples system and process memory once a second and shows it either as figures or as two history
 * graphs. Each timer tick refreshes the labels, hands the sample to FHistory and, in graph mode,
 * repaints when the history asks for it. SetMode switches between the views, and the history goes
 * on filling in both. The timer starts on showing and stops on closing, but not on hiding.
 * ShowMemoryDisplay keeps one window at a time.
 */
#include "displays/forms/KlsMemoryDisplay.h"

#include "displays/forms/DisplayPaintBox.h"
#include "displays/core/MemoryGraph.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/MemStatusEx.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProcessMemory.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

const QString MemorySection = QStringLiteral("MemoryDisplay");

QString megabytes(quint64 Bytes)
{
    // Whole megabytes, rounded down: 1572864 bytes read as 1 MB.
    return QString::number(Bytes / 1048576) + QStringLiteral(" MB");
}

int toMB(quint64 Bytes)
{
    // History values are capped at 65535 MB, so 128 GB, which is 131072 MB, is stored as 65535.
    // The labels use megabytes() and show the full figure.
    return int(std::min<quint64>(Bytes >> 20, 65535));
}

QWidget *separator(QWidget *Owner)
{
    auto *f = new QFrame(Owner);
    f->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    return f;
}

// Becomes null by itself when the form is deleted, whether by closing or along with its parent.
QPointer<TKlsMemoryDisplayForm> TheDisplay;

} // namespace

TKlsMemoryDisplayForm::TKlsMemoryDisplayForm(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("KlsMemoryDisplayForm"));
    setWindowTitle(QStringLiteral("#Caption"));

    TextPanel = new QWidget(this);
    auto *grid = new QGridLayout(TextPanel);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(12);
    int row = 0;
    // Headings, figures and separators share the row counter, so the order of the calls below is
    // the order on screen.
    auto heading = [&](const char *Key) {
        auto *l = new QLabel(QLatin1String(Key), TextPanel);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        grid->addWidget(l, row++, 0, 1, 2);
    };
    // Caption and value belong to one row, so the counter moves on only after the value has been
    // placed.
    auto figure = [&](const char *Key) {
        grid->addWidget(new QLabel(QLatin1String(Key), TextPanel), row, 0);
        auto *value = new QLabel(QStringLiteral("0 MB"), TextPanel);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row++, 1);
        return value;
    };
    heading("#MemorySystem");
    GlobMemTotalPhysLabel = figure("#GlobMemTotalPhys");
    GlobMemAvailPhysLabel = figure("#GlobMemAvailPhys");
    GlobMemTotalPageFileLabel = figure("#GlobMemTotalPageFile");
    GlobMemAvailPageFileLabel = figure("#GlobMemAvailPageFile");
    GlobMemTotalVirtualLabel = figure("#GlobMemTotalVirtual");
    GlobMemAvailVirtualLabel = figure("#GlobMemAvailVirtual");
    SystemSeparator = separator(TextPanel);
    grid->addWidget(SystemSeparator, row++, 0, 1, 2);
    heading("#MemoryKlarisonic");
    AppMemWorkingSetSizeLabel = figure("#AppMemWorkingSetSize");
    AppMemPeakWorkingSetSizeLabel = figure("#AppMemPeakWorkingSetSize");
    AppMemPagefileUsageLabel = figure("#AppMemPagefileUsage");
    AppMemPeakPagefileUsageLabel = figure("#AppMemPeakPagefileUsage");
    ProgramSeparator = separator(TextPanel);
    grid->addWidget(ProgramSeparator, row++, 0, 1, 2);

    SystemGraph = new TDisplayPaintBox(this);
    ProgramGraph = new TDisplayPaintBox(this);
    // RepaintGraphs uses FTexts, so no resize may reach these boxes before FTexts is created
    // below.
    for (TDisplayPaintBox *g : {SystemGraph, ProgramGraph})
        g->OnResize = [this](QObject *) { RepaintGraphs(); };

    DateTimeLabel = new QLabel(this);
    BtnOptions = new TVclxButton(this);
    BtnOptions->SetCaption(QStringLiteral("..."));
    BtnOptions->resize(24, 18);
    BtnOptions->OnClick = [this](QObject *) { BtnOptionsClick(); };

    PopupMenu = new QMenu(this);
    FModes = new QActionGroup(this);
    // Entry i names ModeTags[i], so both lists need the same order and length, with the text mode
    // first.
    const char *const modeKeys[] = {"#MemoryDisplayText",   "#MemoryHistory5Min",   "#MemoryHistory10Min",
                                    "#MemoryHistory30Min",  "#MemoryHistory60Min",  "#MemoryHistory5Hours",
                                    "#MemoryHistory10Hours"};
    for (size_t i = 0; i < ModeTags.size(); ++i) {
        const int tag = ModeTags[i];
        QAction *a = PopupMenu->addAction(QLatin1String(modeKeys[i]), this, [this, tag] { SetMode(tag); });
        a->setObjectName(i == 0 ? QStringLiteral("MnuMemoryDisplayText") : QStringLiteral("MnuMemoryHistory%1").arg(tag));
        a->setCheckable(true);
        a->setData(tag);
        FModes->addAction(a);
    }
    PopupMenu->addSeparator();
    PopupMenu->addAction(QStringLiteral("#MemoryHistoryReset"), this, [this] { MnuHistoryResetClick(); });
    // Hiding is not closing: the timer keeps running, and the history has no gap when the window
    // is shown again.
    PopupMenu->addAction(QStringLiteral("#MemoryDisplayHide"), this, [this] { hide(); });

    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klsabout.txr"));

    TIniFile ini(CfgIniFileName());
    FHistory.SetInterval(ini.ReadInteger(MemorySection, QStringLiteral("Interval"), 1));
    FTextMode = ini.ReadBool(MemorySection, QStringLiteral("Text"), true);
    // Comes after the texts are loaded, since their widths decide the size.
    resize(DesignedSize());
    TCfgRect stored;
    ReadIniFileRect(CfgIniFileName(), MemorySection, QStringLiteral("Window"), stored);
    // A stored rectangle of 10 pixels or less either way counts as none; the window is then
    // centred on its owner, if it has one.
    if (stored.Right - stored.Left <= 10 || stored.Bottom - stored.Top <= 10) {
        if (Owner)
            move(Owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    } else {
        move(stored.Left, stored.Top);
        // Only the graph mode takes over the stored size; the text mode keeps the size its labels
        // need.
        if (!FTextMode)
            resize(stored.Right - stored.Left, stored.Bottom - stored.Top);
    }
    // The starting point for TimerTimer, which writes the ini only once the geometry differs from
    // this.
    FRect = geometry();
}

// Saves mode and interval only; the rectangle is written by RememberRect while the window is open.
TKlsMemoryDisplayForm::~TKlsMemoryDisplayForm()
{
    TIniFile ini(CfgIniFileName());
    ini.WriteInteger(MemorySection, QStringLiteral("Interval"), FHistory.Interval());
    ini.WriteBool(MemorySection, QStringLiteral("Text"), FTextMode);
}

int64_t TKlsMemoryDisplayForm::LocalNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds of local wall time: at an offset of one hour, 12:00 UTC counts as 13:00. Samples and
    // the graphs' present time both come from here, so they can be compared.
    return now.toSecsSinceEpoch() + now.offsetFromUtc();
}

// A tag of 0 or less selects the figures, any other tag the graphs with that interval. The text
// mode leaves the interval alone, so the next showing or saving still finds it.
void TKlsMemoryDisplayForm::SetMode(int Tag)
{
    FTextMode = Tag <= 0;
    if (!FTextMode)
        FHistory.SetInterval(Tag);
    // The check mark follows the interval the history holds rather than the tag passed in.
    for (QAction *a : FModes->actions())
        a->setChecked(FTextMode ? a->data().toInt() == 0 : a->data().toInt() == FHistory.Interval());
    TextPanel->setVisible(FTextMode);
    SystemGraph->setVisible(!FTextMode);
    ProgramGraph->setVisible(!FTextMode);
    if (FTextMode) {
        resize(DesignedSize());
    } else {
        FHistory.RestartCounter();
        RepaintGraphs();
    }
    // Called directly because a resize to the same size sends no event, and the newly shown
    // controls still need their places.
    LayoutControls();
}

void TKlsMemoryDisplayForm::Tick(int64_t Now)
{
    bool app = false;
    const TMemoryFigures f = RefreshFigures(app);
    // The history call has to stand first: with the operands swapped, the text mode would skip it
    // and record nothing.
    if (FHistory.Tick(Now, f, app) && !FTextMode)
        RepaintGraphs();
}

// Fills the labels and returns the same reading in capped megabytes for the history. AppKnown
// tells the caller whether the process figures could be read.
TMemoryFigures TKlsMemoryDisplayForm::RefreshFigures(bool &AppKnown)
{
    TMemoryStatusEx status;
    const bool system = ReadMemoryStatus(status);
    TProcessMemoryCounters counters;
    const bool app = QueryProcessMemory(counters, sizeof(counters));

    DateTimeLabel->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    // If the system query fails, the labels keep their last figures; the process labels show
    // question marks instead.
    if (system) {
        GlobMemTotalPhysLabel->setText(megabytes(status.ullTotalPhys));
        GlobMemAvailPhysLabel->setText(megabytes(status.ullAvailPhys));
        GlobMemTotalPageFileLabel->setText(megabytes(status.ullTotalPageFile));
        GlobMemAvailPageFileLabel->setText(megabytes(status.ullAvailPageFile));
        GlobMemTotalVirtualLabel->setText(megabytes(status.ullTotalVirtual));
        GlobMemAvailVirtualLabel->setText(megabytes(status.ullAvailVirtual));
    }
    const QString unknown = QStringLiteral("???? MB");
    AppMemWorkingSetSizeLabel->setText(app ? megabytes(counters.WorkingSetSize) : unknown);
    AppMemPeakWorkingSetSizeLabel->setText(app ? megabytes(counters.PeakWorkingSetSize) : unknown);
    AppMemPagefileUsageLabel->setText(app ? megabytes(counters.PagefileUsage) : unknown);
    AppMemPeakPagefileUsageLabel->setText(app ? megabytes(counters.PeakPagefileUsage) : unknown);

    TMemoryFigures f;
    f.AvailPhys = toMB(status.ullAvailPhys);
    f.AvailPage = toMB(status.ullAvailPageFile);
    f.AvailVirtual = toMB(status.ullAvailVirtual);
    if (app) {
        f.AppWorkingSet = toMB(counters.WorkingSetSize);
        f.AppPagefile = toMB(counters.PagefileUsage);
    }
    AppKnown = app;
    return f;
}

void TKlsMemoryDisplayForm::TimerTimer()
{
    // Checking once per tick limits the ini writes to one a second while the window is dragged.
    if (geometry() != FRect)
        RememberRect();
    Tick(LocalNow());
}

void TKlsMemoryDisplayForm::RememberRect()
{
    FRect = geometry();
    // The right and bottom edges are stored one past the last pixel: x 100 with width 300 has
    // right() 399 and is stored as 400, and the constructor gets 300 back from 400 - 100.
    WriteIniFileRect(CfgIniFileName(), MemorySection, QStringLiteral("Window"),
                     TCfgRect{FRect.left(), FRect.top(), FRect.right() + 1, FRect.bottom() + 1});
}

void TKlsMemoryDisplayForm::RepaintGraphs()
{
    const int64_t now = LocalNow();
    // The span of a full ring in seconds, the unit of LocalNow; doubling the interval doubles the
    // time shown.
    const int64_t covered = int64_t(TMemoryHistory::Slots) * FHistory.Interval();
    // The loop below fills the curves by index, so their order here must match it.
    std::vector<TMemoryCurve> system = {
        {QColor(0, 255, 0), FTexts->GetText(QStringLiteral("MemoryGlobalAvailPhys")), 5, {}},
        {QColor(255, 0, 0), FTexts->GetText(QStringLiteral("MemoryGlobalAvailPage")), 110, {}},
        {QColor(0, 0, 255), FTexts->GetText(QStringLiteral("MemoryGlobalAvailVirt")), 235, {}},
    };
    std::vector<TMemoryCurve> program = {
        {QColor(255, 255, 0), FTexts->GetText(QStringLiteral("MemoryAppWork")), 5, {}},
        {QColor(255, 0, 255), FTexts->GetText(QStringLiteral("MemoryAppPage")), 175, {}},
    };
    for (const TMemorySlot &s : FHistory.Ring()) {
        // Time 0 marks a slot that has not been filled; its zeros would otherwise be drawn as a
        // sample.
        if (s.Time == 0)
            continue;
        system[0].Points.emplace_back(s.Time, s.AvailPhys);
        system[1].Points.emplace_back(s.Time, s.AvailPage);
        system[2].Points.emplace_back(s.Time, s.AvailVirtual);
        program[0].Points.emplace_back(s.Time, s.AppWorkingSet);
        program[1].Points.emplace_back(s.Time, s.AppPagefile);
    }
    // The curve lists are passed by pointer, so they are not copied with the pairs.
    for (auto [box, curves] : {std::pair{SystemGraph, &system}, std::pair{ProgramGraph, &program}}) {
        const QSize size = box->size();
        if (size.isEmpty()) {
            box->Bitmap = QImage();
            continue;
        }
        // The bitmap is reused from one repaint to the next and replaced only when the box has
        // changed size.
        if (box->Bitmap.size() != size)
            box->Bitmap = QImage(size, QImage::Format_RGB32);
        DrawMemoryGraph(box->Bitmap, now, covered, *curves);
        box->update();
    }
}

void TKlsMemoryDisplayForm::BtnOptionsClick()
{
    PopupMenu->popup(BtnOptions->mapToGlobal(QPoint(0, BtnOptions->height())));
}

void TKlsMemoryDisplayForm::MnuHistoryResetClick()
{
    FHistory.Reset();
    RepaintGraphs();
}

QSize TKlsMemoryDisplayForm::DesignedSize() const
{
    // The figures' panel as its (translated) texts need it, and the bottom row.
    const QSize text = TextPanel->layout()->totalSizeHint();
    // With a button 18 high the bottom row adds 30: a text hint of 260 by 280 gives a window of
    // 300 by 310.
    return QSize(std::max(300, text.width()), text.height() + BtnOptions->height() + 12);
}

void TKlsMemoryDisplayForm::LayoutControls()
{
    const int w = width(), h = height();
    // Placed first, because label, panel and graphs all take their limits from the button's
    // position.
    BtnOptions->move(w - 8 - BtnOptions->width(), h - 4 - BtnOptions->height());
    DateTimeLabel->setGeometry(8, h - 4 - DateTimeLabel->sizeHint().height(), BtnOptions->x() - 16,
                               DateTimeLabel->sizeHint().height());
    TextPanel->setGeometry(0, 0, w, BtnOptions->y() - 4);
    // The two graphs share the space above the button. At a height of 300 the button sits at 278,
    // each graph is 133 high and the lower one runs from 145 to 278. The limit of 0 keeps a very
    // low window from giving a negative height.
    const int graphH = std::max(0, (BtnOptions->y() - 8) / 2 - 2);
    SystemGraph->setGeometry(8, 4, std::max(0, w - 16), graphH);
    ProgramGraph->setGeometry(8, 4 + graphH + 8, std::max(0, w - 16), graphH);
}

void TKlsMemoryDisplayForm::resizeEvent(QResizeEvent *)
{
    LayoutControls();
}

void TKlsMemoryDisplayForm::showEvent(QShowEvent *)
{
    // Goes through SetMode to set visibility, size and menu mark together, using the mode loaded
    // or last chosen.
    SetMode(FTextMode ? 0 : FHistory.Interval());
    bool app = false;
    // Fills the labels at once instead of after the first second; this reading does not go into
    // the history.
    RefreshFigures(app);
    Timer->start();
}

void TKlsMemoryDisplayForm::closeEvent(QCloseEvent *e)
{
    Timer->stop();
    // The form still exists while the owner is told; Qt deletes it after the close.
    if (OnClose)
        OnClose(this);
    e->accept();
}

void TKlsMemoryDisplayForm::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Other keys, and Escape with a modifier, go on to the normal handling.
    QWidget::keyPressEvent(Event);
}

TKlsMemoryDisplayForm *ShowMemoryDisplay(QWidget *MainForm, TNotifyEvent OnClose)
{
    // MainForm matters only when a window is created; one that is merely hidden is reused with its
    // history.
    if (!TheDisplay)
        TheDisplay = new TKlsMemoryDisplayForm(MainForm);
    // Replaced on every call, so the latest caller is the one told of the closing.
    TheDisplay->OnClose = std::move(OnClose);
    TheDisplay->show();
    return TheDisplay;
}
