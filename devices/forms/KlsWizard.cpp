/*
 * Runs a five-page wizard that asks for each real step through OnAction and moves on by the
 * answer. A page change does not call OnAction itself: PageChanged posts messages to the window,
 * event() unpacks them and WndProc makes the requests, in the order posted and after the click has
 * been handled. Recording and saving call Action directly, since they need the answer at once.
 * Closing asks for the mixer and the monitoring to go off, then calls OnCloseNotify.
 */
#include "devices/forms/KlsWizard.h"

#include "devices/forms/KlsRecordTarget.h"
#include "devices/forms/KlsRecorderSettingsForm.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsDraw.h"
#include "foundation/forms/ui/KlsWorkArea.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class TWizardMessage : public QEvent {
public:
    static QEvent::Type EventType()
    {
        // Registered once and kept: a new number on each call would stop event() from recognising
        // the messages.
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    TWizardMessage(int Msg, qint64 Param1, qint64 Param2)
        : QEvent(EventType()), Msg(Msg), Param1(Param1), Param2(Param2)
    {
    }
    int Msg;
    qint64 Param1, Param2;
};

// A page on the grey gradient.
class TWizardPage : public QWidget {
public:
    TWizardPage(QWidget *Parent, const char *Name)
        : QWidget(Parent)
    {
        setObjectName(QLatin1String(Name));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        FillGrayGradient(p, width(), height(), 221, 255);
    }
};

QLabel *NewLabel(QWidget *Page, QVBoxLayout *Layout, const QString &Text, bool Bold = false)
{
    auto *l = new QLabel(Text, Page);
    l->setWordWrap(true);
    if (Bold) {
        QFont f = l->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        l->setFont(f);
    }
    Layout->addWidget(l);
    return l;
}

TVclxButton *NewButton(QWidget *Owner, const char *Name, const QString &Caption)
{
    auto *b = new TVclxButton(Owner);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    return b;
}

QString WithoutAccel(QString Caption)
{
    return Caption.remove(QLatin1Char('&'));
}

} // namespace

