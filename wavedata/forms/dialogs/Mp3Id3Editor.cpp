/*
 * Edits the ID3v1 and ID3v2 tags of an MP3 on working copies and writes finished tags into a file.
 * LoadTags copies the caller's tags into WorkV1 and WorkV2, the Fill methods show them, and the
 * change handlers put each edit back into the copies, and into the other tag too while the sync
 * box is checked. The page shown decides which tag is the source when both are brought into line.
 * Only BtnOkClick changes the caller's tags, so a cancel leaves them alone. FFilling keeps the
 * handlers quiet while code fills the fields. SaveMP3Tags stands apart from the form and replaces
 * the file in one step.
 */
#include "wavedata/forms/dialogs/Mp3Id3Editor.h"

#include "foundation/forms/ui/TxtRscAdapt.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "platform/core/DialogService.h"
#include "platform/core/Folders.h"
#include "wavedata/core/formats/Mp3Id3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Key, German, English: the form's own texts.
const char *const BuiltInTexts[][3] = {
    {"Ok", "Ok", "Ok"},
    {"Cancel", "Abbrechen", "Cancel"},
    {"Clear", "Löschen", "Clear"},
    {"HintBtnClear", "Alle Informationen löschen", "Clear all information fields"},
    {"Enabled", "Freigabe", "Enabled"},
    {"Title", "Titel", "Title"},
    {"Artist", "Interpret", "Artist"},
    {"Album", "Album", "Album"},
    {"Track", "Track", "Track"},
    {"Comment", "Kommentar", "Comment"},
    {"Year", "Jahr", "Year"},
    {"Genre", "Genre", "Genre"},
    {"Composer", "Komponist", "Composer"},
    {"OrigArtist", "Orig.Interpret", "Orig.Artist"},
    {"CopyRight", "CopyRight", "CopyRight"},
    {"URL", "URL", "URL"},
    {"EncodedBy", "Kodiert mit", "Encoded By"},
    {"AddFrame", "Frame &hinzufügen", "&Add Frame"},
    {"RemoveFrame", "Frame &löschen", "&Remove Frame"},
    {"HintBtnDown", "Ausgewählten Frame nach unten verschieben", "Move down selected frame"},
    {"HintBtnUp", "Ausgewählten Frame nach oben verschieben", "Move up selected frame"},
    {"Ident", "Identifikator", "Ident"},
    {"ErrIDMustBe4CharLong", "Fehler: Der Frame Identifikator muss 4 Zeichen exakt lang sein.",
     "Error: The Frame Ident must have 4 characters."},
    {"ErrFrameAlreadyExists", "Fehler: Der Frame existiert bereits.", "Error: The Frame already exists."},
    {"CopyID3v1ToID3v2", "Kopieren ID3v1 nach ID3v2", "Copy ID3v1 to ID3v2"},
    {"HintBtnV1ToV2", "Die Tags von ID3v1 werden nach korrespondierenden ID3v2 kopiert",
     "The ID3v1 tags will be copied to corresponding ID3v2 tags"},
    {"CopyID3v2ToID3v1", "Kopieren ID3v2 nach ID3v1", "Copy ID3v2 to ID3v1"},
    {"HintBtnV2ToV1", "Die Tags von ID3v2 werden nach korrespondierenden ID3v1 kopiert",
     "The ID3v2 tags will be copied to corresponding ID3v1 tags"},
    {"cbSyncID3v1v2", "Synchronisieren ID3v1 + ID3v2", "Synchronize ID3v1 + ID3v2"},
};

// A maxLength of 0 leaves Qt's default limit in place, as the ID3v2 fields use it.
QLineEdit *edit(QWidget *parent, const char *name, int maxLength = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &hint = QString())
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    return b;
}

