/*
 * Turns the controls of the outside encoder's settings window into edits of four command-line
 * strings and back. The free functions at the top do the text work, and FindOption is the core
 * under the reads and rewrites. Showing the window parses the strings into the controls; after
 * that a user's change goes through one handler, which rewrites its option in the string at once
 * and refreshes the preview labels. FUpdating is raised while the program itself sets controls, so
 * that the handlers do not write back what was just read. Since the strings change before OK is
 * pressed, and Cancel does not restore them, the dialog's result tells whether they are to be
 * taken.
 */
#include "settings/forms/KlsSetupLameExe.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/controls/VclxTypes.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

// The blank added to both sides lets a word at the very end match and keeps a longer word from
// matching: "-b" is found in "-p -b" but not in "-b128". Case counts, so "-v" and "-V" are
// different options.
bool HasOption(const QString &Template, const QString &Option)
{
    return (Template + QLatin1Char(' ')).contains(Option + QLatin1Char(' '));
}

// Looks an option up and, as a side effect, inserts it when it is missing; callers that only want
// to know whether it is there use HasOption first. For "-b 128 <inputfile>" and "-b" it yields Pos
// 0, Count 7 (the blank before "<" included) and Value "128".
void FindOption(QString &Template, QString Option, QString Default, QString &Value, int &Count, int &Pos)
{
    Template = Template.trimmed();
    Option = Option.trimmed();
    Default = Default.trimmed();
    Value = Default;
    // The search runs on a copy with a blank added, but the position holds for Template too, which
    // was trimmed first.
    Pos = int((Template + QLatin1Char(' ')).indexOf(Option + QLatin1Char(' ')));
    const bool found = Pos >= 0;
    if (!found) {
        // With Default "64", "<inputfile>" becomes "-b 64 <inputfile>". An empty Default leaves
        // two blanks after the option; they fall into Count, so a later removal takes them along.
        Template = (Option + QLatin1Char(' ') + Default + QLatin1Char(' ') + Template).trimmed();
        Pos = 0;
    }
    // For an option that ends the template the value starts at the template's end: the loop does
    // not run and the value is empty.
    const int valueStart = std::min(int(Template.size()), Pos + int(Option.size()));
    int end = valueStart;
    while (end < Template.size() && Template[end] != QLatin1Char('-') && Template[end] != QLatin1Char('<'))
        ++end;
    Count = end - Pos;
    // An inserted option keeps Default as its value; only a found one is read from the text.
    if (found)
        Value = Template.mid(valueStart, end - valueStart).trimmed();
}

// For callers that need no position. Template is still changed when the option is missing, which
// EnsureFileNames and ParseMono rely on.
void GetOptionText(QString &Template, const QString &Option, const QString &Default, QString &Value)
{
    int count = 0, pos = 0;
    FindOption(Template, Option, Default, Value, count, pos);
}

// A missing option is inserted with Default and Default is returned. A value that is not wholly a
// number, such as "16 x", also gives Default but stays in the template.
int GetOptionInt(QString &Template, const QString &Option, int Default)
{
    QString value;
    GetOptionText(Template, Option, QString::number(Default), value);
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : Default;
}

// A missing option is first inserted by FindOption and then cut out again, so a template that
// begins with "-" or "<" comes back merely trimmed. Cutting the last option may leave a blank at
// the end, which the next FindOption trims.
void RemoveOption(QString &Template, const QString &Option)
{
    QString value;
    int count = 0, pos = 0;
    FindOption(Template, Option, QString(), value, count, pos);
    Template.remove(pos, count);
}

// An option already present is replaced where it stands; a new one goes to the front. Setting "-b"
// to 64 in "-b 128 <inputfile>" cuts 7 characters and puts "-b 64 " in their place.
void SetOption(QString &Template, const QString &Option, const QString &Value)
{
    QString old;
    int count = 0, pos = 0;
    FindOption(Template, Option, QString(), old, count, pos);
    Template.remove(pos, count);
    // The inner trim drops the blank after a bare option with an empty Value. The blank added last
    // replaces the one cut with the old text and keeps the next word apart.
    Template.insert(pos, (Option.trimmed() + QLatin1Char(' ') + Value).trimmed() + QLatin1Char(' '));
    Template = Template.trimmed();
}

