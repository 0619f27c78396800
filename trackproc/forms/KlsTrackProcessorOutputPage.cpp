/*
 * Builds the controls of the User and Target pages and keeps them in step with the form's session
 * record. ShowSession copies the record into the controls, and the handlers write the user's
 * changes back and mark the session as changed. The two pages share one format box, which is moved
 * to whichever needs it. The constructor also puts a folder check in front of the form's Next
 * handler, so that handler must be set before this object is made. The rest moves tracks up and
 * down and chooses and tests the target folder.
 */
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"

#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/core/KlsTrackProcessorOptions.h"
#include "trackproc/core/KlsTrackProcessorTrack.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "platform/core/DialogService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The entries are plain numbers because they are used both ways: ShowSession looks for
// QString::number of the stored value, and the handlers turn the chosen text back with toInt.
const char *const ResampleFrequencies[] = {"8000",  "11025", "16000", "22050", "24000", "32000",
                                   "44100", "48000", "88200", "96000", "192000"};
const char *const ResampleBitsList[] = {"8", "16", "24", "32"};

// A text that is not in the list leaves the present choice alone instead of clearing the box.
void SelectText(QComboBox *Box, const QString &Text)
{
    const int i = Box->findText(Text);
    if (i >= 0)
        Box->setCurrentIndex(i);
}

// The configured save folder; before one is configured, the home folder
// (the run must not write into whatever the working folder is).
QString ConfiguredSavePath()
{
    TCfg cfg;
    ReadCfg(cfg);
    return cfg.SavePath.trimmed().isEmpty() ? QDir::homePath() : cfg.SavePath;
}

} // namespace