// The key is a caption such as "#Title", the same form as the key lines LoadTexts writes;
// localising works from it.
QLabel *label(QWidget *parent, const char *key)
{
    auto *l = new QLabel(QLatin1String(key), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The genre names 0..255 (those that have one), for both genre lists.
QStringList genreNames()
{
    // "---" is the entry for no genre, which isNoGenre recognises. After the sort a position in
    // the list is not the genre number, so the genre is looked up by name everywhere.
    QStringList names{QStringLiteral("---")};
    for (int i = 0; i <= 255; ++i) {
        const QString n = TMP3ID3Genre::GetGenreName(i);
        if (!n.isEmpty())
            names << n;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

// A name that is not in the genre table, such as a freely typed ID3v2 genre, becomes 255.
uint8_t genreIndex(const QString &name)
{
    const int i = TMP3ID3Genre::IndexOfGenre(name);
    return i < 0 ? 255 : uint8_t(i);
}

// Empty text or one to five dashes count as no genre: "---" does, while six dashes are taken as a
// genre name.
bool isNoGenre(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() || (t.size() <= 5 && t.count('-') == t.size());
}

// The ID3v1 track of an ID3v2 track text: 255 at 256 or more, 0 for
// anything that is not a number (such as "3/12") or negative.
uint8_t v1Track(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0)
        return 0;
    return n >= 256 ? 255 : uint8_t(n);
}

} // namespace

// Builds all pages with "#" captions that stay until LoadTexts runs at the first show. The object
// names are set alongside the members for lookup by name.
TMP3ID3EditorForm::TMP3ID3EditorForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MP3ID3EditorForm"));
    setWindowTitle(QStringLiteral("ID3 Tag Editor"));
    WorkV1 = new TMP3ID3v1(this);
    WorkV2 = new TMP3ID3v2(this);
    Texts = new TTxtRscAdapter(this);

    pgc = new QTabWidget(this);
    pgc->setObjectName(QStringLiteral("pgc"));
    // The pages are made without a parent; addTab hands them to the tab widget, which then owns
    // them.
    tsID3v1 = new QWidget;
    tsID3v1->setObjectName(QStringLiteral("tsID3v1"));
    tsID3v2 = new QWidget;
    tsID3v2->setObjectName(QStringLiteral("tsID3v2"));
    tsID3v2Frames = new QWidget;
    tsID3v2Frames->setObjectName(QStringLiteral("tsID3v2Frames"));
    pgc->addTab(tsID3v1, QStringLiteral("ID3v1"));
    pgc->addTab(tsID3v2, QStringLiteral("ID3v2"));
    pgc->addTab(tsID3v2Frames, QStringLiteral("ID3v2 Frames"));

    const QStringList genres = genreNames();
    // ID3v1 page.
    edv1Title = edit(tsID3v1, "edv1Title", 30);
    edv1Artist = edit(tsID3v1, "edv1Artist", 30);
    edv1Album = edit(tsID3v1, "edv1Album", 30);
    edv1Year = edit(tsID3v1, "edv1Year", 4);
    // An ID3v1.1 comment has 28 characters, not 30, because the last two bytes of the field hold a
    // zero and the track number. The other limits are the fixed field widths of that tag.
    edv1Comment = edit(tsID3v1, "edv1Comment", 28);
    sedv1Track = new QSpinBox(tsID3v1);
    sedv1Track->setObjectName(QStringLiteral("sedv1Track"));
    // The range is that of one byte, so the cast to uint8_t in v1Changed loses nothing; 0 stands
    // for no track.
    sedv1Track->setRange(0, 255);
    coboxv1Genre = new QComboBox(tsID3v1);
    coboxv1Genre->setObjectName(QStringLiteral("coboxv1Genre"));
    coboxv1Genre->addItems(genres);
    cbv1Enabled = new QCheckBox(QStringLiteral("#Enabled"), tsID3v1);
    cbv1Enabled->setObjectName(QStringLiteral("cbv1Enabled"));
    cbSyncID3v1v2 = new QCheckBox(QStringLiteral("#cbSyncID3v1v2"), tsID3v1);
    cbSyncID3v1v2->setObjectName(QStringLiteral("cbSyncID3v1v2"));
    BtnV1ToV2 = button(tsID3v1, "BtnV1ToV2", QStringLiteral("#CopyID3v1ToID3v2"), QStringLiteral("#HintBtnV1ToV2"));
    auto *f1 = new QFormLayout(tsID3v1);
    f1->addRow(label(tsID3v1, "#Title"), edv1Title);
    f1->addRow(label(tsID3v1, "#Artist"), edv1Artist);
    f1->addRow(label(tsID3v1, "#Album"), edv1Album);
    f1->addRow(label(tsID3v1, "#Track"), sedv1Track);
    f1->addRow(label(tsID3v1, "#Year"), edv1Year);
    f1->addRow(label(tsID3v1, "#Genre"), coboxv1Genre);
    f1->addRow(label(tsID3v1, "#Comment"), edv1Comment);
    f1->addRow(cbv1Enabled, BtnV1ToV2);
    // The sync box starts on this page; pgcChange moves it to the tag page that is shown.
    f1->addRow(QString(), cbSyncID3v1v2);

    // ID3v2 page.
    edv2Title = edit(tsID3v2, "edv2Title");
    edv2Artist = edit(tsID3v2, "edv2Artist");
    edv2Album = edit(tsID3v2, "edv2Album");
    edv2Track = edit(tsID3v2, "edv2Track");
    edv2Year = edit(tsID3v2, "edv2Year");
    coboxv2Genre = new QComboBox(tsID3v2);
    coboxv2Genre->setObjectName(QStringLiteral("coboxv2Genre"));
    // An ID3v2 genre is free text, so names outside the list can be typed; NoInsert keeps typed
    // names from being added to the list.
    coboxv2Genre->setEditable(true);
    coboxv2Genre->setInsertPolicy(QComboBox::NoInsert);
    coboxv2Genre->addItems(genres);
    memov2Comment = new QPlainTextEdit(tsID3v2);
    memov2Comment->setObjectName(QStringLiteral("memov2Comment"));
    memov2Comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memov2Comment->setFixedHeight(54);
    edv2Composer = edit(tsID3v2, "edv2Composer");
    edv2OriginalArtist = edit(tsID3v2, "edv2OriginalArtist");
    edv2CopyRight = edit(tsID3v2, "edv2CopyRight");
    edv2URL = edit(tsID3v2, "edv2URL");
    edv2EncodedBy = edit(tsID3v2, "edv2EncodedBy");
    cbv2Enabled = new QCheckBox(QStringLiteral("#Enabled"), tsID3v2);
    cbv2Enabled->setObjectName(QStringLiteral("cbv2Enabled"));
    BtnV2ToV1 = button(tsID3v2, "BtnV2ToV1", QStringLiteral("#CopyID3v2ToID3v1"), QStringLiteral("#HintBtnV2ToV1"));
    auto *f2 = new QFormLayout(tsID3v2);
    f2->addRow(label(tsID3v2, "#Title"), edv2Title);
    f2->addRow(label(tsID3v2, "#Artist"), edv2Artist);
    f2->addRow(label(tsID3v2, "#Album"), edv2Album);
    f2->addRow(label(tsID3v2, "#Track"), edv2Track);
    f2->addRow(label(tsID3v2, "#Year"), edv2Year);
    f2->addRow(label(tsID3v2, "#Genre"), coboxv2Genre);
    f2->addRow(label(tsID3v2, "#Comment"), memov2Comment);
    f2->addRow(label(tsID3v2, "#Composer"), edv2Composer);
    f2->addRow(label(tsID3v2, "#OrigArtist"), edv2OriginalArtist);
    f2->addRow(label(tsID3v2, "#CopyRight"), edv2CopyRight);
    f2->addRow(label(tsID3v2, "#URL"), edv2URL);
    f2->addRow(label(tsID3v2, "#EncodedBy"), edv2EncodedBy);
    f2->addRow(cbv2Enabled, BtnV2ToV1);

    // Frames page.
    sgridv2 = new QTableWidget(0, 3, tsID3v2Frames);
    sgridv2->setObjectName(QStringLiteral("sgridv2"));
    sgridv2->horizontalHeader()->hide();
    sgridv2->verticalHeader()->hide();
    sgridv2->setSelectionBehavior(QAbstractItemView::SelectRows);
    ID3v2FramesPopupMenu = new QMenu(sgridv2);
    ID3v2FramesPopupMenu->setObjectName(QStringLiteral("ID3v2FramesPopupMenu"));
    // The menu's actions and the buttons below it lead to the same slots, so both ways behave
    // alike.
    QAction *add = ID3v2FramesPopupMenu->addAction(QStringLiteral("#AddFrame"));
    add->setObjectName(QStringLiteral("ID3v2FramesPopupMenuAdd"));
    QAction *remove = ID3v2FramesPopupMenu->addAction(QStringLiteral("#RemoveFrame"));
    remove->setObjectName(QStringLiteral("ID3v2FramesPopupMenuRemove"));
    sgridv2->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in its viewport's coordinates, so the viewport has to do
    // the mapping to the screen.
    connect(sgridv2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { ID3v2FramesPopupMenu->popup(sgridv2->viewport()->mapToGlobal(p)); });
    BtnAddFrame = button(tsID3v2Frames, "BtnAddFrame", QStringLiteral("#AddFrame"));
    BtnRemoveFrame = button(tsID3v2Frames, "BtnRemoveFrame", QStringLiteral("#RemoveFrame"));
    BtnDown = button(tsID3v2Frames, "BtnDown", QStringLiteral("v"), QStringLiteral("#HintBtnDown"));
    BtnUp = button(tsID3v2Frames, "BtnUp", QStringLiteral("^"), QStringLiteral("#HintBtnUp"));
    auto *fl = new QGridLayout(tsID3v2Frames);
    fl->addWidget(sgridv2, 0, 0, 1, 4);
    fl->addWidget(BtnAddFrame, 1, 0);
    fl->addWidget(BtnRemoveFrame, 1, 1);
    fl->addWidget(BtnUp, 1, 2);
    fl->addWidget(BtnDown, 1, 3);

    BtnOk = button(this, "BtnOk", QStringLiteral("#Ok"));
    BtnOk->setDefault(true);
    BtnCancel = button(this, "BtnCancel", QStringLiteral("#Cancel"));
    BtnClear = button(this, "BtnClear", QStringLiteral("#Clear"), QStringLiteral("#HintBtnClear"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtnClear);
    bottom->addStretch(1);
    bottom->addWidget(BtnOk);
    bottom->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pgc);
    layout->addLayout(bottom);
    setFixedSize(460, 520);

    // The connections come after all widgets are filled and ranged; made earlier, adding the genre
    // lists would already call the change handlers.
    connect(BtnOk, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnClear, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnClearClick);
    connect(BtnV1ToV2, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnV1ToV2Click);
    connect(BtnV2ToV1, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnV2ToV1Click);
    // clicked comes only from the user, not from setChecked. Code that sets one of these three
    // boxes must therefore call the matching click method itself, as LoadTags and SetSyncID3v1v2
    // do.
    connect(cbv1Enabled, &QCheckBox::clicked, this, &TMP3ID3EditorForm::cbv1EnabledClick);
    connect(cbv2Enabled, &QCheckBox::clicked, this, &TMP3ID3EditorForm::cbv2EnabledClick);
    connect(cbSyncID3v1v2, &QCheckBox::clicked, this, &TMP3ID3EditorForm::cbSyncID3v1v2Click);
    connect(pgc, &QTabWidget::currentChanged, this, [this] { pgcChange(); });
    connect(BtnAddFrame, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnAddFrameClick);
    connect(add, &QAction::triggered, this, &TMP3ID3EditorForm::BtnAddFrameClick);
    connect(BtnRemoveFrame, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnRemoveFrameClick);
    connect(remove, &QAction::triggered, this, &TMP3ID3EditorForm::BtnRemoveFrameClick);
    connect(BtnUp, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnUpClick);
    connect(BtnDown, &QPushButton::clicked, this, &TMP3ID3EditorForm::BtnDownClick);
    // The signal also comes while FillGrid puts its items in; FFilling filters those out. Column
    // 2, the frame's text, is the only one that can be edited.
    connect(sgridv2, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!FFilling && item->column() == 2)
            FrameTextEdited(item->row());
    });
    // textChanged reports texts set by code too, so the Fill methods have to raise FFilling around
    // their work.
    for (QLineEdit *e : {edv1Title, edv1Artist, edv1Album, edv1Year, edv1Comment})
        connect(e, &QLineEdit::textChanged, this, [this, e] { v1Changed(e); });
    connect(sedv1Track, &QSpinBox::valueChanged, this, [this] { v1Changed(sedv1Track); });
    connect(coboxv1Genre, &QComboBox::currentTextChanged, this, [this] { v1Changed(coboxv1Genre); });
    for (QLineEdit *e : {edv2Title, edv2Artist, edv2Album, edv2Track, edv2Year, edv2Composer, edv2OriginalArtist,
                         edv2CopyRight, edv2URL, edv2EncodedBy})
        connect(e, &QLineEdit::textChanged, this, [this, e] { v2Changed(e); });
    connect(memov2Comment, &QPlainTextEdit::textChanged, this, [this] { v2Changed(memov2Comment); });
    connect(coboxv2Genre, &QComboBox::currentTextChanged, this, [this] { v2Changed(coboxv2Genre); });
}