void SetOptionInt(QString &Template, const QString &Option, int Number)
{
    SetOption(Template, Option, QString::number(Number));
}

// With a placeholder as Value, turning on expects the option to be absent: SetOption replaces only
// the text before the next "<", so an old placeholder would stay beside the new one.
void SetOrRemoveOption(QString &Template, const QString &Option, bool On, const QString &Value)
{
    if (On) {
        SetOption(Template, Option, Value);
        return;
    }
    // Two removals are needed because "<" ends an option's value. From "--tt <title> --ta
    // <artist>" the first takes only "--tt ", the second takes "<title> " and leaves "--ta
    // <artist>". An empty Value must be skipped: as a search word it would match the first blank
    // and cut the text after it.
    RemoveOption(Template, Option);
    if (!Value.isEmpty())
        RemoveOption(Template, Value);
}

namespace {

// The encoder cannot run without its two file names: missing ones go in front.
void EnsureFileNames(QString &Template)
{
    // The output name is looked up first, so that in an empty template the input name, inserted
    // later, ends up in front of it.
    QString ignored;
    GetOptionText(Template, QStringLiteral("<outputfile>"), QString(), ignored);
    GetOptionText(Template, QStringLiteral("<inputfile>"), QString(), ignored);
}

// These texts are both list entries and keys: ParseBitrate finds the entry by them and
// BitrateChange compares the chosen text with them.
const QString VbrOld = QStringLiteral("VBR old");
const QString VbrNew = QStringLiteral("VBR new");

// ParseBitrate relies on "-auto-" being entry 0. BitrateChange tells rates from the other entries
// by whether the text converts to a number, so a rate must stay a bare number.
QComboBox *BitrateList(QWidget *Owner, const char *Name)
{
    auto *box = new QComboBox(Owner);
    box->setObjectName(QLatin1String(Name));
    box->addItem(QStringLiteral("-auto-"));
    for (int rate : {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320})
        box->addItem(QString::number(rate));
    box->addItem(VbrOld);
    box->addItem(VbrNew);
    box->setMaxVisibleItems(box->count());
    return box;
}

// The entry's index is the quality itself; ParseBitrate and VBRChange use the index without
// reading the text, so the order must stay 0 to 9.
QComboBox *QualityList(QWidget *Owner, const char *Name)
{
    auto *box = new QComboBox(Owner);
    box->setObjectName(QLatin1String(Name));
    for (int q = 0; q <= 9; ++q)
        box->addItem(QString::number(q));
    box->setCurrentIndex(4);
    return box;
}

// The requires test lets one helper serve controls without setText, such as the group boxes and
// the spin box; for those Text is ignored.
template <class T> T *Named(T *Control, const char *Name, const QString &Text = {})
{
    Control->setObjectName(QLatin1String(Name));
    if constexpr (requires { Control->setText(Text); })
        Control->setText(Text);
    return Control;
}

QLabel *TemplateLabel(QWidget *Owner, const char *Name)
{
    auto *label = Named(new QLabel(Owner), Name);
    // "<inputfile>" must not be taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TKlsSetupLameExeForm::TKlsSetupLameExeForm(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("KlsSetupLameExeForm"));
    setWindowTitle(QStringLiteral("#Caption"));
    grpBitrate = Named(new QGroupBox(this), "grpBitrate");
    grpBitrate->setTitle(QStringLiteral("#Bitrate"));
    grpID3 = Named(new QGroupBox(this), "grpID3");
    grpID3->setTitle(QStringLiteral("ID3 Tag"));
    grpOptions = Named(new QGroupBox(this), "grpOptions");
    grpOptions->setTitle(QStringLiteral("#Options"));
    grpCmdLine = Named(new QGroupBox(this), "grpCmdLine");
    grpCmdLine->setTitle(QStringLiteral("#CmdLineParams"));

    lblMono = Named(new QLabel(grpBitrate), "lblMono", QStringLiteral("#Mono"));
    lblStereo = Named(new QLabel(grpBitrate), "lblStereo", QStringLiteral("#Stereo"));
    coBoxBitrateMono = BitrateList(grpBitrate, "coBoxBitrateMono");
    coBoxBitrateStereo = BitrateList(grpBitrate, "coBoxBitrateStereo");
    coboxVBRMono = QualityList(grpBitrate, "coboxVBRMono");
    coboxVBRStereo = QualityList(grpBitrate, "coboxVBRStereo");
    lblVBRQualityMono = Named(new QLabel(grpBitrate), "lblVBRQualityMono", QStringLiteral("#VBRQuality"));
    lblVBRQualityStereo = Named(new QLabel(grpBitrate), "lblVBRQualityStereo", QStringLiteral("#VBRQuality"));
    lblVBRPercentMono = Named(new QLabel(grpBitrate), "lblVBRPercentMono", QStringLiteral("60%"));
    lblVBRPercentStereo = Named(new QLabel(grpBitrate), "lblVBRPercentStereo", QStringLiteral("60%"));
    rbAutoStereo = Named(new QRadioButton(grpBitrate), "rbAutoStereo", QStringLiteral("Auto"));
    rbStereo = Named(new QRadioButton(grpBitrate), "rbStereo", QStringLiteral("Stereo"));
    rbJointStereo = Named(new QRadioButton(grpBitrate), "rbJointStereo", QStringLiteral("Joint Stereo"));

    cbTitle = Named(new QCheckBox(grpID3), "cbTitle", QStringLiteral("#Title"));
    cbArtist = Named(new QCheckBox(grpID3), "cbArtist", QStringLiteral("#Artist"));
    cbAlbum = Named(new QCheckBox(grpID3), "cbAlbum", QStringLiteral("#Album"));
    cbYear = Named(new QCheckBox(grpID3), "cbYear", QStringLiteral("#Year"));
    cbComment = Named(new QCheckBox(grpID3), "cbComment", QStringLiteral("#Comment"));
    cbGenre = Named(new QCheckBox(grpID3), "cbGenre", QStringLiteral("#Genre"));
    cbTrack = Named(new QCheckBox(grpID3), "cbTrack", QStringLiteral("#Track"));
    cbID3v2 = Named(new QCheckBox(grpID3), "cbID3v2", QStringLiteral("ID3v2"));

    cbCopyright = Named(new QCheckBox(grpOptions), "cbCopyright", QStringLiteral("#Copyright"));
    cbNonOriginal = Named(new QCheckBox(grpOptions), "cbNonOriginal", QStringLiteral("#NonOriginal"));
    cbChecksum = Named(new QCheckBox(grpOptions), "cbChecksum", QStringLiteral("#Checksum"));
    cbLowpass = Named(new QCheckBox(grpOptions), "cbLowpass", QStringLiteral("#Lowpass"));
    sedLowpass = Named(new QSpinBox(grpOptions), "sedLowpass");
    sedLowpass->setRange(1, 22);
    sedLowpass->setValue(16);
    LowpassLabel = Named(new QLabel(grpOptions), "LowpassLabel", QStringLiteral("kHz"));

    CmdLineMonoLabel = TemplateLabel(grpCmdLine, "CmdLineMonoLabel");
    CmdLineStereoLabel = TemplateLabel(grpCmdLine, "CmdLineStereoLabel");
    CmdLineID3Label = TemplateLabel(grpCmdLine, "CmdLineID3Label");
    CmdLineOptionsLabel = TemplateLabel(grpCmdLine, "CmdLineOptionsLabel");

    BtnOk = new TVclxButton(this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->SetCaption(QStringLiteral("#Ok"));
    BtnOk->SetModalResult(mrOk);
    BtnOk->SetDefault(true);
    btnCancel = new TVclxButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->SetCaption(QStringLiteral("#Cancel"));
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);

    auto *bitrate = new QGridLayout(grpBitrate);
    bitrate->addWidget(lblMono, 0, 0);
    bitrate->addWidget(coBoxBitrateMono, 0, 1);
    bitrate->addWidget(lblVBRQualityMono, 0, 2);
    bitrate->addWidget(coboxVBRMono, 0, 3);
    bitrate->addWidget(lblVBRPercentMono, 0, 4);
    bitrate->addWidget(lblStereo, 1, 0);
    bitrate->addWidget(coBoxBitrateStereo, 1, 1);
    bitrate->addWidget(lblVBRQualityStereo, 1, 2);
    bitrate->addWidget(coboxVBRStereo, 1, 3);
    bitrate->addWidget(lblVBRPercentStereo, 1, 4);
    auto *modes = new QHBoxLayout;
    modes->addWidget(rbAutoStereo);
    modes->addWidget(rbStereo);
    modes->addWidget(rbJointStereo);
    modes->addStretch();
    bitrate->addLayout(modes, 2, 1, 1, 4);
    bitrate->setColumnStretch(5, 1);
    // Room for the widest text, "100%", keeps the row from shifting when the quality changes.
    for (auto *label : {lblVBRPercentMono, lblVBRPercentStereo})
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("100%")));

    auto *id3 = new QGridLayout(grpID3);
    const QCheckBox *tags[] = {cbTitle, cbArtist, cbAlbum, cbYear, cbComment, cbGenre, cbTrack, cbID3v2};
    // Fills two columns of four from top to bottom: index 5, cbGenre, goes to row 1, column 1.
    for (int i = 0; i < 8; ++i)
        id3->addWidget(const_cast<QCheckBox *>(tags[i]), i % 4, i / 4);

    auto *options = new QGridLayout(grpOptions);
    options->addWidget(cbCopyright, 0, 0, 1, 3);
    options->addWidget(cbNonOriginal, 1, 0, 1, 3);
    options->addWidget(cbChecksum, 2, 0, 1, 3);
    options->addWidget(cbLowpass, 3, 0);
    options->addWidget(sedLowpass, 3, 1);
    options->addWidget(LowpassLabel, 3, 2);
    options->setColumnStretch(3, 1);

    auto *cmdLine = new QVBoxLayout(grpCmdLine);
    for (auto *label : {CmdLineMonoLabel, CmdLineStereoLabel, CmdLineID3Label, CmdLineOptionsLabel})
        cmdLine->addWidget(label);

    auto *middle = new QHBoxLayout;
    middle->addWidget(grpID3, 1);
    middle->addWidget(grpOptions, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grpBitrate);
    layout->addLayout(middle);
    layout->addWidget(grpCmdLine);
    layout->addLayout(buttons);
    setMinimumWidth(560);

    // Each side ties one row of controls to its template, so the same handlers serve mono and
    // stereo. The template pointers lead to members of this form and stay valid as long as it
    // lives.
    FMono = {coBoxBitrateMono, coboxVBRMono, lblVBRQualityMono, lblVBRPercentMono, &FCmdLineMono};
    FStereo = {coBoxBitrateStereo, coboxVBRStereo, lblVBRQualityStereo, lblVBRPercentStereo, &FCmdLineStereo};
    for (const TBitrateSide *side : {&FMono, &FStereo}) {
        const TBitrateSide s = *side;
        // The handlers capture the pointer to FMono or FStereo, which outlives the constructor;
        // the copy in s ends with each pass of the loop.
        connect(s.Bitrate, &QComboBox::currentIndexChanged, this, [this, side] { BitrateChange(*side); });
        connect(s.VBR, &QComboBox::currentIndexChanged, this, [this, side] { VBRChange(*side); });
        SetQualityVisible(s, false);
    }
    // Switching radio buttons sends toggled for the one going off as well as the one going on.
    // Only the latter is acted on, so the template is rewritten once. An empty mode stands for no
    // "-m" at all.
    connect(rbAutoStereo, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            StereoModeClick(QString());
    });
    connect(rbStereo, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            StereoModeClick(QStringLiteral("s"));
    });
    connect(rbJointStereo, &QRadioButton::toggled, this, [this](bool On) {
        if (On)
            StereoModeClick(QStringLiteral("j"));
    });
    // Each box goes with its option and the placeholder written after it; "--add-id3v2" takes
    // none. The table is local, so the handlers below copy the texts and the box pointer.
    const struct {
        QCheckBox *Box;
        const char *Option, *Placeholder;
    } songInfo[] = {{cbTitle, "--tt", "<title>"},   {cbArtist, "--ta", "<artist>"}, {cbAlbum, "--tl", "<album>"},
                    {cbYear, "--ty", "<year>"},     {cbComment, "--tc", "<comment>"}, {cbGenre, "--tg", "<genre>"},
                    {cbTrack, "--tn", "<track>"}, {cbID3v2, "--add-id3v2", ""}};
    for (const auto &item : songInfo) {
        const QString option = QLatin1String(item.Option), placeholder = QLatin1String(item.Placeholder);
        QCheckBox *box = item.Box;
        connect(box, &QCheckBox::toggled, this, [=, this] { SongInfoClick(box, option, placeholder); });
    }
    const struct {
        QCheckBox *Box;
        const char *Option;
    } flags[] = {{cbCopyright, "-c"}, {cbNonOriginal, "-o"}, {cbChecksum, "-p"}};
    for (const auto &item : flags) {
        const QString option = QLatin1String(item.Option);
        QCheckBox *box = item.Box;
        connect(box, &QCheckBox::toggled, this, [=, this] { OptionClick(box, option); });
    }
    connect(cbLowpass, &QCheckBox::toggled, this, &TKlsSetupLameExeForm::LowpassChange);
    connect(sedLowpass, &QSpinBox::valueChanged, this, &TKlsSetupLameExeForm::LowpassChange);
    // The box starts unchecked and sends no signal for that, so the spin box and its unit are
    // hidden by hand here.
    sedLowpass->setVisible(false);
    LowpassLabel->setVisible(false);

    // Even an empty mono template is completed at once, to "-m m" followed by the two file names;
    // the stereo one waits for FormShow.
    SetCmdLineMono(QString());
    SetCmdLineStereo(QString());
    SetCmdLineID3(QString());
}

