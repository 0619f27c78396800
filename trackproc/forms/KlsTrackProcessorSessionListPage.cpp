#include "trackproc/forms/KlsTrackProcessorSessionListPage.h"

#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"
#include "trackproc/core/KlsTrackProcessorMessages.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorRun.h"
#include "trackproc/core/KlsTrackProcessorSessionList.h"

#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "platform/core/DialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

// The list's runs report into the window: status lines into the status
// memo and the info page, progress into its gauge; a stop asked of the
// window (its Cancel) stops the list.
class TTrackProcessorSessionListPage::TEvents : public TTrackProcessorRunEvents {
public:
    explicit TEvents(TTrackProcessorSessionListPage &Page) : FPage(Page) {}
    void StatusLine(const QString &Line) override
    {
        // The info page names the session that runs now.
        if (Line.contains(TrackProcessorText(QStringLiteral("SessionListStart"))))
            FPage.SessionListInfoLabel->setText(FPage.FForm.Text(QStringLiteral("SessionListRunning"))
                                                + QStringLiteral("\n\n") + Line);
        FPage.FForm.StatusMemo->appendPlainText(Line);
        Poll();
    }
    void TrackStep(const QString &Text) override
    {
        FPage.FForm.SetTopLabel(1, Text);
        Poll();
    }
    void Progress(int Percent) override
    {
        FPage.SessionListGauge->setValue(Percent);
        Poll();
    }
    bool AskYesNo(const QString &Text) override
    {
        return kls::messageBox(Text, FPage.FForm.windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Error, 1,
                               &FPage.FForm)
               == kls::MsgResult::Yes;
    }

private:
    void Poll()
    {
        QApplication::processEvents();
        if (FPage.FForm.StopRequested && FPage.FList && FPage.FList->Running())
            FPage.FList->Stop();
    }
    TTrackProcessorSessionListPage &FPage;
};