TMP3ID3EditorForm::~TMP3ID3EditorForm() = default;

void TMP3ID3EditorForm::LoadTexts()
{
    // The built-in texts go through a text-resource file of a unique name, so
    // two editors never share one.
    QTemporaryFile file(kls::withTrailingSlash(kls::tempFolder()) + QStringLiteral("~mp3id3v2XXXXXX.tmp"));
    // Without the file the captions keep their "#" keys and the dialog still opens.
    if (!file.open())
        return;
    // Each entry becomes four lines: the key after a "#", the German text, the English text and a
    // blank, as in "#Title", "Titel", "Title".
    QByteArray text;
    for (const auto &t : BuiltInTexts)
        text += QByteArray("#") + t[0] + '\n' + t[1] + '\n' + t[2] + "\n\n";
    file.write(text);
    // Closing writes the buffered bytes out before the adapter gets the name. The file itself
    // stays until this function returns, so the localising has to be done here.
    file.close();
    Texts->SetLanguage(Language);
    Texts->SetFileName(file.fileName());
    LocalizeComponent(Texts, this, true);
}

// The order matters: the tags must be loaded before a page is chosen, and the page before
// DetectSync and ApplySync, because the page shown is the source of the copying.
void TMP3ID3EditorForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    LoadTexts();
    LoadTags();
    pgc->setCurrentWidget(WorkV2->Enabled() && FV2Visible ? tsID3v2 : tsID3v1);
    DetectSync();
    // When the tags agree, the ID3v2 page is shown, so ApplySync below copies from ID3v2, whose
    // texts may be longer than ID3v1 can hold.
    if (SyncID3v1v2() && FV2Visible)
        pgc->setCurrentWidget(tsID3v2);
    // Called directly because currentChanged does not come when the chosen page was already the
    // current one.
    pgcChange();
    ApplySync();
}