// Pointers to the old controls of the page are invalid after this. The list of children is a copy,
// so deleting inside the loop is fine, and deeper widgets go with their parents. The old layout
// must go too, since Qt does not replace a layout that a widget still has.
void ClearPageForBuild(QWidget *Page)
{
    // The window made the page with a caption only; the page's own
    // controls take its place.
    for (QWidget *w : Page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete w;
    delete Page->layout();
}

TVclxButton *MakePageButton(QWidget *Parent, const char *Name, const QString &Caption)
{
    auto *b = new TVclxButton(Parent);
    b->setObjectName(QLatin1String(Name));
    b->SetCaption(Caption);
    b->setMinimumHeight(26);
    // The width follows the caption, so a long translation is not cut off: a caption of 60 pixels
    // gives a button at least 84 wide.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(Caption) + 24);
    return b;
}

// The form is the parent and is also kept as a reference, so this object must not outlive it.
TTrackProcessorOutputPages::TTrackProcessorOutputPages(TTrackProcessorForm &Form) : QObject(&Form), FForm(Form)
{
    setObjectName(QStringLiteral("OutputPages"));
    BuildUserPage();
    BuildTargetPage();
    connect(FForm.pgc, &QTabWidget::currentChanged, this, [this](int Index) { PageChanged(Index); });
    // A target folder that cannot take the tracks stops Next on its page.
    auto next = FForm.BtnNext->OnClick;
    // The former handler is kept in the lambda and called once the check has passed. On other
    // pages the click goes straight through to it.
    FForm.BtnNext->OnClick = [this, next](QObject *Sender) {
        if (FForm.GetPageIndex() == tpTarget && !CheckTargetDir())
            return;
        if (next)
            next(Sender);
    };
    // Comes last because it fills controls that both build functions create.
    ShowSession();
}

void TTrackProcessorOutputPages::BuildUserPage()
{
    QWidget *page = FForm.Page(tpUser);
    ClearPageForBuild(page);
    // Laid out as a column first: the window puts its track list and buttons
    // into a left panel of their own, and FitUserPage turns the page into
    // a row when it has the room.
    auto *row = new QBoxLayout(QBoxLayout::TopToBottom, page);
    TabUserRightPanel = new QWidget(page);
    TabUserRightPanel->setObjectName(QStringLiteral("TabUserRightPanel"));
    auto *column = new QVBoxLayout(TabUserRightPanel);
    column->setContentsMargins(0, 0, 0, 0);
    rgOverwriteFiles = new QGroupBox(FForm.Text(QStringLiteral("rgOverwriteFiles")), TabUserRightPanel);
    rgOverwriteFiles->setObjectName(QStringLiteral("rgOverwriteFiles"));
    OverwriteModes = new QButtonGroup(rgOverwriteFiles);
    auto *modes = new QVBoxLayout(rgOverwriteFiles);
    // The button ids 0 to 3 are the values of TTrackFileMode: TrackFileMode casts the checked id
    // and ShowSession looks a button up by it. The order of the keys must therefore match that
    // type.
    int id = 0;
    for (const char *key : {"itmNewTracks", "itmBackup", "itmOverwrite", "itmCopyFileNames"}) {
        auto *b = new QRadioButton(FForm.Text(QLatin1String(key)), rgOverwriteFiles);
        b->setObjectName(QLatin1String(key));
        OverwriteModes->addButton(b, id++);
        modes->addWidget(b);
    }
    column->addWidget(rgOverwriteFiles);
    cbUseOutputFormat = new QCheckBox(FForm.Text(QStringLiteral("cbUseOutputFormat")), TabUserRightPanel);
    cbUseOutputFormat->setObjectName(QStringLiteral("cbUseOutputFormat"));
    column->addWidget(cbUseOutputFormat);
    auto *order = new QHBoxLayout();
    BtnUserUp = MakePageButton(TabUserRightPanel, "BtnUserUp", FForm.Text(QStringLiteral("BtnUserUp")));
    BtnUserDown = MakePageButton(TabUserRightPanel, "BtnUserDown", FForm.Text(QStringLiteral("BtnUserDown")));
    order->addWidget(BtnUserUp);
    order->addWidget(BtnUserDown);
    order->addStretch();
    column->addLayout(order);
    column->addStretch();
    // The window puts its track list in front of the panel in files mode.
    row->addWidget(TabUserRightPanel, 1);

    // idClicked and clicked report the user's clicks, not setChecked, so ShowSession can set these
    // buttons without starting the handlers.
    connect(OverwriteModes, &QButtonGroup::idClicked, this, [this] { rgOverwriteFilesClick(); });
    connect(cbUseOutputFormat, &QCheckBox::clicked, this, [this] {
        FForm.Session.UseOutputFormat = cbUseOutputFormat->isChecked();
        FForm.MarkTracksChanged();
        cbUseOutputFormatClick();
    });
    BtnUserUp->OnClick = [this](QObject *) { BtnUserUpClick(); };
    BtnUserDown->OnClick = [this](QObject *) { BtnUserDownClick(); };
    // FitUserPage compares against the width of the page's parent, so it is the parent's resize
    // that has to be watched.
    if (page->parentWidget())
        page->parentWidget()->installEventFilter(this);
}

bool TTrackProcessorOutputPages::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::Resize && Watched == FForm.Page(tpUser)->parentWidget())
        FitUserPage();
    return QObject::eventFilter(Watched, Event);
}

// Puts the list and the options side by side if both fit at their smallest size, else one above
// the other. It does nothing until the form's PlaceTrackList has made the left panel.
void TTrackProcessorOutputPages::FitUserPage()
{
    QWidget *page = FForm.Page(tpUser);
    auto *box = qobject_cast<QBoxLayout *>(page->layout());
    auto *left = page->findChild<QWidget *>(QStringLiteral("TabUserLeftPanel"), Qt::FindDirectChildrenOnly);
    if (!box || !left || !page->parentWidget())
        return;
    const QMargins m = box->contentsMargins();
    // With margins of 9, a left panel of 300, a spacing of 6 and a right panel of 250 this gives
    // 574: a parent 600 wide gets a row, one 560 wide a column.
    const int beside = m.left() + left->minimumSizeHint().width() + box->spacing()
                       + TabUserRightPanel->minimumSizeHint().width() + m.right();
    const auto direction = beside <= page->parentWidget()->width() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box->direction() != direction)
        box->setDirection(direction);
}

