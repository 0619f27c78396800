/*
 * Shows the file name pattern and ID3 tags of the selected track and writes each edit straight
 * into that track. A change of page or list row leads to ShowSongInfo, which fills the controls
 * with SongInfoEventsEnabled off, so that the change handlers do not take the filling for user
 * input. It calls cbSongInfoID3vXClick before and after, which decides what is enabled. The field
 * handlers then write to whichever tags are on and refresh the list line where its text depends on
 * the field. Numbering and copying walk the whole list, with tracks counted from 1.
 */
#include "trackproc/forms/KlsTrackProcessorSongInfoPage.h"

#include "trackproc/forms/KlsTrackProcessorForm.h"
#include "trackproc/forms/KlsTrackProcessorOutputPage.h"

#include "editor/forms/EditorPageFit.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxSpinEdit.h"
#include "wavedata/forms/dialogs/Mp3Id3Editor.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Offered in the template chooser; the user may write any other.
const char *const FileNameTemplates[] = {"%N - %A - %T", "%A - %T", "%N %T", "%C - %N - %T", "%P%N"};

// The genre box shows "---" where a track has no genre, and since the box is editable, shorter
// runs of dashes typed by hand count as none too.
bool IsNoGenre(const QString &Text)
{
    return Text.isEmpty() || Text == QLatin1String("---") || Text == QLatin1String("--") || Text == QLatin1String("-");
}

} // namespace