// Only the pointer is kept, so the tag must live as long as the dialog may be confirmed. Before
// the first show nothing is loaded; showEvent does it.
void TMP3ID3EditorForm::SetID3v1(TMP3ID3v1 *Tag)
{
    FID3v1 = Tag;
    if (isVisible())
        LoadTags();
}

void TMP3ID3EditorForm::SetID3v2(TMP3ID3v2 *Tag)
{
    FID3v2 = Tag;
    if (isVisible())
        LoadTags();
}

void TMP3ID3EditorForm::LoadTags()
{
    // A null tag leaves the working copy as it is, and BtnOkClick later skips that tag.
    if (FID3v1)
        WorkV1->Assign(FID3v1);
    if (FID3v2)
        WorkV2->Assign(FID3v2);
    // BtnOkClick goes by these flags to decide whether a tag's contents are copied back, so
    // copying the tags in must not leave them set.
    WorkV1->SetModified(false);
    WorkV2->SetModified(false);
    // setChecked sends no clicked signal, so the click method is called by hand to enable or
    // disable the fields.
    cbv1Enabled->setChecked(WorkV1->Enabled());
    cbv1EnabledClick();
    cbv2Enabled->setChecked(WorkV2->Enabled());
    cbv2EnabledClick();
    FillV1();
    FillV2();
    FillGrid();
}

// Without FFilling each setText would end in v1Changed, which would write the trimmed text back
// and, in sync, into the ID3v2 tag.
void TMP3ID3EditorForm::FillV1()
{
    FFilling = true;
    edv1Title->setText(WorkV1->Title().trimmed());
    edv1Artist->setText(WorkV1->Artist().trimmed());
    edv1Album->setText(WorkV1->Album().trimmed());
    edv1Year->setText(WorkV1->Year().trimmed());
    edv1Comment->setText(WorkV1->Comment().trimmed());
    sedv1Track->setValue(WorkV1->Track());
    // Compares whole names without regard to case. A genre number without a name finds nothing,
    // and index -1 leaves the box without a selection.
    coboxv1Genre->setCurrentIndex(coboxv1Genre->findText(TMP3ID3Genre::GetGenreName(WorkV1->Genre()),
                                                         Qt::MatchFixedString));
    FFilling = false;
}

void TMP3ID3EditorForm::FillV2()
{
    FFilling = true;
    edv2Title->setText(WorkV2->Title().trimmed());
    edv2Artist->setText(WorkV2->Artist().trimmed());
    edv2Album->setText(WorkV2->Album().trimmed());
    edv2Track->setText(WorkV2->Track().trimmed());
    edv2Year->setText(WorkV2->Year().trimmed());
    memov2Comment->setPlainText(WorkV2->Comment().trimmed());
    edv2Composer->setText(WorkV2->Composer().trimmed());
    edv2OriginalArtist->setText(WorkV2->OriginalArtist().trimmed());
    edv2CopyRight->setText(WorkV2->Copyright().trimmed());
    edv2URL->setText(WorkV2->URL().trimmed());
    edv2EncodedBy->setText(WorkV2->EncodedBy().trimmed());
    // Sets the text and not an index, so a genre outside the list is shown too.
    coboxv2Genre->setEditText(WorkV2->Genre());
    FFilling = false;
}