void TTrackProcessorOutputPages::BuildTargetPage()
{
    QWidget *page = FForm.Page(tpTarget);
    ClearPageForBuild(page);
    auto *column = new QVBoxLayout(page);
    FFormatHome = new QWidget(page);
    FFormatHome->setObjectName(QStringLiteral("FormatPanel"));
    auto *format = new QHBoxLayout(FFormatHome);
    format->setContentsMargins(0, 0, 0, 0);
    auto *formatLabel = new QLabel(FForm.Text(QStringLiteral("LabelFormat")), FFormatHome);
    formatLabel->setObjectName(QStringLiteral("LabelFormat"));
    cboxFormat = new QComboBox(FFormatHome);
    cboxFormat->setObjectName(QStringLiteral("cboxFormat"));
    // Names and tag levels are added in the same loop, so one index serves the box, FTagLevels and
    // the session's TrackFormat.
    for (const TTrackProcessorOutputEntry &f : TrackProcessorOutputFormats()) {
        cboxFormat->addItem(f.Name);
        FTagLevels.push_back(f.TagLevel);
    }
    format->addWidget(formatLabel);
    format->addWidget(cboxFormat, 1);
    column->addWidget(FFormatHome);

    cbFormatResample = new QCheckBox(FForm.Text(QStringLiteral("cbFormatResample")), page);
    cbFormatResample->setObjectName(QStringLiteral("cbFormatResample"));
    column->addWidget(cbFormatResample);
    FormatResamplePanel = new QWidget(page);
    FormatResamplePanel->setObjectName(QStringLiteral("FormatResamplePanel"));
    auto *resample = new QGridLayout(FormatResamplePanel);
    resample->setContentsMargins(20, 0, 0, 0);
    cboxResampleFrequency = new QComboBox(FormatResamplePanel);
    cboxResampleFrequency->setObjectName(QStringLiteral("cboxResampleFrequency"));
    for (const char *f : ResampleFrequencies)
        cboxResampleFrequency->addItem(QLatin1String(f));
    cboxResampleBits = new QComboBox(FormatResamplePanel);
    cboxResampleBits->setObjectName(QStringLiteral("cboxResampleBits"));
    for (const char *b : ResampleBitsList)
        cboxResampleBits->addItem(QLatin1String(b));
    cboxResampleChannels = new QComboBox(FormatResamplePanel);
    cboxResampleChannels->setObjectName(QStringLiteral("cboxResampleChannels"));
    cboxResampleChannels->addItem(FForm.Text(QStringLiteral("Mono")));
    cboxResampleChannels->addItem(FForm.Text(QStringLiteral("Stereo")));
    int r = 0;
    // The label and its box share a row; r moves on in the second call, after both have used it.
    for (auto [key, box] : {std::pair{"LabelResampleFrequency", cboxResampleFrequency},
                            std::pair{"LabelResampleBits", cboxResampleBits},
                            std::pair{"LabelResampleChannels", cboxResampleChannels}}) {
        auto *l = new QLabel(FForm.Text(QLatin1String(key)), FormatResamplePanel);
        l->setObjectName(QLatin1String(key));
        resample->addWidget(l, r, 0);
        resample->addWidget(box, r++, 1);
    }
    // The empty third column takes the spare width, which keeps the boxes next to their labels.
    resample->setColumnStretch(2, 1);
    column->addWidget(FormatResamplePanel);

    TargetDirLabel = new QLabel(FForm.Text(QStringLiteral("TargetDirLabel")), page);
    TargetDirLabel->setObjectName(QStringLiteral("TargetDirLabel"));
    column->addWidget(TargetDirLabel);
    edTargetDir = new QLineEdit(page);
    edTargetDir->setObjectName(QStringLiteral("edTargetDir"));
    column->addWidget(edTargetDir);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    BtnTargetDirDefault =
        MakePageButton(page, "BtnTargetDirDefault", FForm.Text(QStringLiteral("BtnTargetDirDefault")));
    BtnTargetDir = MakePageButton(page, "BtnTargetDir", FForm.Text(QStringLiteral("BtnTargetDir")));
    buttons->addWidget(BtnTargetDirDefault);
    buttons->addWidget(BtnTargetDir);
    column->addLayout(buttons);
    column->addStretch();

    // activated and textEdited report what the user does, not what setCurrentIndex or setText
    // does. Showing a session therefore does not write back into it through these connections.
    connect(cboxFormat, &QComboBox::activated, this, [this] { cboxFormatChange(); });
    connect(cbFormatResample, &QCheckBox::clicked, this, [this] { cbFormatResampleClick(); });
    connect(cboxResampleFrequency, &QComboBox::activated, this, [this] {
        FForm.Session.ResampleFrequency = cboxResampleFrequency->currentText().toInt();
        FForm.MarkModified();
    });
    connect(cboxResampleBits, &QComboBox::activated, this, [this] {
        FForm.Session.ResampleBits = cboxResampleBits->currentText().toInt();
        FForm.MarkModified();
    });
    connect(cboxResampleChannels, &QComboBox::activated, this, [this] {
        // Mono was added first and Stereo second, so index 1 means stereo.
        FForm.Session.ResampleStereo = cboxResampleChannels->currentIndex() == 1;
        FForm.MarkModified();
    });
    connect(edTargetDir, &QLineEdit::textEdited, this, [this] {
        FForm.Session.TargetDir = edTargetDir->text();
        FForm.MarkTracksChanged();
    });
    BtnTargetDir->OnClick = [this](QObject *) { BtnTargetDirClick(); };
    BtnTargetDirDefault->OnClick = [this](QObject *) { BtnTargetDirDefaultClick(); };
}