// The pages take Pages as parent in their initialisers, so Pages must stay declared before them in
// the class: members are initialised in declaration order.
TKlsWizardForm::TKlsWizardForm(QWidget *Owner)
    : QDialog(Owner), Pages(new QStackedWidget(this)), TabWelcome(new TWizardPage(Pages, "TabWelcome")),
      TabSheet1(new TWizardPage(Pages, "TabSheet1")), TabSheet2(new TWizardPage(Pages, "TabSheet2")),
      TabSheet3(new TWizardPage(Pages, "TabSheet3")), TabSheet4(new TWizardPage(Pages, "TabSheet4")),
      HeaderImage(new QLabel(this)), HeaderCaption(new QLabel(QStringLiteral("#Wizard"), this)),
      BtnPrev(NewButton(this, "BtnPrev", QStringLiteral("<<"))), BtnNext(NewButton(this, "BtnNext", QStringLiteral(">>"))),
      BtnHelp(NewButton(this, "BtnHelp", QStringLiteral("?")))
{
    setObjectName(QStringLiteral("KlsWizardForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The form has to be created with new, and pointers to it go stale once it has closed;
    // OnCloseNotify is the moment to drop them.
    setAttribute(Qt::WA_DeleteOnClose);
    BtnPrev->SetHint(QStringLiteral("#HintBtnPrev"));
    BtnNext->SetHint(QStringLiteral("#HintBtnNext"));
    BtnHelp->SetHint(QStringLiteral("#HintBtnHelp"));
    HeaderCaption->setObjectName(QStringLiteral("HeaderCaption"));
    QFont f = HeaderCaption->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    HeaderCaption->setFont(f);
    const QImage header = ProgramPicture(QStringLiteral("wizardsmall.jpg"));
    HeaderImage->setPixmap(QPixmap::fromImage(header));
    HeaderImage->setVisible(!header.isNull());

    auto pageLayout = [](QWidget *Page) {
        auto *l = new QVBoxLayout(Page);
        l->setContentsMargins(16, 12, 16, 12);
        return l;
    };
    {
        QVBoxLayout *l = pageLayout(TabWelcome);
        NewLabel(TabWelcome, l, QStringLiteral("#Welcome"), true);
        NewLabel(TabWelcome, l, QStringLiteral("#WelcomeText"));
        NewLabel(TabWelcome, l, QStringLiteral("#WelcomeText2"));
        l->addStretch();
    }
    {
        QVBoxLayout *l = pageLayout(TabSheet1);
        NewLabel(TabSheet1, l, QStringLiteral("#Step1"), true);
        NewLabel(TabSheet1, l, QStringLiteral("#Step1Info"));
        for (char c = 'a'; c <= 'f'; ++c)
            NewLabel(TabSheet1, l, QStringLiteral("#Step1") + QLatin1Char(c));
        l->addStretch();
    }
    {
        QVBoxLayout *l = pageLayout(TabSheet2);
        NewLabel(TabSheet2, l, QStringLiteral("#Step2"), true);
        // Needs an entry for each of the four labels of lblRec, as the loop below indexes it by
        // their count.
        const char *const steps[] = {"#Step2Info", "#Step2Info2", "#Step2a", ""};
        for (size_t i = 0; i < lblRec.size(); ++i) {
            lblRec[i] = NewLabel(TabSheet2, l, QLatin1String(steps[i]));
            lblRec[i]->setObjectName(QStringLiteral("lblRec") + QString::number(i + 1));
        }
        auto *row = new QHBoxLayout;
        imgRec = new TKlsRecorderImage(TabSheet2);
        imgRec->setObjectName(QStringLiteral("imgRec"));
        BtnRecord = NewButton(TabSheet2, "BtnRecord", QStringLiteral("#StartRecording"));
        row->addWidget(imgRec);
        row->addWidget(BtnRecord, 1);
        l->addLayout(row);
        lblRecIsRun = NewLabel(TabSheet2, l, QStringLiteral("#RecorderIsRunning"), true);
        lblRecIsRun->setObjectName(QStringLiteral("lblRecIsRun"));
        lblRecIsRun->setStyleSheet(QStringLiteral("color: #c00000"));
        lblRecIsRun->hide();
        l->addStretch();
    }
    {
        QVBoxLayout *l = pageLayout(TabSheet3);
        NewLabel(TabSheet3, l, QStringLiteral("#Step3"), true);
        NewLabel(TabSheet3, l, QStringLiteral("#Step3Info"));
        NewLabel(TabSheet3, l, QStringLiteral("#Step3a"));
        BtnSave = NewButton(TabSheet3, "BtnSave", QStringLiteral("#Save"));
        l->addWidget(BtnSave);
        l->addStretch();
    }
    {
        QVBoxLayout *l = pageLayout(TabSheet4);
        NewLabel(TabSheet4, l, QStringLiteral("#Step4"), true);
        NewLabel(TabSheet4, l, QStringLiteral("#Step4Info"));
        Button1 = NewButton(TabSheet4, "Button1", QStringLiteral("#Step4a"));
        Button2 = NewButton(TabSheet4, "Button2", QStringLiteral("#Step4b"));
        Button3 = NewButton(TabSheet4, "Button3", QStringLiteral("#Step4c"));
        Button4 = NewButton(TabSheet4, "Button4", QStringLiteral("#Step4d"));
        for (TVclxButton *b : {Button1, Button2, Button3, Button4})
            l->addWidget(b);
        l->addStretch();
    }
    // The order of adding sets the page numbers. PageChanged relies on TabSheet1 being 1, and
    // PageCount has to match the number of pages.
    for (QWidget *page : {TabWelcome, TabSheet1, TabSheet2, TabSheet3, TabSheet4})
        Pages->addWidget(page);

    auto *head = new QHBoxLayout;
    head->addWidget(HeaderImage);
    head->addWidget(HeaderCaption, 1);
    auto *nav = new QHBoxLayout;
    nav->addWidget(BtnHelp);
    nav->addStretch();
    nav->addWidget(BtnPrev);
    nav->addWidget(BtnNext);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(Pages, 1);
    layout->addLayout(nav);
    resize(380, 420);

    // Comes after the controls, so that they exist when the texts are loaded; the hints below are
    // copied from the captions after that.
    Texts = new TTxtRscAdapter(this);
    Texts->SetLanguage(GetProgramLanguage());
    Texts->SetFileName(ProgramFolder() + QStringLiteral("klswizard.txr"));
    // "#StartRecording" is also read under its plain key when the button
    // changes back.
    BtnRecord->SetHint(WithoutAccel(BtnRecord->Caption()));
    BtnSave->SetHint(WithoutAccel(BtnSave->Caption()));

    BtnNext->OnClick = [this](QObject *) { BtnNextClick(); };
    BtnPrev->OnClick = [this](QObject *) { BtnPrevClick(); };
    BtnHelp->OnClick = [this](QObject *) { BtnHelpClick(); };
    BtnRecord->OnClick = [this](QObject *) { BtnRecordClick(); };
    imgRec->OnClick = [this] { BtnRecordClick(); };
    BtnSave->OnClick = [this](QObject *) { BtnSaveClick(); };
    Button1->OnClick = [this](QObject *) { Button1Click(); };
    Button2->OnClick = [this](QObject *) { Button2Click(); };
    Button3->OnClick = [this](QObject *) { Button3Click(); };
    Button4->OnClick = [this](QObject *) { Button4Click(); };

    // No page has been left yet, hence -1. This sets the navigation buttons for the first page and
    // posts WM_BRINGTOFRONT, which is handled once the event loop runs.
    PageChanged(-1, 0);
}

void TKlsWizardForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (FPlaced)
        return;
    FPlaced = true;
    PlaceInCorner();
    // A window manager adds its frame, edge by edge, some time after the
    // window shows: for five seconds the frame is looked at again, and the
    // window placed once more whenever it has left the corner on its own.
    FFrameChecks = 100;
    CheckFrame();
}

QPoint TKlsWizardForm::CornerFor(const QSize &Frame) const
{
    // In the work area's bottom right corner, frame included.
    const QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1024, 768);
    return {area.width() - Frame.width(), area.height() - Frame.height()};
}