void TMP3ID3EditorForm::FillGrid()
{
    FFilling = true;
    const int rows = WorkV2->FrameCount();
    // With no frames one blank row remains, whose cells are all locked below.
    sgridv2->setRowCount(std::max(rows, 1));
    sgridv2->setColumnWidth(0, 40);
    sgridv2->setColumnWidth(1, 100);
    // The text column takes what is left of the width: a grid of 400 gives it 252, and below 208
    // it stays at 60.
    sgridv2->setColumnWidth(2, std::max(60, sgridv2->width() - 148));
    for (int r = 0; r < std::max(rows, 1); ++r) {
        QString id, size, text;
        if (r < rows) {
            const TMP3ID3v2Frame *f = WorkV2->GetFrame(r);
            id = QString::fromLatin1(f->ID());
            size = (QString::number(f->DataSize()) + QStringLiteral(" Byte")).rightJustified(13);
            text = WorkV2->GetFrameText(f->ID()).trimmed();
        }
        const QString cells[3] = {id, size, text};
        for (int c = 0; c < 3; ++c) {
            // setItem gives the table ownership and deletes the item it replaces, so no item
            // pointer may be kept across a FillGrid.
            auto *item = new QTableWidgetItem(cells[c]);
            // Only the text of a real frame can be edited; identifier and size are for display.
            if (c < 2 || r >= rows)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            sgridv2->setItem(r, c, item);
        }
    }
    FFilling = false;
}

// A frame's text may be one of the fields on the ID3v2 page, so that page is refilled as well, and
// in sync the ID3v1 tag follows.
void TMP3ID3EditorForm::FrameTextEdited(int Row)
{
    const TMP3ID3v2Frame *f = WorkV2->GetFrame(Row);
    if (!f)
        return;
    // The text has to be read before FillGrid, which replaces the row's items.
    WorkV2->SetFrameText(f->ID(), sgridv2->item(Row, 2)->text().trimmed());
    FillGrid();
    FillV2();
    if (SyncID3v1v2())
        BtnV2ToV1Click();
}

// Writes one changed ID3v1 field into WorkV1 and, in sync, into WorkV2. The widgets of the other
// page are not touched, so the two handlers cannot set each other off; pgcChange shows the new
// values when the page is opened.
void TMP3ID3EditorForm::v1Changed(QObject *Field)
{
    if (!FCanEdit || FFilling)
        return;
    const bool sync = SyncID3v1v2();
    if (Field == sedv1Track) {
        WorkV1->SetTrack(uint8_t(sedv1Track->value()));
        // Track 0 means none and becomes an empty ID3v2 text, while 7 becomes "7".
        if (sync)
            WorkV2->SetTrack(sedv1Track->value() <= 0 ? QString() : QString::number(sedv1Track->value()));
    } else if (Field == coboxv1Genre) {
        const uint8_t g = genreIndex(coboxv1Genre->currentText());
        WorkV1->SetGenre(g);
        if (sync)
            WorkV2->SetGenre(TMP3ID3Genre::GetGenreName(g));
    } else {
        // The cast holds because the spin box and the genre box were handled above and the other
        // connected senders are line edits.
        const QString t = static_cast<QLineEdit *>(Field)->text();
        struct Pair {
            QLineEdit *e;
            void (TMP3ID3v1::*v1)(const QString &);
            void (TMP3ID3v2::*v2)(const QString &);
        };
        // Ties each line edit to its setter in both tags, so a new common field needs a line here
        // and one in the list of connections.
        const Pair pairs[] = {{edv1Title, &TMP3ID3v1::SetTitle, &TMP3ID3v2::SetTitle},
                              {edv1Artist, &TMP3ID3v1::SetArtist, &TMP3ID3v2::SetArtist},
                              {edv1Album, &TMP3ID3v1::SetAlbum, &TMP3ID3v2::SetAlbum},
                              {edv1Year, &TMP3ID3v1::SetYear, &TMP3ID3v2::SetYear},
                              {edv1Comment, &TMP3ID3v1::SetComment, &TMP3ID3v2::SetComment}};
        for (const Pair &p : pairs)
            if (p.e == Field) {
                (WorkV1->*p.v1)(t);
                if (sync)
                    (WorkV2->*p.v2)(t);
            }
    }
}

// The counterpart of v1Changed for the ID3v2 page. Texts are trimmed before they are stored, but
// the widget keeps what was typed, so spaces can still be entered between words.
void TMP3ID3EditorForm::v2Changed(QObject *Field)
{
    if (!FCanEdit || FFilling)
        return;
    const bool sync = SyncID3v1v2();
    if (Field == coboxv2Genre) {
        const QString text = coboxv2Genre->currentText().trimmed();
        // "---" and empty text are both stored as an empty genre, so the dashes never end up in
        // the tag.
        WorkV2->SetGenre(isNoGenre(text) ? QString() : text);
        if (sync)
            WorkV1->SetGenre(genreIndex(isNoGenre(text) ? QString() : text));
    } else if (Field == edv2Track) {
        WorkV2->SetTrack(edv2Track->text().trimmed());
        if (sync) {
            bool ok = false;
            const int n = edv2Track->text().trimmed().toInt(&ok);
            // The ID3v1 track is one byte, so "12" gives 12, while "300", "3/12" and "-1" give 0,
            // no track.
            WorkV1->SetTrack(ok && n >= 0 && n <= 255 ? uint8_t(n) : 0);
        }
    } else if (Field == memov2Comment) {
        const QString t = memov2Comment->toPlainText().trimmed();
        WorkV2->SetComment(t);
        if (sync)
            WorkV1->SetComment(t);
    } else {
        const QString t = static_cast<QLineEdit *>(Field)->text().trimmed();
        struct Pair {
            QLineEdit *e;
            void (TMP3ID3v2::*v2)(const QString &);
            void (TMP3ID3v1::*v1)(const QString &);
        };
        // The last five fields have no place in an ID3v1 tag; their null setter makes the sync
        // step below pass them over.
        const Pair pairs[] = {{edv2Title, &TMP3ID3v2::SetTitle, &TMP3ID3v1::SetTitle},
                              {edv2Artist, &TMP3ID3v2::SetArtist, &TMP3ID3v1::SetArtist},
                              {edv2Album, &TMP3ID3v2::SetAlbum, &TMP3ID3v1::SetAlbum},
                              {edv2Year, &TMP3ID3v2::SetYear, &TMP3ID3v1::SetYear},
                              {edv2Composer, &TMP3ID3v2::SetComposer, nullptr},
                              {edv2OriginalArtist, &TMP3ID3v2::SetOriginalArtist, nullptr},
                              {edv2CopyRight, &TMP3ID3v2::SetCopyright, nullptr},
                              {edv2URL, &TMP3ID3v2::SetURL, nullptr},
                              {edv2EncodedBy, &TMP3ID3v2::SetEncodedBy, nullptr}};
        for (const Pair &p : pairs)
            if (p.e == Field) {
                (WorkV2->*p.v2)(t);
                if (sync && p.v1)
                    (WorkV1->*p.v1)(t);
            }
    }
    // A hidden Frames page can wait, because pgcChange fills the grid when the page is opened.
    if (tsID3v2Frames->isVisible())
        FillGrid();
}