// Unlike the other setters this one parses at once, so CmdLineMono may return more than was set:
// missing file names and a missing "-m m" are added even if the window is never shown.
void TKlsSetupLameExeForm::SetCmdLineMono(const QString &Value)
{
    FCmdLineMono = Value;
    ++FUpdating;
    ParseMono();
    --FUpdating;
    RefreshLabels();
}

void TKlsSetupLameExeForm::SetCmdLineStereo(const QString &Value)
{
    FCmdLineStereo = Value;
    RefreshLabels();
}

void TKlsSetupLameExeForm::SetCmdLineID3(const QString &Value)
{
    FCmdLineID3 = Value;
    RefreshLabels();
}

// The controls are filled before the base class handles the event, and again at each further show.
void TKlsSetupLameExeForm::showEvent(QShowEvent *Event)
{
    FormShow();
    QDialog::showEvent(Event);
}

void TKlsSetupLameExeForm::FormShow()
{
    // The adapter is made at the first show and kept. Language and file name are passed at every
    // show, so a SetLanguage call made after construction still counts.
    if (!FTexts) {
        FTexts = new TTxtRscAdapter(this);
        FTexts->setObjectName(QStringLiteral("Texts"));
    }
    FTexts->SetLanguage(FLanguage);
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klssetuplameexe.txr"));

    // Setting the controls below fires their change signals. While the counter is above 0 the
    // handlers leave the templates alone.
    ++FUpdating;
    ParseMono();

    EnsureFileNames(FCmdLineStereo);
    ParseBitrate(FStereo, QStringLiteral("128"));
    // The test comes first because GetOptionText would insert a missing "-m", and its absence is
    // what selects Auto. A mode other than "j" shows as Stereo, and its text stays until the user
    // picks another button.
    if (HasOption(FCmdLineStereo, QStringLiteral("-m"))) {
        QString mode;
        GetOptionText(FCmdLineStereo, QStringLiteral("-m"), QStringLiteral("s"), mode);
        (mode == QLatin1String("j") ? rbJointStereo : rbStereo)->setChecked(true);
    } else {
        rbAutoStereo->setChecked(true);
    }

    // Only the option word decides; whether its placeholder follows is not looked at.
    cbTitle->setChecked(HasOption(FCmdLineID3, QStringLiteral("--tt")));
    cbArtist->setChecked(HasOption(FCmdLineID3, QStringLiteral("--ta")));
    cbAlbum->setChecked(HasOption(FCmdLineID3, QStringLiteral("--tl")));
    cbYear->setChecked(HasOption(FCmdLineID3, QStringLiteral("--ty")));
    cbComment->setChecked(HasOption(FCmdLineID3, QStringLiteral("--tc")));
    cbGenre->setChecked(HasOption(FCmdLineID3, QStringLiteral("--tg")));
    cbTrack->setChecked(HasOption(FCmdLineID3, QStringLiteral("--tn")));
    cbID3v2->setChecked(HasOption(FCmdLineID3, QStringLiteral("--add-id3v2")));

    cbCopyright->setChecked(HasOption(FCmdLineOptions, QStringLiteral("-c")));
    cbNonOriginal->setChecked(HasOption(FCmdLineOptions, QStringLiteral("-o")));
    cbChecksum->setChecked(HasOption(FCmdLineOptions, QStringLiteral("-p")));
    if (HasOption(FCmdLineOptions, QStringLiteral("--lowpass"))) {
        // The limits are those of the spin box. "--lowpass 30" shows as 22, while the template
        // keeps 30 until the user changes the control.
        sedLowpass->setValue(std::clamp(GetOptionInt(FCmdLineOptions, QStringLiteral("--lowpass"), 16), 1, 22));
        cbLowpass->setChecked(true);
    }
    --FUpdating;
    RefreshLabels();
}