void TKlsWizardForm::PlaceInCorner()
{
    // The outer size used and the inside's resulting place are both kept: CheckFrame tells from
    // them whether the frame changed or the user moved the window. The places pile up, since the
    // manager may go back to an earlier one.
    FPlacedFrame = frameGeometry().size();
    PlaceFrame(this, CornerFor(FPlacedFrame));
    FPlacedClients.append(geometry().topLeft());
}

void TKlsWizardForm::CheckFrame()
{
    // Counts down from 100; at 50 ms a look that makes the five seconds.
    if (FFrameChecks-- <= 0)
        return;
    // Passing this as context cancels the pending look when the window is destroyed.
    QTimer::singleShot(50, this, [this] {
        const QRect frame = frameGeometry();
        if (frame.topLeft() != CornerFor(frame.size())) {
            // Where the inside lies where it was once put, only what is known
            // of the frame has changed (the manager frames the window edge by
            // edge, and until then a place is taken as the inside's), or the
            // manager went back to the first place it was asked for: the
            // corner is taken again. An inside moved elsewhere was moved by
            // the user, and that place stands.
            if (!FPlacedClients.contains(geometry().topLeft()) && frame.size() == FPlacedFrame)
                return;
            PlaceInCorner();
        }
        // Not reached after the return above, so a move by the user ends the watch for good.
        CheckFrame();
    });
}

QString TKlsWizardForm::Text(const QString &Key) const
{
    return Texts->GetText(Key);
}

int TKlsWizardForm::PageIndex() const
{
    return Pages->currentIndex();
}

void TKlsWizardForm::SetPageIndex(int Index)
{
    const int from = PageIndex();
    // Next on the last page asks for 5, is held at 4 and changes nothing; the same goes for
    // Previous on page 0.
    Index = std::clamp(Index, 0, PageCount - 1);
    if (Index == from)
        return;
    Pages->setCurrentIndex(Index);
    PageChanged(from, Index);
}

void TKlsWizardForm::BtnNextClick()
{
    SetPageIndex(PageIndex() + 1);
}

void TKlsWizardForm::BtnPrevClick()
{
    SetPageIndex(PageIndex() - 1);
}

void TKlsWizardForm::PageChanged(int From, int To)
{
    BtnNext->setEnabled(To < PageCount - 1);
    BtnPrev->setEnabled(To > 0);
    if (From == 1) {
        PostMessage(WM_MIXERHIDE);
        PostMessage(WM_MONITOROFF);
    }
    if (To == 1) {
        // The second parameter carries the direction: from page 2 back to 1 it is -1 and WndProc
        // focuses Previous, from 0 it is 1 and Next gets the focus.
        PostMessage(WM_MONITORON, 0, From > 1 ? -1 : 1);
        PostMessage(WM_MIXERSHOW);
    }
    if (To == 0 && BtnNext->isEnabled())
        BtnNext->setFocus();
    // Posted last, so the wizard comes to the front after the request to show the mixer; 0 stands
    // for the wizard itself.
    PostMessage(WM_BRINGTOFRONT, 0);
}