// The contents go back only if they were changed, so an untouched tag is not rewritten from the
// copy. The enabled state is passed on in either case.
void TMP3ID3EditorForm::BtnOkClick()
{
    if (FID3v1) {
        if (WorkV1->Modified())
            FID3v1->Assign(WorkV1);
        FID3v1->SetEnabled(WorkV1->Enabled());
    }
    if (FID3v2) {
        if (WorkV2->Modified())
            FID3v2->Assign(WorkV2);
        FID3v2->SetEnabled(WorkV2->Enabled());
    }
    accept();
}

void TMP3ID3EditorForm::BtnClearClick()
{
    // The Frames page belongs to the ID3v2 tag, so clearing there or on the ID3v2 page empties the
    // same copy.
    if (pgc->currentWidget() == tsID3v1) {
        WorkV1->Clear();
        FillV1();
    } else {
        WorkV2->Clear();
        FillV2();
        FillGrid();
    }
    // In sync the emptied tag is the source, as its page is still the one shown, and so the other
    // tag loses its common fields too.
    ApplySync();
}

// Serves both the button and ApplySync. It overwrites the common fields even with empty values;
// composer, URL and the other fields known only to ID3v2 are not set.
void TMP3ID3EditorForm::BtnV1ToV2Click()
{
    WorkV2->SetTitle(WorkV1->Title());
    WorkV2->SetArtist(WorkV1->Artist());
    WorkV2->SetAlbum(WorkV1->Album());
    WorkV2->SetYear(WorkV1->Year());
    WorkV2->SetComment(WorkV1->Comment());
    // Same rule as in v1Changed: track 0 gives an empty text and not "0".
    WorkV2->SetTrack(WorkV1->Track() == 0 ? QString() : QString::number(WorkV1->Track()));
    WorkV2->SetGenre(TMP3ID3Genre::GetGenreName(WorkV1->Genre()));
    // The enabled state is copied along with the texts, and the box and its click method follow so
    // that the fields match it.
    WorkV2->SetEnabled(WorkV1->Enabled());
    cbv2Enabled->setChecked(WorkV2->Enabled());
    cbv2EnabledClick();
    FillV2();
    FillGrid();
}

// The opposite copy, also used by FrameTextEdited and ApplySync. Only the seven common fields and
// the enabled state have a place in ID3v1.
void TMP3ID3EditorForm::BtnV2ToV1Click()
{
    WorkV1->SetTitle(WorkV2->Title());
    WorkV1->SetArtist(WorkV2->Artist());
    WorkV1->SetAlbum(WorkV2->Album());
    WorkV1->SetYear(WorkV2->Year());
    WorkV1->SetComment(WorkV2->Comment());
    // Numbers are fitted to one byte: "7" gives 7, "300" gives 255 and "3/12" gives 0.
    WorkV1->SetTrack(v1Track(WorkV2->Track()));
    // A genre text outside the table cannot be kept in ID3v1 and becomes 255.
    WorkV1->SetGenre(genreIndex(WorkV2->Genre()));
    WorkV1->SetEnabled(WorkV2->Enabled());
    cbv1Enabled->setChecked(WorkV1->Enabled());
    cbv1EnabledClick();
    FillV1();
}

// Takes the box's state over into the copy and the page's fields. It is also called from code
// after a setChecked, so it must not rely on a click.
void TMP3ID3EditorForm::cbv1EnabledClick()
{
    const bool on = cbv1Enabled->isChecked();
    WorkV1->SetEnabled(on);
    // In sync the copying happens by itself, so the button is of use only without it.
    BtnV1ToV2->setEnabled(on && !SyncID3v1v2());
    for (QWidget *w : std::initializer_list<QWidget *>{edv1Title, edv1Artist, edv1Album, edv1Year, edv1Comment,
                                                        coboxv1Genre})
        w->setEnabled(on);
    // The track also depends on SetCanSetTrack and is therefore kept out of the list above.
    sedv1Track->setEnabled(on && FCanSetTrack);
    // In sync both boxes share one state. The comparison ends the mutual calls: this method sets
    // the other box and calls its click method, which finds both equal and stops.
    if (SyncID3v1v2() && cbv2Enabled->isChecked() != on) {
        cbv2Enabled->setChecked(on);
        cbv2EnabledClick();
    }
}

void TMP3ID3EditorForm::cbv2EnabledClick()
{
    const bool on = cbv2Enabled->isChecked();
    WorkV2->SetEnabled(on);
    BtnV2ToV1->setEnabled(on && !SyncID3v1v2());
    for (QWidget *w : std::initializer_list<QWidget *>{edv2Title, edv2Artist, edv2Album, edv2Year, memov2Comment,
                                                        edv2Composer, edv2OriginalArtist, edv2CopyRight, edv2URL,
                                                        edv2EncodedBy, coboxv2Genre, sgridv2})
        w->setEnabled(on);
    edv2Track->setEnabled(on && FCanSetTrack);
    // The frames are part of the ID3v2 tag, so their tab goes away when the tag is switched off or
    // its page is hidden.
    pgc->setTabVisible(pgc->indexOf(tsID3v2Frames), on && FV2Visible);
    if (SyncID3v1v2() && cbv1Enabled->isChecked() != on) {
        cbv1Enabled->setChecked(on);
        cbv1EnabledClick();
    }
}