// Callers raise FUpdating first, as the list changes would otherwise write to the template. The
// "-m" lookup is made for its side effect: a missing one is added as "-m m", an existing mode is
// kept.
void TKlsSetupLameExeForm::ParseMono()
{
    EnsureFileNames(FCmdLineMono);
    QString ignored;
    GetOptionText(FCmdLineMono, QStringLiteral("-m"), QStringLiteral("m"), ignored);
    ParseBitrate(FMono, QStringLiteral("64"));
}

// The bit-rate list and the quality list of one template.
void TKlsSetupLameExeForm::ParseBitrate(const TBitrateSide &Side, const QString &Default)
{
    QString &tmpl = *Side.Template;
    // Entry 0, "-auto-", stands unless an option below says otherwise. The variable modes are
    // tested after "-b" and so win when a template holds both.
    Side.Bitrate->setCurrentIndex(0);
    if (HasOption(tmpl, QStringLiteral("-b"))) {
        // A rate that is not in the list, such as 100, shows as Default; the template still holds
        // 100.
        const int item = Side.Bitrate->findText(QString::number(GetOptionInt(tmpl, QStringLiteral("-b"), Default.toInt())));
        Side.Bitrate->setCurrentIndex(item >= 0 ? item : Side.Bitrate->findText(Default));
    }
    bool vbr = false;
    // The lower-case "-v" counts as the old method, and the old method wins over "--vbr-new" when
    // both are present.
    if (HasOption(tmpl, QStringLiteral("--vbr-old")) || HasOption(tmpl, QStringLiteral("-v"))) {
        vbr = true;
        Side.Bitrate->setCurrentIndex(Side.Bitrate->findText(VbrOld));
    } else if (HasOption(tmpl, QStringLiteral("--vbr-new"))) {
        vbr = true;
        Side.Bitrate->setCurrentIndex(Side.Bitrate->findText(VbrNew));
    }
    SetQualityVisible(Side, vbr);
    // A quality below 0 cannot be shown; it counts as the best one.
    const int quality = HasOption(tmpl, QStringLiteral("-V"))
                            ? std::clamp(GetOptionInt(tmpl, QStringLiteral("-V"), 4), 0, 9)
                            : 4;
    Side.VBR->setCurrentIndex(quality);
    // Set here as well as in VBRChange, because the list sends no signal when its index stays the
    // same. Quality 0 gives 100%, 4 gives 60% and 9 gives 10%.
    Side.Percent->setText(QString::number(100 - 10 * quality) + QLatin1Char('%'));
}

