/*
 * Shows the song information of one track in edit fields and writes each edit back to it at once.
 * A change in a field calls the matching setter and then refreshes the label with the resulting
 * file name; ShowSongInfo goes the other way and fills the fields. FShowing separates the two
 * directions, so that filling the fields does not count as editing.
 */
#include "trackproc/batch/forms/KlsTrackProcessorBatchTrack.h"

#include "foundation/forms/ui/TxtRscAdapt.h"
#include "trackproc/batch/core/KlsTrackProcessorBatchSongInfo.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

// FSongInfo points either to the caller's object or to the panel's own. It is initialised from
// FOwnSongInfo, so FOwnSongInfo must stay declared before it in the class.
TTrackProcessorBatchTrack::TTrackProcessorBatchTrack(QWidget *Parent, TTrackProcessorBatchSongInfo *Info)
    : QWidget(Parent), FOwnSongInfo(Info ? nullptr : std::make_unique<TTrackProcessorBatchSongInfo>()),
      FSongInfo(Info ? Info : FOwnSongInfo.get())
{
    edFileName = new QLineEdit(this);
    edFileName->setToolTip(QStringLiteral("#HintFileName"));
    FileNameLabel = new QLabel(this);
    edTitle = new QLineEdit(this);
    edArtist = new QLineEdit(this);
    edAlbum = new QLineEdit(this);
    edComment = new QLineEdit(this);
    edYear = new QLineEdit(this);
    edYear->setMaxLength(YearLength);
    // Wide enough for five digits plus 16 pixels for the frame, though only four characters can be
    // typed.
    edYear->setFixedWidth(edYear->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    edLabel = new QLineEdit(this);
    // Kept out of the grid and hidden, yet filled and followed like the other fields, so the label
    // text is carried along.
    edLabel->hide();
    coboxGenre = new QComboBox(this);
    coboxGenre->setEditable(true);
    QStringList genres;
    for (int i = 0; i < TMP3ID3Genre::Count; ++i)
        genres += TMP3ID3Genre::GetGenreName(i);
    // Sorted by name, so a row in the list is not the genre's number; the genre is passed on as
    // text only.
    genres.sort(Qt::CaseInsensitive);
    coboxGenre->addItems(genres);
    coboxGenre->setCurrentIndex(-1);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 8, 0);
    int row = 0;
    // Puts a label and its field in the next grid row. The year keeps its fixed width at the left,
    // the others fill the column.
    const auto add = [&](const char *Label, QWidget *Edit) {
        auto *label = new QLabel(QString::fromLatin1(Label), this);
        label->setBuddy(Edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(Edit, row++, 1, Edit == edYear ? Qt::AlignLeft : Qt::Alignment());
    };
    add("#FileName", edFileName);
    grid->addWidget(FileNameLabel, row++, 1);
    add("#Title", edTitle);
    add("#Artist", edArtist);
    add("#Album", edAlbum);
    add("#Comment", edComment);
    add("#Year", edYear);
    add("#Genre", coboxGenre);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);

    // Ties a field to its setter. The file name is refreshed after any edit, since its pattern may
    // draw on the other fields.
    const auto follow = [this](QLineEdit *Edit, void (TTrackProcessorBatchSongInfo::*Set)(const QString &)) {
        connect(Edit, &QLineEdit::textChanged, this, [this, Set](const QString &Text) {
            if (FShowing)
                return;
            (FSongInfo->*Set)(Text);
            ShowFileName();
        });
    };
    follow(edFileName, &TTrackProcessorBatchSongInfo::SetFileNamePattern);
    follow(edTitle, &TTrackProcessorBatchSongInfo::SetTitle);
    follow(edArtist, &TTrackProcessorBatchSongInfo::SetArtist);
    follow(edAlbum, &TTrackProcessorBatchSongInfo::SetAlbum);
    follow(edComment, &TTrackProcessorBatchSongInfo::SetComment);
    follow(edYear, &TTrackProcessorBatchSongInfo::SetYear);
    follow(edLabel, &TTrackProcessorBatchSongInfo::SetLabel);
    follow(coboxGenre->lineEdit(), &TTrackProcessorBatchSongInfo::SetGenre);
    ShowSongInfo();
}

TTrackProcessorBatchTrack::~TTrackProcessorBatchTrack() = default;

// Sets the element number and localises the panel, but does not refresh the file name;
// SetTrackNumber does that.
void TTrackProcessorBatchTrack::Bind(const TTxtRscAbstract *Texts, int ElementNumber)
{
    FSongInfo->SetElementNumber(ElementNumber);
    LocalizeComponent(Texts, this, true);
}

void TTrackProcessorBatchTrack::SetTrackNumber(int Number)
{
    FSongInfo->SetTrackNumber(Number);
    ShowFileName();
}

// Flags choose what is taken over; the fields are then refilled, as the copy changes only the song
// information.
void TTrackProcessorBatchTrack::CopyFrom(const TTrackProcessorBatchTrack *Track, uint32_t Flags)
{
    if (!Track)
        return;
    FSongInfo->CopyFrom(Track->FSongInfo, Flags);
    ShowSongInfo();
}

void TTrackProcessorBatchTrack::ShowSongInfo()
{
    // Without this flag each setText would run the setters while the rest of the fields still show
    // old values.
    FShowing = true;
    const TBatchSongFields &f = FSongInfo->Fields();
    edFileName->setText(FSongInfo->FileNamePattern());
    edTitle->setText(f.Title);
    edArtist->setText(f.Artist);
    edAlbum->setText(f.Album);
    edComment->setText(f.Comment);
    edYear->setText(f.Year);
    edLabel->setText(f.Label);
    coboxGenre->setEditText(f.Genre);
    ShowFileName();
    FShowing = false;
}

void TTrackProcessorBatchTrack::ShowFileName()
{
    FileNameLabel->setText(FSongInfo->FileName());
}