// The check box itself holds the sync state; there is no second copy to keep up to date.
bool TMP3ID3EditorForm::SyncID3v1v2() const
{
    return cbSyncID3v1v2->isChecked();
}

void TMP3ID3EditorForm::SetSyncID3v1v2(bool Value)
{
    cbSyncID3v1v2->setChecked(Value);
    // setChecked alone would change the box but neither the copy buttons nor the tags.
    cbSyncID3v1v2Click();
}

void TMP3ID3EditorForm::SetCanSelectSyncID3v1v2(bool Value)
{
    cbSyncID3v1v2->setEnabled(Value);
}

void TMP3ID3EditorForm::cbSyncID3v1v2Click()
{
    const bool sync = SyncID3v1v2();
    // Turning sync off gives back only the button whose source tag is enabled.
    BtnV1ToV2->setEnabled(WorkV1->Enabled() && !sync);
    BtnV2ToV1->setEnabled(WorkV2->Enabled() && !sync);
    ApplySync();
    if (sync) {
        // The page shown gives its enabled state to the other tag. ApplySync does nothing while
        // the window is hidden, so the state is carried over here in that case too.
        if (pgc->currentWidget() == tsID3v1) {
            cbv2Enabled->setChecked(cbv1Enabled->isChecked());
            cbv2EnabledClick();
        } else {
            cbv1Enabled->setChecked(cbv2Enabled->isChecked());
            cbv1EnabledClick();
        }
    }
}

// Disabling a page also disables what sits on it, such as the copy buttons and the sync box, while
// the tabs can still be switched. FCanEdit also stops the change handlers.
void TMP3ID3EditorForm::SetCanEdit(bool Value)
{
    FCanEdit = Value;
    for (QWidget *w : {tsID3v1, tsID3v2, tsID3v2Frames})
        w->setEnabled(Value);
}

void TMP3ID3EditorForm::SetCanSetTrack(bool Value)
{
    // Kept as a field because the click methods of both enabled boxes read it each time they set
    // the track fields.
    FCanSetTrack = Value;
    sedv1Track->setEnabled(Value && WorkV1->Enabled());
    edv2Track->setEnabled(Value && WorkV2->Enabled());
}

void TMP3ID3EditorForm::SetV1Visible(bool Value)
{
    FV1Visible = Value;
    pgc->setTabVisible(pgc->indexOf(tsID3v1), Value);
    placeSyncBox();
}

void TMP3ID3EditorForm::SetV2Visible(bool Value)
{
    FV2Visible = Value;
    pgc->setTabVisible(pgc->indexOf(tsID3v2), Value);
    // Same condition as in cbv2EnabledClick; the two must stay alike or the Frames tab would
    // depend on which ran last.
    pgc->setTabVisible(pgc->indexOf(tsID3v2Frames), Value && WorkV2->Enabled());
    placeSyncBox();
}

// Syncing and copying need two tags, so these controls are shown only while both pages are.
void TMP3ID3EditorForm::placeSyncBox()
{
    const bool both = FV1Visible && FV2Visible;
    cbSyncID3v1v2->setVisible(both);
    BtnV1ToV2->setVisible(both);
    BtnV2ToV1->setVisible(both);
}

// Edits go into the copies and not into the other page's widgets, so a page is filled anew
// whenever it comes to the front.
void TMP3ID3EditorForm::pgcChange()
{
    QWidget *page = pgc->currentWidget();
    if (page == tsID3v1)
        FillV1();
    else if (page == tsID3v2)
        FillV2();
    else
        FillGrid();
    // The sync box goes with the tag page shown.
    if (page == tsID3v1 || page == tsID3v2) {
        // Holds because the constructor gives both tag pages a QFormLayout; the Frames page has a
        // grid and is kept out by the condition above.
        auto *form = static_cast<QFormLayout *>(page->layout());
        // Without this test each call for the same page would add a further row.
        if (cbSyncID3v1v2->parentWidget() != page) {
            cbSyncID3v1v2->setParent(page);
            form->addRow(QString(), cbSyncID3v1v2);
            // setParent hides a widget, so it has to be shown again, by the same rule as in
            // placeSyncBox.
            cbSyncID3v1v2->setVisible(FV1Visible && FV2Visible);
        }
    }
}

// Checks the sync box when the loaded tags already say the same. It never clears the box; tags
// that differ leave it as it was.
void TMP3ID3EditorForm::DetectSync()
{
    if (WorkV1->Enabled() != WorkV2->Enabled())
        return;
    // Two empty tags count as equal, so new tags start out in sync.
    bool sync = WorkV1->IsEmpty() && WorkV2->IsEmpty();
    if (!sync) {
        auto match = [](const QString &v1, const QString &v2) {
            const QString a = v1.trimmed(), b = v2.trimmed();
            // ID3v1 texts are cut to a fixed length, so a text that begins the longer one counts
            // as equal: the first 30 characters of a 40-character title match. An empty ID3v1 text
            // matches only an empty one.
            return a == b || (!a.isEmpty() && b.startsWith(a));
        };
        // A missing ID3v2 track is read as 0, the ID3v1 value for none. A text such as "3/12" is
        // no number and rules sync out.
        const QString v2Track = WorkV2->Track().trimmed().isEmpty() ? QStringLiteral("0") : WorkV2->Track().trimmed();
        bool ok = false;
        const int track = v2Track.toInt(&ok);
        sync = match(WorkV1->Title(), WorkV2->Title()) && match(WorkV1->Artist(), WorkV2->Artist()) &&
               match(WorkV1->Album(), WorkV2->Album()) && match(WorkV1->Year(), WorkV2->Year()) &&
               match(WorkV1->Comment(), WorkV2->Comment()) && ok && track >= 0 && track <= 255 &&
               track == WorkV1->Track() && TMP3ID3Genre::GetGenreName(WorkV1->Genre()) == WorkV2->Genre();
    }
    if (sync) {
        cbSyncID3v1v2->setChecked(true);
        cbSyncID3v1v2Click();
    }
}