void TKlsSetupLameExeForm::SetQualityVisible(const TBitrateSide &Side, bool Visible)
{
    Side.VBR->setVisible(Visible);
    Side.Quality->setVisible(Visible);
    Side.Percent->setVisible(Visible);
}

void TKlsSetupLameExeForm::RefreshLabels()
{
    CmdLineMonoLabel->setText(FCmdLineMono);
    CmdLineStereoLabel->setText(FCmdLineStereo);
    CmdLineID3Label->setText(FCmdLineID3);
    CmdLineOptionsLabel->setText(FCmdLineOptions);
}

// Picking "VBR new" turns "-b 128 <inputfile>" into "--vbr-new -b 128 <inputfile>", then VBRChange
// puts "-V 4" in front (with quality 4 selected), and last "-b 128" goes: "-V 4 --vbr-new
// <inputfile>".
void TKlsSetupLameExeForm::BitrateChange(const TBitrateSide &Side)
{
    if (FUpdating > 0)
        return;
    QString &tmpl = *Side.Template;
    const QString choice = Side.Bitrate->currentText();
    SetOrRemoveOption(tmpl, QStringLiteral("--vbr-old"), choice == VbrOld);
    SetOrRemoveOption(tmpl, QStringLiteral("--vbr-new"), choice == VbrNew);
    const bool vbr = choice == VbrOld || choice == VbrNew;
    SetQualityVisible(Side, vbr);
    if (vbr)
        VBRChange(Side);
    bool numeric = false;
    const int rate = choice.toInt(&numeric);
    // A fixed rate and a quality exclude each other here: choosing a number drops "-V", and any
    // other entry drops "-b".
    if (numeric) {
        SetOptionInt(tmpl, QStringLiteral("-b"), rate);
        RemoveOption(tmpl, QStringLiteral("-V"));
    } else {
        RemoveOption(tmpl, QStringLiteral("-b"));
    }
    RefreshLabels();
}