// An index outside the list has level 0, which TagsSupported takes as no tags.
int TTrackProcessorOutputPages::FormatTagLevel(int Index) const
{
    return Index >= 0 && Index < int(FTagLevels.size()) ? FTagLevels[size_t(Index)] : 0;
}

// In files mode without a chosen output format the answer is yes, whatever format the session
// holds. Otherwise the tag level of that format decides.
bool TTrackProcessorOutputPages::TagsSupported() const
{
    const TTrackProcessorSession &s = FForm.Session;
    if (FForm.FilesMode && !s.UseOutputFormat)
        return true;
    return FormatTagLevel(int(s.TrackFormat)) > 0;
}

TTrackFileMode TTrackProcessorOutputPages::TrackFileMode() const
{
    // checkedId is -1 while no button is checked; that is raised to 0, the first mode.
    return TTrackFileMode(std::max(0, OverwriteModes->checkedId()));
}

// Copies the session record into the controls. Both Click functions at the end are called directly
// because setting a button from code does not start them, and the prefix field and the format box
// depend on the result.
void TTrackProcessorOutputPages::ShowSession()
{
    const TTrackProcessorSession &s = FForm.Session;
    FShowing = true;
    // A stored mode outside 0 to 3 is moved to the nearest end, so 7 checks button 3.
    if (QAbstractButton *b = OverwriteModes->button(std::clamp(int(s.TrackFileMode), 0, 3)))
        b->setChecked(true);
    cbUseOutputFormat->setChecked(s.UseOutputFormat);
    const int format = int(s.TrackFormat);
    // A format outside the list shows the first entry; the record itself is not altered here.
    cboxFormat->setCurrentIndex(format >= 0 && format < cboxFormat->count() ? format : 0);
    cbFormatResample->setChecked(s.Resample);
    FormatResamplePanel->setVisible(s.Resample);
    SelectText(cboxResampleFrequency, QString::number(s.ResampleFrequency));
    SelectText(cboxResampleBits, QString::number(s.ResampleBits));
    cboxResampleChannels->setCurrentIndex(s.ResampleStereo ? 1 : 0);
    edTargetDir->setText(s.TargetDir);
    FShowing = false;
    rgOverwriteFilesClick();
    cbUseOutputFormatClick();
}

// Refreshes the User or Target page when it comes up. An empty target folder is filled in before
// ShowSession, so that the edit shows the folder which will be used.
void TTrackProcessorOutputPages::PageChanged(int Index)
{
    if (Index != tpTarget && Index != tpUser)
        return;
    // The session record is what the controls edit; a new or loaded
    // session may have replaced it since.
    if (FForm.Session.TargetDir.trimmed().isEmpty())
        FForm.Session.TargetDir = ConfiguredSavePath();
    ShowSession();
    if (Index == tpTarget) {
        // The User page may have borrowed the format box.
        if (cboxFormat->parentWidget() != FFormatHome) {
            // This has to follow ShowSession, which can itself move the box to the User page
            // through cbUseOutputFormatClick.
            cboxFormat->setParent(FFormatHome);
            static_cast<QHBoxLayout *>(FFormatHome->layout())->addWidget(cboxFormat, 1);
        }
        // The box may have been hidden while it was on the User page, and a change of parent hides
        // it as well.
        cboxFormat->show();
    } else if (Index == tpUser) {
        // The choice counts in files mode alone. The function is called again after this because
        // it tests isEnabled, and ShowSession ran it with the former state.
        cbUseOutputFormat->setEnabled(FForm.FilesMode);
        cbUseOutputFormatClick();
        // Once the window has put its track list onto the page.
        QTimer::singleShot(0, this, [this] { FitUserPage(); });
    }
}