// Copies from the tag of the page shown to the other one; the Frames page counts as ID3v2. It
// needs sync on, both pages available and a visible window, and Syncing turns a nested call into
// nothing.
void TMP3ID3EditorForm::ApplySync()
{
    if (!(FV1Visible && FV2Visible && SyncID3v1v2() && isVisible() && !Syncing))
        return;
    Syncing = true;
    if (pgc->currentWidget() == tsID3v1)
        BtnV1ToV2Click();
    else
        BtnV2ToV1Click();
    Syncing = false;
}

void TMP3ID3EditorForm::BtnAddFrameClick()
{
    // The caption's "&" marks a menu shortcut and is taken out for the title. A cancelled question
    // gives no value, whereas confirmed empty text goes on to the length error.
    const std::optional<QString> typed =
        kls::dialogs().inputText(Texts->GetText(QStringLiteral("AddFrame")).remove('&'),
                                 Texts->GetText(QStringLiteral("Ident")), QString(), this);
    if (!typed)
        return;
    if (typed->size() != 4) {
        kls::messageBox(Texts->GetText(QStringLiteral("ErrIDMustBe4CharLong")), windowTitle(), kls::MsgButtons::Ok,
                        kls::MsgIcon::Error);
        return;
    }
    // Upper case comes before the search, so typing "tit2" finds an existing TIT2 and is refused.
    const QByteArray id = typed->toUpper().toLatin1();
    if (WorkV2->FindFrame(id)) {
        kls::messageBox(QString::fromLatin1(id) + QStringLiteral("\n\n") +
                            Texts->GetText(QStringLiteral("ErrFrameAlreadyExists")),
                        windowTitle(), kls::MsgButtons::Ok, kls::MsgIcon::Error);
        return;
    }
    // The frame comes into being by being given a text, which the user then edits in the grid.
    WorkV2->SetFrameText(id, QStringLiteral("new frame"));
    FillGrid();
    // Relies on the new frame being the last one; FillGrid must have made its row first.
    sgridv2->selectRow(WorkV2->FrameCount() - 1);
    FillV2();
    ApplySync();
}

void TMP3ID3EditorForm::BtnRemoveFrameClick()
{
    const int row = sgridv2->currentRow();
    // No selection gives row -1. The blank row of an empty grid is row 0, which the count of 0
    // rules out.
    if (row < 0 || row >= WorkV2->FrameCount())
        return;
    WorkV2->DeleteFrame(row);
    FillGrid();
    FillV2();
    ApplySync();
}

void TMP3ID3EditorForm::BtnUpClick()
{
    moveFrame(-1);
}

void TMP3ID3EditorForm::BtnDownClick()
{
    moveFrame(1);
}

// Moving the first frame up gives -1 and the last one down gives the count; both do nothing.
void TMP3ID3EditorForm::moveFrame(int By)
{
    const int row = sgridv2->currentRow();
    const int to = row + By;
    if (row < 0 || row >= WorkV2->FrameCount() || to < 0 || to >= WorkV2->FrameCount())
        return;
    WorkV2->ExchangeFrames(row, to);
    FillGrid();
    // The selection follows the frame, so pressing the button again moves the same frame on. Only
    // the order has changed, so the other pages are not refilled.
    sgridv2->selectRow(to);
}

// Works on a full copy and replaces the file only at the end, so a false result leaves the
// original's contents as they were. The whole file is held in memory meanwhile.
bool SaveMP3Tags(const QString &FileName, TMP3ID3v1 *V1, TMP3ID3v2 *V2)
{
    QFile original(FileName);
    if (!original.open(QIODevice::ReadOnly))
        return false;
    const QFileInfo info(FileName);
    // The copy lies in the same folder because rename cannot move a file between file systems. For
    // /music/a.mp3 it is /music/.a.mp3. with the X part replaced by a unique ending.
    QTemporaryFile work(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!work.open())
        return false;
    const QByteArray bytes = original.readAll();
    // A read error, a short write, as on a full disk, or a failed flush ends the save here, and
    // the temporary file removes itself.
    if (original.error() != QFileDevice::NoError || work.write(bytes) != bytes.size() || !work.flush())
        return false;
    // A temporary file is made for its owner only; without this the saved MP3 would lose its
    // access rights.
    work.setPermissions(original.permissions());
    original.close();
    // Closed so that the tags' own writers can open it by name; closing does not delete a
    // QTemporaryFile.
    work.close();
    // A tag that is null or disabled is not written, so whatever the file already held for it
    // stays in the copy.
    if (V2 && V2->Enabled() && !V2->WriteToFile(work.fileName()))
        return false;
    if (V1 && V1->Enabled() && !V1->WriteToFile(work.fileName()))
        return false;
    // rename() replaces the target in one step.
    if (std::rename(QFile::encodeName(work.fileName()).constData(), QFile::encodeName(FileName).constData()) != 0)
        return false;
    // The copy now bears the target's name and nothing is left to delete under the temporary one.
    // On the earlier returns auto-remove is still on and clears the copy away.
    work.setAutoRemove(false);
    return true;
}