// Builds the controls first, then loads the session's options, and connects the signals last, so
// nothing done while building reaches a handler. Which signal is connected matters: some are sent
// for user input alone, others for changes made by code as well, and the handlers of the latter
// depend on SongInfoEventsEnabled.
TTrackProcessorSongInfoPage::TTrackProcessorSongInfoPage(TTrackProcessorForm &Form) : QObject(&Form), FForm(Form)
{
    setObjectName(QStringLiteral("SongInfoPage"));
    QWidget *page = FForm.Page(tpSongInfo);
    ClearPageForBuild(page);
    // The track list stands at the left (the window puts it there while the
    // page shows): a person chooses each track here and names it.
    auto *columns = new QHBoxLayout(page);
    TabSongInfoRightPanel = new QWidget(page);
    TabSongInfoRightPanel->setObjectName(QStringLiteral("TabSongInfoRightPanel"));
    columns->addWidget(TabSongInfoRightPanel, 1);
    QWidget *panel = TabSongInfoRightPanel;
    auto tx = [this](const char *Key) { return FForm.Text(QLatin1String(Key)); };
    auto check = [&](const char *Name) {
        auto *b = new QCheckBox(tx(Name), panel);
        b->setObjectName(QLatin1String(Name));
        return b;
    };
    auto edit = [&](const char *Name) {
        auto *e = new QLineEdit(panel);
        e->setObjectName(QLatin1String(Name));
        return e;
    };
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    cbSongInfoID3v1 = check("cbSongInfoID3v1");
    cbSongInfoID3v2 = check("cbSongInfoID3v2");
    cbSongInfoSyncID3v1v2 = check("cbSongInfoSyncID3v1v2");
    cbSongInfoUseTrackNr = check("cbSongInfoUseTrackNr");
    // The rows of boxes and buttons wrap where the page is narrow, beside
    // the track list.
    auto *tagRow = new QWidget(panel);
    tagRow->setObjectName(QStringLiteral("SongInfoTagRow"));
    auto *tags = new TToolFlowLayout(tagRow, 6);
    tags->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox *b : {cbSongInfoID3v1, cbSongInfoID3v2, cbSongInfoSyncID3v1v2, cbSongInfoUseTrackNr})
        tags->addWidget(b);
    BtnSongInfoCDDB = MakePageButton(panel, "BtnSongInfoCDDB", tx("BtnSongInfoCDDB"));
    BtnSongInfoCDDB->OnClick = [this](QObject *) { BtnSongInfoCDDBClick(); };
    tags->addWidget(BtnSongInfoCDDB);
    grid->addWidget(tagRow, 0, 0, 1, 3);

    edSonginfoTitle = edit("edSonginfoTitle");
    edSonginfoArtist = edit("edSonginfoArtist");
    edSonginfoAlbum = edit("edSonginfoAlbum");
    edSonginfoYear = edit("edSonginfoYear");
    edSonginfoYear->setMaxLength(4);
    // Five digits plus 16 pixels leave some room around the four characters the field accepts.
    edSonginfoYear->setMaximumWidth(edSonginfoYear->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    edSonginfoComment = edit("edSonginfoComment");
    coboxSongInfoGenre = new QComboBox(panel);
    coboxSongInfoGenre->setObjectName(QStringLiteral("coboxSongInfoGenre"));
    coboxSongInfoGenre->setEditable(true);
    // A genre typed by hand goes into the track's tags but does not become a new entry of the
    // list.
    coboxSongInfoGenre->setInsertPolicy(QComboBox::NoInsert);
    QStringList genres;
    // Covers each value the one-byte ID3v1 genre can hold; numbers without a name are left out.
    // After the sort a position in the box no longer equals the genre number, so
    // coboxSongInfoGenreChange looks the number up by name.
    for (int i = 0; i < 256; ++i)
        if (const QString g = TMP3ID3Genre::GetGenreName(i); !g.isEmpty())
            genres << g;
    genres.sort(Qt::CaseInsensitive);
    // Added after the sort, so it stays the first entry.
    coboxSongInfoGenre->addItem(QStringLiteral("---"));
    coboxSongInfoGenre->addItems(genres);
    int row = 1;
    for (auto [key, w] : {std::pair<const char *, QWidget *>{"LabelSongInfoTitle", edSonginfoTitle},
                          {"LabelSongInfoArtist", edSonginfoArtist},
                          {"LabelSongInfoAlbum", edSonginfoAlbum},
                          {"LabelSongInfoYear", edSonginfoYear},
                          {"LabelSongInfoGenre", coboxSongInfoGenre},
                          {"LabelSongInfoComment", edSonginfoComment}}) {
        auto *l = new QLabel(tx(key), panel);
        l->setObjectName(QLatin1String(key));
        grid->addWidget(l, row, 0);
        // The label above took the same row; row moves on only here, after both have been placed.
        grid->addWidget(w, row++, 1, 1, 2, w == edSonginfoYear ? Qt::AlignLeft : Qt::Alignment());
    }
    auto *templLabel = new QLabel(tx("LabelSongInfoFileName"), panel);
    templLabel->setObjectName(QStringLiteral("LabelSongInfoFileName"));
    edSongInfoFileName = edit("edSongInfoFileName");
    cboxSongInfoTemplates = new QComboBox(panel);
    cboxSongInfoTemplates->setObjectName(QStringLiteral("cboxSongInfoTemplates"));
    cboxSongInfoTemplates->addItem(tx("SongInfoChooseTemplate"));
    for (const char *t : FileNameTemplates)
        cboxSongInfoTemplates->addItem(QLatin1String(t));
    grid->addWidget(templLabel, row, 0);
    grid->addWidget(edSongInfoFileName, row, 1);
    grid->addWidget(cboxSongInfoTemplates, row++, 2);
    auto *hint = new QLabel(tx("SongInfoTemplateHint"), panel);
    hint->setObjectName(QStringLiteral("SongInfoTemplateHint"));
    hint->setWordWrap(true);
    grid->addWidget(hint, row++, 1, 1, 2);
    SongInfoNotSupportedPanel = new QLabel(tx("SongInfoNotSupported"), panel);
    SongInfoNotSupportedPanel->setObjectName(QStringLiteral("SongInfoNotSupportedPanel"));
    SongInfoNotSupportedPanel->setWordWrap(true);
    SongInfoNotSupportedPanel->setFrameShape(QFrame::Panel);
    grid->addWidget(SongInfoNotSupportedPanel, row++, 0, 1, 3);

    auto *buttonRow = new QWidget(panel);
    buttonRow->setObjectName(QStringLiteral("SongInfoButtonRow"));
    auto *buttons = new TToolFlowLayout(buttonRow, 6);
    buttons->setContentsMargins(0, 0, 0, 0);
    BtnSongInfo = MakePageButton(panel, "BtnSongInfo", tx("BtnSongInfo"));
    BtnSongInfoUseForAllTracks = MakePageButton(panel, "BtnSongInfoUseForAllTracks", tx("BtnSongInfoUseForAllTracks"));
    cbSongInfoCopyTitleToAllTracks = check("cbSongInfoCopyTitleToAllTracks");
    cbSongInfoCopyArtistToAllTracks = check("cbSongInfoCopyArtistToAllTracks");
    cbSongInfoCopyArtistToAllTracks->setChecked(true);
    buttons->addWidget(BtnSongInfo);
    buttons->addWidget(BtnSongInfoUseForAllTracks);
    buttons->addWidget(cbSongInfoCopyTitleToAllTracks);
    buttons->addWidget(cbSongInfoCopyArtistToAllTracks);
    grid->addWidget(buttonRow, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);

    cbSongInfoUseTrackNr->setChecked(FForm.Session.SongInfoTrackEnum);
    cbSongInfoSyncID3v1v2->setChecked(FForm.Session.SongInfoSyncID3v1v2);
    cbSongInfoID3v1->setEnabled(false);
    cbSongInfoID3v2->setEnabled(false);

    // clicked is not sent by setChecked, so ShowSongInfo can set these boxes without switching a
    // track's tags.
    for (QCheckBox *b : {cbSongInfoID3v1, cbSongInfoID3v2})
        connect(b, &QCheckBox::clicked, this, [this, b] { cbSongInfoID3vXClick(b); });
    // textEdited is sent for typing but not for setText, so filling the fields does not write them
    // back.
    for (QLineEdit *e : {edSonginfoTitle, edSonginfoArtist, edSonginfoAlbum, edSonginfoComment, edSonginfoYear})
        connect(e, &QLineEdit::textEdited, this, [this, e] { FieldChange(e); });
    // Unlike the two connections above, this one and the next also react to changes made by code.
    // Filling is kept out by SongInfoEventsEnabled, while a template picked below needs exactly
    // this path to reach the track.
    connect(coboxSongInfoGenre, &QComboBox::currentTextChanged, this, [this] { coboxSongInfoGenreChange(); });
    connect(edSongInfoFileName, &QLineEdit::textChanged, this, [this] { edSongInfoFileNameChange(); });
    // Entry 0 is the prompt, so it changes nothing. The setText call runs
    // edSongInfoFileNameChange, which stores the template in the track; the box then goes back to
    // its prompt, so the same template can be picked again.
    connect(cboxSongInfoTemplates, &QComboBox::activated, this, [this](int Index) {
        if (Index > 0)
            edSongInfoFileName->setText(cboxSongInfoTemplates->itemText(Index));
        cboxSongInfoTemplates->setCurrentIndex(0);
    });
    connect(cbSongInfoUseTrackNr, &QCheckBox::clicked, this, [this] { cbSongInfoUseTrackNrClick(); });
    connect(cbSongInfoSyncID3v1v2, &QCheckBox::clicked, this, [this] {
        FForm.Session.SongInfoSyncID3v1v2 = cbSongInfoSyncID3v1v2->isChecked();
        FForm.MarkModified();
    });
    BtnSongInfo->OnClick = [this](QObject *) { BtnSongInfoClick(); };
    BtnSongInfoUseForAllTracks->OnClick = [this](QObject *) { BtnSongInfoUseForAllTracksClick(); };
    connect(FForm.pgc, &QTabWidget::currentChanged, this, [this](int Index) { PageChanged(Index); });
    connect(FForm.lboxTrackList, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    // The tags' track numbers follow the start number.
    auto startNr = FForm.sedTrackStartNr->OnChange;
    FForm.sedTrackStartNr->OnChange = [this, startNr](QObject *Sender) {
        if (startNr)
            startNr(Sender);
        NumberTagsFromList();
    };
    ShowSongInfo();
}

// Prepares the page each time it comes to the front; changes to other pages are ignored.
// TagsSupported is asked anew here because the answer may differ from the last visit, and it must
// be set before ShowSongInfo uses it.
void TTrackProcessorSongInfoPage::PageChanged(int Index)
{
    if (Index != tpSongInfo)
        return;
    // Without a callback, tags count as supported.
    TagsSupported = IsTagsSupported ? IsTagsSupported() : true;
    SongInfoNotSupportedPanel->setVisible(!TagsSupported);
    {
        const QSignalBlocker a(cbSongInfoUseTrackNr), b(cbSongInfoSyncID3v1v2);
        cbSongInfoUseTrackNr->setChecked(FForm.Session.SongInfoTrackEnum);
        cbSongInfoSyncID3v1v2->setChecked(FForm.Session.SongInfoSyncID3v1v2);
    }
    // Must come before ShowSongInfo, which restores the value it finds: left false,
    // cbSongInfoID3vXClick would keep the fields disabled.
    SongInfoEventsEnabled = true;
    // With tracks but no selection the page would show only blank, disabled fields, so the first
    // track is chosen.
    if (FForm.TrackCount() > 0 && FForm.GetSelectedTrack() == 0)
        FForm.SelectTrack(1);
    ShowSongInfo();
}

// Rows chosen while another page is up need no work, since PageChanged fills the fields on the way
// back.
void TTrackProcessorSongInfoPage::SelectionChanged()
{
    if (FForm.GetPageIndex() == tpSongInfo)
        ShowSongInfo();
}

// Changes the Base colour alone: pale yellow for a field in use, the window's own colour for one
// that is not, so that it blends into the page. The Window colour is never altered here, so
// repeated calls give the same result.
void TTrackProcessorSongInfoPage::SetFieldColor(QWidget *W, bool Info)
{
    QPalette p = W->palette();
    p.setColor(QPalette::Base, Info ? QColor(255, 255, 225) : W->palette().color(QPalette::Window));
    W->setPalette(p);
}

void TTrackProcessorSongInfoPage::SetTemplateColor(bool Track)
{
    // A track's template is always editable: empty it is a plain edit,
    // with a pattern it is marked like the tag fields.
    if (!Track || !edSongInfoFileName->text().trimmed().isEmpty()) {
        SetFieldColor(edSongInfoFileName, Track);
        return;
    }
    QPalette p = edSongInfoFileName->palette();
    // Taken from the application, because the edit's own palette may still hold the yellow or the
    // window colour from an earlier call.
    p.setColor(QPalette::Base, QApplication::palette(edSongInfoFileName).color(QPalette::Base));
    edSongInfoFileName->setPalette(p);
}

// Fills the page from the selected track, or blanks it when none is selected. It writes nothing to
// the track, so it can be called whenever the track's data was changed elsewhere, as after the
// lookup or the tag editor.
void TTrackProcessorSongInfoPage::ShowSongInfo()
{
    // The earlier value is put back at the end rather than true, so a call made while events are
    // off leaves them off.
    const bool events = SongInfoEventsEnabled;
    SongInfoEventsEnabled = false;
    // With no sender, no track counts as active, so the fields are disabled and lose their colour
    // before they are filled.
    cbSongInfoID3vXClick(nullptr);
    const int n = FForm.GetSelectedTrack();
    TTrackProcessorTrack *t = n > 0 ? FForm.Track(n) : nullptr;
    QString title, artist, album, comment, year, genre;
    if (!t) {
        for (QCheckBox *b : {cbSongInfoID3v1, cbSongInfoID3v2}) {
            b->setEnabled(false);
            b->setChecked(false);
        }
        BtnSongInfo->setEnabled(false);
        BtnSongInfoUseForAllTracks->setEnabled(false);
        edSongInfoFileName->setText(QString());
        SetTemplateColor(false);
    } else {
        // This sends textChanged, but edSongInfoFileNameChange returns at once while events are
        // off. Otherwise it would write the text back to the track.
        edSongInfoFileName->setText(t->FileNameOut);
        SetTemplateColor(true);
        cbSongInfoID3v1->setChecked(t->ID3v1->Enabled() && TagsSupported);
        cbSongInfoID3v2->setChecked(t->ID3v2->Enabled() && TagsSupported);
        // There is one set of fields for two tags. ID3v2 wins when both are on, ID3v1 is shown
        // when it alone is on, and with both off the fields stay blank.
        if (t->ID3v2->Enabled()) {
            const TMP3ID3v2 &v2 = *t->ID3v2;
            title = v2.Title(), artist = v2.Artist(), album = v2.Album(), comment = v2.Comment(), year = v2.Year();
            genre = v2.Genre();
        } else if (t->ID3v1->Enabled()) {
            const TMP3ID3v1 &v1 = *t->ID3v1;
            title = v1.Title(), artist = v1.Artist(), album = v1.Album(), comment = v1.Comment(), year = v1.Year();
            genre = TMP3ID3Genre::GetGenreName(v1.Genre());
        }
        cbSongInfoID3v1->setEnabled(TagsSupported);
        cbSongInfoID3v2->setEnabled(TagsSupported);
        BtnSongInfo->setEnabled(true);
        // Copying to all tracks needs a second track to copy to.
        BtnSongInfoUseForAllTracks->setEnabled(FForm.TrackCount() > 1);
    }
    edSonginfoTitle->setText(title);
    edSonginfoArtist->setText(artist);
    edSonginfoAlbum->setText(album);
    edSonginfoComment->setText(comment);
    edSonginfoYear->setText(year);
    coboxSongInfoGenre->setCurrentText(genre.isEmpty() ? QStringLiteral("---") : genre);
    SongInfoEventsEnabled = events;
    // The form is passed as a sender that is neither of the two boxes: the controls are enabled to
    // suit the track, yet no tag is switched. It has to follow the line above, since with events
    // off everything would stay disabled.
    cbSongInfoID3vXClick(&FForm);
}

// Does two jobs, chosen by Sender. One of the two boxes switches its tag in the selected track;
// any sender at all then has the controls enabled or disabled to match. A null sender therefore
// disables them, and the form as sender just refreshes them.
void TTrackProcessorSongInfoPage::cbSongInfoID3vXClick(QObject *Sender)
{
    const int n = FForm.GetSelectedTrack();
    const bool active = Sender && FForm.TrackCount() > 0 && n > 0;
    TTrackProcessorTrack *t = active ? FForm.Track(n) : nullptr;
    if (t && SongInfoEventsEnabled && TagsSupported) {
        if (Sender == cbSongInfoID3v1 && cbSongInfoID3v1->isEnabled()) {
            t->ID3v1->SetEnabled(cbSongInfoID3v1->isChecked());
            FForm.MarkModified();
        } else if (Sender == cbSongInfoID3v2 && cbSongInfoID3v2->isEnabled()) {
            t->ID3v2->SetEnabled(cbSongInfoID3v2->isChecked());
            FForm.MarkModified();
        }
    }
    const bool on = t && SongInfoEventsEnabled;
    // One tag switched on is enough for the fields. The name template below does not need this, so
    // it can be edited with both tags off or where tags are not supported.
    const bool fieldsOn = on && TagsSupported && (t->ID3v1->Enabled() || t->ID3v2->Enabled());
    for (QWidget *w : std::initializer_list<QWidget *>{edSonginfoTitle, edSonginfoArtist, edSonginfoAlbum,
                                                       edSonginfoComment, edSonginfoYear, coboxSongInfoGenre}) {
        SetFieldColor(w, fieldsOn);
        w->setEnabled(fieldsOn);
    }
    edSongInfoFileName->setEnabled(on);
    cboxSongInfoTemplates->setEnabled(on);
    BtnSongInfo->setEnabled(on && TagsSupported);
    BtnSongInfoUseForAllTracks->setEnabled(on && FForm.TrackCount() > 1);
}

// Finds the edit in a table of setters, so that the five text fields share one handler. Only tags
// that are on receive the text; with both on they get the same text, even if they differed before.
void TTrackProcessorSongInfoPage::FieldChange(QLineEdit *Edit)
{
    const int n = FForm.GetSelectedTrack();
    if (!SongInfoEventsEnabled || !Edit->isEnabled() || n <= 0)
        return;
    TTrackProcessorTrack *t = FForm.Track(n);
    const QString text = Edit->text();
    // Each field goes into the tags that are on, and names its placeholder.
    struct TField {
        QLineEdit *Edit;
        void (TMP3ID3v1::*V1)(const QString &);
        void (TMP3ID3v2::*V2)(const QString &);
        const char *Placeholder;
    };
    // The comment has no placeholder, so an edit of it never refreshes the list line.
    const TField fields[] = {{edSonginfoTitle, &TMP3ID3v1::SetTitle, &TMP3ID3v2::SetTitle, "%T"},
                             {edSonginfoArtist, &TMP3ID3v1::SetArtist, &TMP3ID3v2::SetArtist, "%A"},
                             {edSonginfoAlbum, &TMP3ID3v1::SetAlbum, &TMP3ID3v2::SetAlbum, "%C"},
                             {edSonginfoYear, &TMP3ID3v1::SetYear, &TMP3ID3v2::SetYear, "%Y"},
                             {edSonginfoComment, &TMP3ID3v1::SetComment, &TMP3ID3v2::SetComment, ""}};
    QString placeholder;
    for (const TField &f : fields)
        if (f.Edit == Edit) {
            if (t->ID3v1->Enabled())
                (t->ID3v1.get()->*f.V1)(text);
            if (t->ID3v2->Enabled())
                (t->ID3v2.get()->*f.V2)(text);
            placeholder = QLatin1String(f.Placeholder);
        }
    // The line shows the title, and the name a template makes of the fields.
    if (Edit == edSonginfoTitle || (!placeholder.isEmpty() && edSongInfoFileName->text().toUpper().contains(placeholder)))
        FForm.UpdateTrackListLine(n);
    FForm.MarkTracksChanged();
}

// Runs for a picked entry as well as for each typed letter, so a genre is stored as it grows.
// ID3v2 takes the text as it is, while ID3v1 can hold only a number.
void TTrackProcessorSongInfoPage::coboxSongInfoGenreChange()
{
    const int n = FForm.GetSelectedTrack();
    if (!SongInfoEventsEnabled || !coboxSongInfoGenre->isEnabled() || n <= 0)
        return;
    TTrackProcessorTrack *t = FForm.Track(n);
    QString genre = coboxSongInfoGenre->currentText().trimmed();
    if (IsNoGenre(genre))
        genre.clear();
    if (t->ID3v1->Enabled()) {
        // No genre and a name without a number both end as 255: "---" is cleared above and gives
        // -1, which becomes 255.
        const int index = genre.isEmpty() ? -1 : TMP3ID3Genre::IndexOfGenre(genre);
        t->ID3v1->SetGenre(uint8_t(index < 0 ? 255 : index));
    }
    if (t->ID3v2->Enabled())
        t->ID3v2->SetGenre(genre);
    if (edSongInfoFileName->text().toUpper().contains(QStringLiteral("%G")))
        FForm.UpdateTrackListLine(n);
    FForm.MarkTracksChanged();
}

// Stores the template without blanks at its ends, so the track's value can differ from what the
// edit shows.
void TTrackProcessorSongInfoPage::edSongInfoFileNameChange()
{
    const int n = FForm.GetSelectedTrack();
    if (!SongInfoEventsEnabled || n <= 0)
        return;
    const QString text = edSongInfoFileName->text().trimmed();
    // Done before the comparison below, so the colour follows the edit as it turns from empty to
    // filled or back, even when the stored text is the same.
    SetTemplateColor(true);
    TTrackProcessorTrack *t = FForm.Track(n);
    // A blank typed after "%T" leaves the stored "%T" as it is, so neither the list line nor the
    // changed state is touched.
    if (t->FileNameOut == text)
        return;
    // Whether the session uses templates is answered from the tracks
    // whenever asked (TTrackProcessorSession::UseOutputFileNames).
    t->FileNameOut = text;
    FForm.UpdateTrackListLine(n);
    FForm.MarkTracksChanged();
}

// The session value is set first because NumberTagsFromList reads it. Switching the option off
// leaves the numbers already in the tags.
void TTrackProcessorSongInfoPage::cbSongInfoUseTrackNrClick()
{
    FForm.Session.SongInfoTrackEnum = cbSongInfoUseTrackNr->isChecked();
    NumberTagsFromList();
}

// Gives each track's tags its place in the list, counted from the start number: with 5 as the
// start, track 3 gets 5 + 3 - 1 = 7. It does nothing while the option is off, so callers need not
// ask.
void TTrackProcessorSongInfoPage::NumberTagsFromList()
{
    if (!FForm.Session.SongInfoTrackEnum)
        return;
    const int first = FForm.sedTrackStartNr->Value();
    for (int n = 1; n <= FForm.TrackCount(); ++n) {
        TTrackProcessorTrack *t = FForm.Track(n);
        const int number = first + n - 1;
        // An empty tag is passed over and gets no number. ID3v1 holds one byte, so the number is
        // clamped first: 300 is stored as 255 there, while ID3v2 takes the text "300".
        if (!t->ID3v1->IsEmpty())
            t->ID3v1->SetTrack(uint8_t(std::clamp(number, 0, 255)));
        if (!t->ID3v2->IsEmpty())
            t->ID3v2->SetTrack(QString::number(number));
    }
}

// Copies both tags of the selected track over those of the others, then puts back the titles and
// artists that the two boxes do not release for copying. The source itself is skipped.
void TTrackProcessorSongInfoPage::BtnSongInfoUseForAllTracksClick()
{
    const int a = FForm.GetSelectedTrack();
    if (a <= 0)
        return;
    const TTrackProcessorTrack *source = FForm.Track(a);
    // Only a text with a placeholder is passed on; a plain name would give every track the same
    // output name.
    const bool copyTemplate = source->FileNameOut.contains(QLatin1Char('%'));
    for (int i = 1; i <= FForm.TrackCount(); ++i) {
        if (i == a)
            continue;
        TTrackProcessorTrack *t = FForm.Track(i);
        // Read before Assign overwrites them, and kept per tag, because the two tags of a track
        // may hold different texts.
        const QString v1Title = t->ID3v1->Title(), v1Artist = t->ID3v1->Artist();
        const QString v2Title = t->ID3v2->Title(), v2Artist = t->ID3v2->Artist();
        t->ID3v1->Assign(source->ID3v1.get());
        t->ID3v2->Assign(source->ID3v2.get());
        // Set explicitly, so that a tag is on or off exactly as in the source.
        t->ID3v1->SetEnabled(source->ID3v1->Enabled());
        t->ID3v2->SetEnabled(source->ID3v2->Enabled());
        if (!cbSongInfoCopyTitleToAllTracks->isChecked()) {
            t->ID3v1->SetTitle(v1Title);
            t->ID3v2->SetTitle(v2Title);
        }
        if (!cbSongInfoCopyArtistToAllTracks->isChecked()) {
            t->ID3v1->SetArtist(v1Artist);
            t->ID3v2->SetArtist(v2Artist);
        }
        if (copyTemplate) {
            t->FileNameOut = source->FileNameOut;
            FForm.UpdateTrackListLine(i);
        }
    }
    // Has to follow the copying: with the numbering option on, each track gets the number of its
    // own place again instead of one shared with the source.
    cbSongInfoUseTrackNrClick();
    FForm.MarkModified();
}

// Opens the full tag editor on the selected track. It is handed the track's own tag objects, not
// copies, so the track must stay in place while the window is open.
void TTrackProcessorSongInfoPage::BtnSongInfoClick()
{
    const int n = FForm.GetSelectedTrack();
    if (n <= 0 || !TagsSupported)
        return;
    TTrackProcessorTrack *t = FForm.Track(n);
    TMP3ID3EditorForm editor(&FForm);
    editor.Language = GetProgramLanguage();
    editor.SetID3v1(t->ID3v1.get());
    editor.SetID3v2(t->ID3v2.get());
    editor.SetSyncID3v1v2(cbSongInfoSyncID3v1v2->isChecked());
    // With the page's box checked, syncing is fixed for the editor; unchecked, it can be chosen
    // there.
    editor.SetCanSelectSyncID3v1v2(!cbSongInfoSyncID3v1v2->isChecked());
    // While numbers come from the list they cannot be edited, since the next NumberTagsFromList
    // would replace them.
    editor.SetCanSetTrack(!cbSongInfoUseTrackNr->isChecked());
    editor.SetV1Visible(true);
    editor.SetV2Visible(true);
    if (editor.exec() != QDialog::Accepted)
        return;
    // An accepted editor does not mean a change, so the session is marked only if one of the tags
    // reports it.
    if (t->ID3v1->Modified() || t->ID3v2->Modified())
        FForm.MarkModified();
    // The editor may have changed the texts or switched a tag, so fields and boxes are filled
    // anew.
    ShowSongInfo();
}