void TTrackProcessorOutputPages::rgOverwriteFilesClick()
{
    const TTrackFileMode mode = TrackFileMode();
    // The prefix is used to name new tracks, so it is hidden in files mode with another mode than
    // NewTracks. Outside files mode it stays visible with each of the modes.
    const bool prefix = !(FForm.FilesMode && mode != TTrackFileMode::NewTracks);
    FForm.edTrackPrefix->setVisible(prefix);
    if (auto *label = FForm.findChild<QLabel *>(QStringLiteral("LabelTrackPrefix")))
        label->setVisible(prefix);
    if (FShowing)
        return;
    FForm.Session.TrackFileMode = mode;
    FForm.MarkTracksChanged();
}

// Borrows the format box and puts it right below the check box while that is enabled and checked.
// Otherwise the box is hidden, but just if it is on this panel: one that is on the Target page is
// left alone.
void TTrackProcessorOutputPages::cbUseOutputFormatClick()
{
    if (cbUseOutputFormat->isEnabled() && cbUseOutputFormat->isChecked()) {
        auto *column = static_cast<QVBoxLayout *>(TabUserRightPanel->layout());
        cboxFormat->setParent(TabUserRightPanel);
        column->insertWidget(column->indexOf(cbUseOutputFormat) + 1, cboxFormat);
        cboxFormat->show();
    } else if (cboxFormat->parentWidget() == TabUserRightPanel) {
        cboxFormat->hide();
    }
}

void TTrackProcessorOutputPages::cboxFormatChange()
{
    // The position in the list is stored as the format, so the entries must stand in the order of
    // TTrackFormat.
    FForm.Session.TrackFormat = TTrackFormat(cboxFormat->currentIndex());
    FForm.MarkTracksChanged();
}

void TTrackProcessorOutputPages::cbFormatResampleClick()
{
    FormatResamplePanel->setVisible(cbFormatResample->isChecked());
    FForm.Session.Resample = cbFormatResample->isChecked();
    FForm.MarkModified();
}

// A and B are track numbers, which count from 1, and are not checked here. The list shows numbers
// and names as plain text, so it is rewritten after the swap.
void TTrackProcessorOutputPages::ExchangeTracks(int A, int B)
{
    std::swap(FForm.Tracks[size_t(A)], FForm.Tracks[size_t(B)]);
    RenumberFileList();
    FForm.MarkModified();
}

void TTrackProcessorOutputPages::BtnUserUpClick()
{
    const int index = FForm.lboxTrackList->currentRow();
    // Also covers an empty selection, for which currentRow is -1. The first row cannot go up.
    if (index < 1 || FForm.TrackCount() < 2)
        return;
    // Rows count from 0 and tracks from 1, so row 2 is track 3: tracks 2 and 3 change places and
    // row 1 is selected. The selection thus stays with the moved track and the button can be
    // pressed again.
    ExchangeTracks(index, index + 1);
    FForm.lboxTrackList->setCurrentRow(index - 1);
}

void TTrackProcessorOutputPages::BtnUserDownClick()
{
    const int index = FForm.lboxTrackList->currentRow();
    if (index < 0 || index >= FForm.TrackCount() - 1)
        return;
    // From row 0, tracks 1 and 2 change places and row 1 is selected, again following the moved
    // track. The test above keeps the second number within the track count.
    ExchangeTracks(index + 1, index + 2);
    FForm.lboxTrackList->setCurrentRow(index + 1);
}