bool TKlsWizardForm::Action(int Code, int Param)
{
    // Stays false with no handler, or when the handler leaves it alone, and the callers then take
    // the step as refused.
    bool result = false;
    if (OnAction)
        OnAction(this, Code, result, Param);
    return result;
}

void TKlsWizardForm::PostMessage(int Msg, qint64 Param1, qint64 Param2)
{
    QCoreApplication::postEvent(this, new TWizardMessage(Msg, Param1, Param2));
}

bool TKlsWizardForm::event(QEvent *Event)
{
    if (Event->type() == TWizardMessage::EventType()) {
        const auto *m = static_cast<TWizardMessage *>(Event);
        WndProc(m->Msg, m->Param1, m->Param2);
        return true;
    }
    return QDialog::event(Event);
}

void TKlsWizardForm::WndProc(int Msg, qint64 Param1, qint64 Param2)
{
    switch (Msg) {
    case WM_MIXERHIDE: Action(waMixer, 0); break;
    case WM_MIXERSHOW: Action(waMixer, 1); break;
    case WM_MONITOROFF: Action(waMonitor, 0); break;
    case WM_MONITORON:
        Action(waMonitor, 1);
        if (Param2 > 0 && BtnNext->isEnabled())
            BtnNext->setFocus();
        else if (Param2 < 0 && BtnPrev->isEnabled())
            BtnPrev->setFocus();
        break;
    case WM_BRINGTOFRONT: {
        QWidget *w = Param1 ? QWidget::find(WId(Param1)) : this;
        if (w) {
            w->raise();
            w->activateWindow();
        }
        break;
    }
    default: break;
    }
}

void TKlsWizardForm::BtnRecordClick()
{
    // 1 - RecordTag is the state asked for: 1 starts from idle, 0 stops. On a refusal, such as a
    // cancelled start, the tag, texts and buttons stay as they are.
    if (!Action(waRecord, 1 - RecordTag))
        return;
    RecordTag = 1 - RecordTag;
    const bool recording = RecordTag == 1;
    BtnRecord->SetCaption(Text(recording ? QStringLiteral("StopRecording") : QStringLiteral("StartRecording")));
    BtnRecord->SetHint(WithoutAccel(BtnRecord->Caption()));
    lblRecIsRun->setVisible(recording);
    for (QLabel *l : lblRec)
        l->setVisible(!recording);
    imgRec->setVisible(!recording);
    // Locked while recording, so these buttons cannot leave the page with a recording running. On
    // stopping both are freed, and the page change below then sets them for the new page.
    BtnPrev->setEnabled(!recording);
    BtnNext->setEnabled(!recording);
    if (recording)
        return;
    BtnNextClick();
    // A recording straight into a file needs no saving.
    TCfg cfg;
    ReadCfg(cfg);
    // The step just taken led from page 2 to 3, for saving; a file type above RecordTypeMemory
    // takes a second step to page 4.
    if (cfg.FileType > RecordTypeMemory)
        BtnNextClick();
}

void TKlsWizardForm::BtnSaveClick()
{
    // A refused or cancelled save leaves the page open for another try.
    if (Action(waSave, 0))
        BtnNextClick();
}

void TKlsWizardForm::BtnHelpClick()
{
    // The application's help key handling opens the page.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

void TKlsWizardForm::Button1Click()
{
    if (Action(waRestore, 1))
        BtnNextClick();
    close();
}

void TKlsWizardForm::Button2Click()
{
    Action(waTrackProc, 1);
    close();
}

void TKlsWizardForm::Button3Click()
{
    // Restoration is asked for only after a file was opened. The window closes either way.
    if (Action(waOpen, 1) && Action(waRestore, 1))
        BtnNextClick();
    close();
}

void TKlsWizardForm::Button4Click()
{
    Action(waTrackProc, 0);
    close();
}

void TKlsWizardForm::reject()
{
    // Escape arrives as reject(), and the base version would hide the dialog without running
    // closeEvent; close() makes both ways end the same.
    close();
}

void TKlsWizardForm::closeEvent(QCloseEvent *Event)
{
    // Asked directly and not posted, so both requests are made before OnCloseNotify runs. They go
    // out whatever page is showing.
    Action(waMixer, 0);
    Action(waMonitor, 0);
    // Skips QDialog::closeEvent, which would call reject() and so lead back into close().
    QWidget::closeEvent(Event);
    if (OnCloseNotify) {
        // Moved out and cleared first, so a second close does not notify again and the handler may
        // set a new callback while it runs.
        auto notify = std::move(OnCloseNotify);
        OnCloseNotify = nullptr;
        notify(this);
    }
}