// Runs on a change of the quality list and also from BitrateChange, which needs "-V" written even
// if the list was not touched. The percentage is set before the guard, so it follows while a
// template is being parsed too.
void TKlsSetupLameExeForm::VBRChange(const TBitrateSide &Side)
{
    const int quality = Side.VBR->currentIndex();
    Side.Percent->setText(QString::number(100 - 10 * quality) + QLatin1Char('%'));
    if (FUpdating > 0)
        return;
    SetOptionInt(*Side.Template, QStringLiteral("-V"), quality);
    RefreshLabels();
}

void TKlsSetupLameExeForm::StereoModeClick(const QString &Mode)
{
    if (FUpdating > 0)
        return;
    if (Mode.isEmpty())
        RemoveOption(FCmdLineStereo, QStringLiteral("-m"));
    else
        SetOption(FCmdLineStereo, QStringLiteral("-m"), Mode);
    RefreshLabels();
}

void TKlsSetupLameExeForm::SongInfoClick(QCheckBox *Box, const QString &Option, const QString &Placeholder)
{
    if (FUpdating > 0)
        return;
    SetOrRemoveOption(FCmdLineID3, Option, Box->isChecked(), Placeholder);
    RefreshLabels();
}

void TKlsSetupLameExeForm::OptionClick(QCheckBox *Box, const QString &Option)
{
    if (FUpdating > 0)
        return;
    SetOrRemoveOption(FCmdLineOptions, Option, Box->isChecked());
    RefreshLabels();
}

// Serves both the check box and the spin box. Visibility is set before the guard, because FormShow
// ticks the box with FUpdating raised and the spin box must still appear.
void TKlsSetupLameExeForm::LowpassChange()
{
    const bool on = cbLowpass->isChecked();
    sedLowpass->setVisible(on);
    LowpassLabel->setVisible(on);
    if (FUpdating > 0)
        return;
    if (on)
        SetOptionInt(FCmdLineOptions, QStringLiteral("--lowpass"), sedLowpass->value());
    else
        RemoveOption(FCmdLineOptions, QStringLiteral("--lowpass"));
    RefreshLabels();
}