TTrackProcessorSessionListPage::TTrackProcessorSessionListPage(TTrackProcessorForm &Form)
    : QObject(&Form), FForm(Form), FCfg(std::make_unique<TCfg>()), FEvents(std::make_unique<TEvents>(*this))
{
    setObjectName(QStringLiteral("SessionListPage"));
    ReadCfg(*FCfg);
    FList = std::make_unique<TTrackProcessorSessionList>(TrackProcessorOptions(), *FCfg, *FEvents);
    auto tx = [this](const char *Key) { return FForm.Text(QLatin1String(Key)); };

    // The window made the list box; it keeps its own keys (none of the
    // track list's).
    QWidget *page = FForm.Page(tpSessionList);
    lbxSessionList = page->findChild<QListWidget *>(QStringLiteral("lbxSessionList"));
    lbxSessionList->setParent(nullptr);
    ClearPageForBuild(page);
    auto *row = new QHBoxLayout(page);
    lbxSessionList->setParent(page);
    row->addWidget(lbxSessionList, 1);
    auto *buttons = new QVBoxLayout();
    BtnSessionListAdd = MakePageButton(page, "BtnSessionListAdd", tx("BtnSessionListAdd"));
    BtnSessionListDelete = MakePageButton(page, "BtnSessionListDelete", tx("BtnSessionListDelete"));
    BtnSessionListClear = MakePageButton(page, "BtnSessionListClear", tx("BtnSessionListClear"));
    BtnSessionListUp = MakePageButton(page, "BtnSessionListUp", tx("BtnUserUp"));
    BtnSessionListDown = MakePageButton(page, "BtnSessionListDown", tx("BtnUserDown"));
    BtnSessionListCheck = MakePageButton(page, "BtnSessionListCheck", tx("BtnSessionListCheck"));
    BtnSessionListStart = MakePageButton(page, "BtnSessionListStart", tx("BtnSessionListStart"));
    int width = 0;
    const auto all = {BtnSessionListAdd,   BtnSessionListDelete, BtnSessionListClear, BtnSessionListUp,
                      BtnSessionListDown, BtnSessionListCheck,  BtnSessionListStart};
    for (TVclxButton *b : all)
        width = std::max(width, b->minimumWidth());
    for (TVclxButton *b : all) {
        b->setMinimumWidth(width);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    row->addLayout(buttons);

    QWidget *info = FForm.Page(tpSessionListInfo);
    ClearPageForBuild(info);
    auto *column = new QVBoxLayout(info);
    SessionListInfoLabel = new QLabel(info);
    SessionListInfoLabel->setObjectName(QStringLiteral("SessionListInfoLabel"));
    SessionListInfoLabel->setWordWrap(true);
    SessionListGauge = new QProgressBar(info);
    SessionListGauge->setObjectName(QStringLiteral("SessionListGauge"));
    SessionListGauge->setRange(0, 100);
    column->addWidget(SessionListInfoLabel);
    column->addWidget(SessionListGauge);
    column->addStretch();

    BtnSessionListAdd->OnClick = [this](QObject *) { BtnSessionListAddClick(); };
    BtnSessionListDelete->OnClick = [this](QObject *) { BtnSessionListDeleteClick(); };
    BtnSessionListClear->OnClick = [this](QObject *) { BtnSessionListClearClick(); };
    BtnSessionListUp->OnClick = [this](QObject *) { MoveEntry(-1); };
    BtnSessionListDown->OnClick = [this](QObject *) { MoveEntry(1); };
    BtnSessionListCheck->OnClick = [this](QObject *) { CheckSessionList(); };
    BtnSessionListStart->OnClick = [this](QObject *) { BtnSessionListStartClick(); };
    connect(lbxSessionList, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

TTrackProcessorSessionListPage::~TTrackProcessorSessionListPage() = default;

QStringList TTrackProcessorSessionListPage::Files() const
{
    QStringList files;
    for (int i = 0; i < lbxSessionList->count(); ++i)
        files << lbxSessionList->item(i)->text();
    return files;
}

void TTrackProcessorSessionListPage::ShowFiles(const QStringList &Files)
{
    const int row = lbxSessionList->currentRow();
    lbxSessionList->clear();
    lbxSessionList->addItems(Files);
    if (!Files.isEmpty())
        lbxSessionList->setCurrentRow(std::clamp(row, 0, int(Files.size()) - 1));
    UpdateButtons();
}

void TTrackProcessorSessionListPage::UpdateButtons()
{
    const bool any = lbxSessionList->count() > 0;
    const int row = lbxSessionList->currentRow();
    const bool idle = !SessionListRunning;
    BtnSessionListAdd->setEnabled(idle);
    BtnSessionListDelete->setEnabled(idle && any);
    BtnSessionListClear->setEnabled(idle && any);
    BtnSessionListCheck->setEnabled(idle && any);
    BtnSessionListStart->setEnabled(idle && any);
    BtnSessionListUp->setEnabled(idle && row > 0);
    BtnSessionListDown->setEnabled(idle && row >= 0 && row < lbxSessionList->count() - 1);
}

void TTrackProcessorSessionListPage::AddFiles(const QStringList &Files)
{
    FList->Files = this->Files();
    for (const QString &f : Files)
        FList->Add(f);
    ShowFiles(FList->Files);
}

void TTrackProcessorSessionListPage::BtnSessionListAddClick()
{
    kls::FileDialogRequest request;
    request.Caption = FForm.Text(QStringLiteral("itmLoadSessionList")).remove(QLatin1Char('&'));
    ReadDialogPath(QStringLiteral("TrkProSession"), nullptr, request.Folder);
    if (request.Folder.isEmpty())
        request.Folder = FForm.Session.TargetDir;
    request.FileName = QStringLiteral("*.ktp");
    request.Filter = FForm.Text(QStringLiteral("KlarisonicTrackProcessorFormat")) + QStringLiteral(" (*.ktp)");
    request.Owner = &FForm;
    const QStringList chosen = kls::dialogs().openFileNames(request);
    if (chosen.isEmpty())
        return;
    WriteDialogPath(QStringLiteral("TrkProSession"), chosen.first(), nullptr);
    AddFiles(chosen);
}

void TTrackProcessorSessionListPage::BtnSessionListDeleteClick()
{
    const int row = lbxSessionList->currentRow();
    if (row < 0)
        return;
    QStringList files = Files();
    files.removeAt(row);
    ShowFiles(files);
}

void TTrackProcessorSessionListPage::BtnSessionListClearClick()
{
    ShowFiles({});
}

void TTrackProcessorSessionListPage::MoveEntry(int By)
{
    const int row = lbxSessionList->currentRow();
    QStringList files = Files();
    if (row < 0 || row + By < 0 || row + By >= files.size())
        return;
    files.swapItemsAt(row, row + By);
    ShowFiles(files);
    lbxSessionList->setCurrentRow(row + By);
}

bool TTrackProcessorSessionListPage::CheckSessionList()
{
    FList->Files = Files();
    QList<TSessionListCheck> checks;
    const bool mayRun = FList->Check(checks);
    QStringList problems;
    for (const TSessionListCheck &c : checks)
        if (!c.Error.isEmpty())
            problems << c.Error;
    if (!mayRun)
        return false;
    if (problems.isEmpty()) {
        kls::messageBox(FForm.Text(QStringLiteral("SessionListCheckOk")), FForm.windowTitle(), kls::MsgButtons::Ok,
                        kls::MsgIcon::Information, 0, &FForm);
        return true;
    }
    kls::messageBox(problems.join(QStringLiteral("\n\n")), (FForm.windowTitle() + QLatin1Char(' ') + FForm.Text(QStringLiteral("Error"))).trimmed(),
                    kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &FForm);
    return false;
}

void TTrackProcessorSessionListPage::BtnSessionListStartClick()
{
    if (SessionListRunning || lbxSessionList->count() == 0)
        return;
    ReadCfg(*FCfg); // the folders as they are configured now
    FList->Files = Files();
    QList<TSessionListCheck> checks;
    if (!FList->Check(checks))
        return;
    QStringList problems;
    for (const TSessionListCheck &c : checks)
        if (!c.Error.isEmpty())
            problems << c.Error;
    // What cannot run is said now, while someone may be there; the rest
    // runs unattended and the faulty entries are skipped.
    if (!problems.isEmpty()
        && kls::messageBox(problems.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n\n")
                               + FForm.Text(QStringLiteral("AskContinueAnyway")),
                           FForm.windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Error, 1, &FForm)
               != kls::MsgResult::Yes)
        return;
    auto *shutdown = FForm.findChild<QCheckBox *>(QStringLiteral("cbShutDown"));
    auto *log = FForm.findChild<QCheckBox *>(QStringLiteral("cbLogFile"));
    SessionListRunning = true;
    FForm.StopRequested = false;
    UpdateButtons();
    FForm.SetPageEnabled(tpSessionListInfo, true);
    FForm.GotoPage(tpSessionListInfo);
    FForm.BtnPrev->setEnabled(false);
    FForm.BtnNext->setEnabled(false);
    SessionListInfoLabel->setText(FForm.Text(QStringLiteral("SessionListRunning")));
    // While the list runs the window is busy: closing it asks the list to
    // stop (see TEvents::Poll).
    const int finished = FList->RunAll(shutdown && shutdown->isChecked(), log && log->isChecked());
    SessionListRunning = false;
    QString summary = FForm.Text(QStringLiteral("SessionListFinished")).arg(finished);
    for (const TSessionListCheck &s : FList->Skipped())
        summary += QStringLiteral("\n") + FForm.Text(QStringLiteral("SessionListSkippedEntry")).arg(s.File);
    SessionListInfoLabel->setText(summary);
    FForm.StatusMemo->appendPlainText(summary);
    SessionListGauge->setValue(0);
    FForm.SetTopLabel(1, QString());
    ShowFiles(FList->Files);
    FForm.BtnPrev->setEnabled(true);
}