void TTrackProcessorOutputPages::RenumberFileList()
{
    // Stops at the shorter of tracks and rows, so neither is read past its end. Track 7 becomes
    // "0007", a space and its file name.
    for (int n = 1; n <= FForm.TrackCount() && n <= FForm.lboxTrackList->count(); ++n)
        FForm.lboxTrackList->item(n - 1)->setText(QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'))
                                                  + QLatin1Char(' ') + FForm.Tracks[size_t(n)]->FileName);
}

void TTrackProcessorOutputPages::SetTargetDir(const QString &Dir)
{
    if (Dir.compare(edTargetDir->text(), Qt::CaseInsensitive) == 0)
        return;
    FForm.MarkTracksChanged();
    // setText does not emit textEdited, so the handler of the edit does not run and the record has
    // to be set here as well.
    edTargetDir->setText(Dir);
    FForm.Session.TargetDir = Dir;
}

void TTrackProcessorOutputPages::BtnTargetDirClick()
{
    QStringList history;
    ReadPathHistory(history);
    const QString chosen = kls::dialogs().folder(TargetDirLabel->text(), edTargetDir->text(), &FForm);
    // A cancelled dialog gives an empty text; history and folder then stay as they are.
    if (chosen.isEmpty())
        return;
    // Taken out before it is put in front, so a folder chosen again moves up instead of standing
    // there twice. With ten entries a new folder makes eleven and the oldest is dropped.
    history.removeAll(chosen);
    history.prepend(chosen);
    while (history.size() > 10)
        history.removeLast();
    WritePathHistory(history);
    // A folder text ends in "/", as the configured folders do: the folder
    // the edit already holds is no change.
    SetTargetDir(AddTrailingBackslash(QDir::cleanPath(chosen)));
}

void TTrackProcessorOutputPages::BtnTargetDirDefaultClick()
{
    SetTargetDir(ConfiguredSavePath());
}

// Returns true if the tracks can be written, and may create the folder on the way. The tests go
// from cheap to costly and stop at the first failure: empty text, a file in place of a folder, a
// missing folder, then a trial file.
bool TTrackProcessorOutputPages::CheckTargetDir(bool Ask)
{
    const TTrackProcessorSession &s = FForm.Session;
    // Tracks written back to their own files need no target folder, so even an empty one passes.
    if (FForm.FilesMode && WritesInPlace(s.TrackFileMode))
        return true;
    const QString dir = s.TargetDir.trimmed();
    // Shows the message with the folder below it, puts the focus on the edit and returns false, so
    // that a caller can report and leave in one statement.
    auto fail = [this](const QString &Key, const QString &Dir) {
        kls::messageBox(FForm.Text(Key) + QStringLiteral("\n\n") + Dir,
                        (FForm.windowTitle() + QLatin1Char(' ') + FForm.Text(QStringLiteral("Error"))).trimmed(),
                        kls::MsgButtons::Ok, kls::MsgIcon::Error, 0, &FForm);
        edTargetDir->setFocus();
        return false;
    };
    if (dir.isEmpty())
        return fail(QStringLiteral("ErrTargetDirEmpty"), dir);
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        return fail(QStringLiteral("ErrTargetDirNotExist"), dir);
    if (!info.exists()) {
        // Without Ask a missing folder is an error, and it is not created.
        if (!Ask)
            return fail(QStringLiteral("ErrTargetDirNotExist"), dir);
        const kls::MsgResult answer =
            kls::messageBox(FForm.Text(QStringLiteral("AskCreateTargetDir")) + QStringLiteral("\n\n") + dir,
                            FForm.windowTitle(), kls::MsgButtons::YesNo, kls::MsgIcon::Question, 0, &FForm);
        // A refusal is the user's own decision and gets no error message, but the check still
        // fails.
        if (answer != kls::MsgResult::Yes)
            return false;
        // mkpath also makes the missing folders above it.
        if (!QDir().mkpath(dir))
            return fail(QStringLiteral("ErrTargetDirCreate"), dir);
    }
    // Whether files can be made there is only known by making one.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".klarisonic-XXXXXX")));
    // open() creates the file under a unique name, and QTemporaryFile removes it when probe goes
    // out of scope, so nothing stays behind in the folder.
    if (!probe.open())
        return fail(QStringLiteral("ErrTargetDirNotWritable"), dir);
    return true;
}
