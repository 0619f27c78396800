/*
 * Builds the about dialog in code at fixed pixel positions, fills in its texts and swaps pages in
 * and out of the main panel. The constructor creates the widgets, connects the clicks and ends
 * with FormCreate, which needs those widgets and sets up the text lookup used by the reports. The
 * navigation buttons lead to ShowPage, which hides the page kept in FPage, prepares the new one
 * and keeps that instead. Browser pages are filled once, while the plug-in and memory reports are
 * built anew at each showing by free functions that return plain lines. A hidden OKBtn is what
 * marks the splash, where clicks close the box.
 */
#include "mainwindow/forms/KlsAbout.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsCfgAccess.h"
#include "foundation/core/config/MemStatusEx.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsDraw.h"
#include "foundation/forms/ui/KlsWebBrowser.h"
#include "foundation/forms/ui/OSVersion.h"
#include "foundation/forms/ui/SimpleWebBrowser.h"
#include "foundation/forms/ui/TxtRscAdapter.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "platform/core/ProcessMemory.h"
#include "wavedata/core/formats/KlsPluginManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QUrl>

#include <algorithm>

namespace {

// Left to us: the maker and the credits.
const QString MakerName = QStringLiteral("Veltrax Audio");
const QString MakerStreet = QStringLiteral("Am Klanghof 7");
const QString MakerTown = QStringLiteral("12345 Tonstadt");
const QString MakerWeb = QStringLiteral("https://www.klarisonic.example");
const QString MakerMail = QStringLiteral("info@klarisonic.example");
const QString MakerHome = QStringLiteral("https://www.veltrax.example");
const QString Copyright = QStringLiteral("Copyright \u00A9 Veltrax Audio");

// Drawn above and below each heading of the plug-in report.
const QString Separator(52, QLatin1Char('-'));

// A box that paints and reports clicks through the dialog.
class TAboutPaintBox : public QWidget {
public:
    using QWidget::QWidget;
    // Gets a painter already open on the box, and the box for its size. The painter ends with the
    // paint event, so the callback must not keep it.
    std::function<void(QPainter &, QWidget *)> OnPaint;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (OnPaint)
            OnPaint(p, this);
    }
    // Any mouse button counts. The base handler is not called, so the press stays accepted and
    // does not go on to the parent, even while OnClick is empty.
    void mousePressEvent(QMouseEvent *) override
    {
        if (OnClick)
            OnClick();
    }
};

// A label with a plain callback instead of a signal. Like the paint box, it keeps the press to
// itself whether or not a callback is set.
class TClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        if (OnClick)
            OnClick();
    }
};

// Pads but never cuts: "7" at width 3 becomes two spaces and "7", while "1000" comes back whole
// and pushes its line to the right.
QString PadLeft(const QString &Text, int Width)
{
    return Text.rightJustified(Width, QLatin1Char(' '));
}

// Whole megabytes, rounded down: 1572864 bytes give "1 MB", and less than 1048576 bytes give "0
// MB".
QString MegabytesText(quint64 Bytes)
{
    return QString::number(Bytes / (1024 * 1024)) + QStringLiteral(" MB");
}

} // namespace

// One function for the whole program, not one per dialog: replacing it redirects the web, mail and
// file openings of each open box.
std::function<void(const QUrl &)> TDlgAbout::ShellOpen = [](const QUrl &Url) { QDesktopServices::openUrl(Url); };

// Returns the lines without line ends, so the caller joins them. Only the headings go through
// Text; plug-in names and files appear as given.
QStringList AboutPluginLines(const QStringList &FilterPlugins, const QStringList &VstNames, const QStringList &VstFiles,
                             const QStringList &EnabledCodecs, const QStringList &DisabledCodecs, const TAboutText &Text)
{
    QStringList lines{Separator, Text(QStringLiteral("PluginFilter")), Separator};
    // The number is the position in the full list, so an entry left out leaves a gap: "Echo",
    // "VST:Amp", "Gate" are listed as 1 and 3. The prefix is compared without regard to case.
    for (int i = 0; i < FilterPlugins.size(); ++i)
        if (FilterPlugins[i].left(4).toUpper() != QLatin1String("VST:"))
            lines << PadLeft(QString::number(i + 1), 3) + QStringLiteral(" : ") + FilterPlugins[i];

    lines << QString() << QString() << Separator << Text(QStringLiteral("VstPluginFilter")) << Separator;
    // The longest name sets the column width, so the files line up: beside "Chorus" (6), "Amp"
    // gets 3 spaces of padding before the fixed gap of 3.
    int longest = 0;
    for (const QString &name : VstNames)
        longest = std::max(longest, int(name.size()));
    // The two lists run in parallel by index. With fewer files than names, value() yields an empty
    // string instead of reading past the end.
    for (int i = 0; i < VstNames.size(); ++i)
        lines << PadLeft(QString::number(i + 1), 3) + QStringLiteral(" : ")
                     + VstNames[i].leftJustified(longest, QLatin1Char(' ')) + QStringLiteral("   ")
                     + VstFiles.value(i);

    // Both codec lists take the same layout. The pair holds pointers, so the lists are not copied,
    // and the second part is the key of the word in brackets.
    for (const auto &[names, state] : {std::pair{&EnabledCodecs, "Enabled"}, std::pair{&DisabledCodecs, "Disabled"}}) {
        lines << QString() << QString() << Separator
              << Text(QStringLiteral("PluginCodec")) + QStringLiteral(" (") + Text(QLatin1String(state))
                     + QLatin1Char(')')
              << Separator;
        // Numbering restarts at 1 in each codec section.
        for (int i = 0; i < names->size(); ++i)
            lines << PadLeft(QString::number(i + 1), 3) + QStringLiteral(" : ") + names->at(i);
    }
    return lines;
}

// Sizes come in as bytes. App may be null, and the report then ends after the machine's part.
QStringList AboutMemoryLines(const TMemoryStatusEx &Status, const TProcessMemoryCounters *App, const TAboutText &Text)
{
    const QString indent(9, QLatin1Char(' '));
    // Indent 9, text 53, colon 1 and amount 10 make 73 characters, so the amounts end in one
    // column as long as no text is longer than 53.
    auto line = [&](const char *Key, quint64 Bytes) {
        return indent + Text(QLatin1String(Key)).leftJustified(53, QLatin1Char(' ')) + QLatin1Char(':')
               + PadLeft(MegabytesText(Bytes), 10);
    };
    QStringList lines{QString(), QString(), QString(), QString()};
    lines << line("GlobMemTotalPhys", Status.ullTotalPhys) << line("GlobMemAvailPhys", Status.ullAvailPhys);
    // dwMemoryLoad is the share in use, so this line shows the free share: a load of 37 gives "63
    // %".
    lines << QString(53, QLatin1Char(' ')) + QLatin1Char(' ')
                 + PadLeft(QString::number(100 - int(Status.dwMemoryLoad)) + QStringLiteral(" % "), 10);
    lines << QString() << line("GlobMemTotalPageFile", Status.ullTotalPageFile)
          << line("GlobMemAvailPageFile", Status.ullAvailPageFile);
    lines << QString() << line("GlobMemTotalVirtual", Status.ullTotalVirtual)
          << line("GlobMemAvailVirtual", Status.ullAvailVirtual);
    if (App) {
        lines << QString() << QString()
              << indent + QStringLiteral("--- ") + Text(QStringLiteral("MemoryKlarisonic")) + QStringLiteral(" ------------")
              << QString();
        lines << line("AppMemWorkingSetSize", App->WorkingSetSize)
              << line("AppMemPeakWorkingSetSize", App->PeakWorkingSetSize) << QString();
        lines << line("AppMemPagefileUsage", App->PagefileUsage)
              << line("AppMemPeakPagefileUsage", App->PeakPagefileUsage);
    }
    return lines;
}

// The order of creation matters: Qt stacks later siblings above earlier ones, and FormCreate at
// the end works on the finished widgets.
TDlgAbout::TDlgAbout(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("DlgAbout"));
    setWindowTitle(QStringLiteral("#AboutKlarisonic"));
    constexpr int W = 520, H = 400;
    // Called first for each panel, so the painted background lies beneath the labels and buttons
    // added after it.
    auto paintBox = [](QWidget *Parent, const char *Name) {
        auto *box = new TAboutPaintBox(Parent);
        box->setObjectName(QLatin1String(Name));
        // Takes the panel's size at this moment and no layout follows later changes, so the panel
        // needs its geometry before its paint box is made.
        box->setGeometry(Parent->rect());
        return box;
    };
    auto label = [](QWidget *Parent, const char *Name, const QString &Caption, QRect At) {
        auto *l = new TClickableLabel(Caption, Parent);
        l->setObjectName(QLatin1String(Name));
        l->setGeometry(At);
        return l;
    };
    auto button = [](QWidget *Parent, const char *Name, const QString &Caption, QRect At) {
        auto *b = new TVclxButton(Parent);
        b->setObjectName(QLatin1String(Name));
        b->SetCaption(Caption);
        b->setGeometry(At);
        return b;
    };

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setGeometry(0, 0, W, 72);
    PaintBox3 = paintBox(TopPanel, "PaintBox3");
    ProgramLogoImage = label(TopPanel, "ProgramLogoImage", QStringLiteral("Klarisonic"), {10, 8, 170, 56});
    QFont logoFont = ProgramLogoImage->font();
    logoFont.setPixelSize(26);
    logoFont.setBold(true);
    logoFont.setItalic(true);
    ProgramLogoImage->setFont(logoFont);
    // Placeholder text; FormCreate clears it, and the label stays empty until SetVersion is
    // called.
    VersionLabel = label(TopPanel, "VersionLabel", QStringLiteral("Version x.xx"), {200, 12, 120, 20});
    VersionPostFixLabel = label(TopPanel, "VersionPostFixLabel", QString(), {330, 12, 150, 20});
    CopyrightLabel = label(TopPanel, "CopyrightLabel", Copyright, {200, 40, 300, 20});

    NavigationPanel = new QWidget(this);
    NavigationPanel->setObjectName(QStringLiteral("NavigationPanel"));
    NavigationPanel->setGeometry(0, 72, W, 32);
    PaintBox1 = paintBox(NavigationPanel, "PaintBox1");
    // Buttons are 82 wide at steps of 85, which leaves gaps of 3; the sixth ends at 511 of the 520
    // pixels.
    BtnInfo = button(NavigationPanel, "BtnInfo", QStringLiteral("#Info"), {4, 5, 82, 22});
    BtnPackageInfo = button(NavigationPanel, "BtnPackageInfo", QStringLiteral("#PackageInfo"), {89, 5, 82, 22});
    BtnNews = button(NavigationPanel, "BtnNews", QStringLiteral("#News"), {174, 5, 82, 22});
    BtnContact = button(NavigationPanel, "BtnContact", QStringLiteral("#Contact"), {259, 5, 82, 22});
    BtnPlugins = button(NavigationPanel, "BtnPlugins", QStringLiteral("#Plugins"), {344, 5, 82, 22});
    BtnMemory = button(NavigationPanel, "BtnMemory", QStringLiteral("#Memory"), {429, 5, 82, 22});

    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    // The panels above take 72 + 32 = 104 pixels, which leaves 296 of the 400 for this one.
    MainPanel->setGeometry(0, 104, W, H - 104);
    PaintBox2 = paintBox(MainPanel, "PaintBox2");
    ProgrammerLabel = label(MainPanel, "ProgrammerLabel", QString(), {12, 10, 240, 18});
    AddressLabel = label(MainPanel, "AddressLabel", QString(), {12, 28, 240, 18});
    CityLabel = label(MainPanel, "CityLabel", QString(), {12, 46, 240, 18});
    // The captions of this label and the next are also the targets: the click handlers read them
    // back, so changing the text changes what opens.
    URLLabel = label(MainPanel, "URLLabel", MakerWeb, {12, 70, 240, 18});
    MailLabel = label(MainPanel, "MailLabel", MakerMail, {12, 88, 240, 18});
    for (QLabel *link : {URLLabel, MailLabel}) {
        QPalette pal = link->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        link->setPalette(pal);
        link->setCursor(Qt::PointingHandCursor);
    }
    VeltraxLogoImage = label(MainPanel, "VeltraxLogoImage", QStringLiteral("VELTRAX"), {380, 10, 128, 40});
    // The tool tip doubles as storage for the address that VeltraxLogoImageClick opens.
    VeltraxLogoImage->setToolTip(MakerHome);
    VeltraxLogoImage->setCursor(Qt::PointingHandCursor);
    QFont makerFont = VeltraxLogoImage->font();
    makerFont.setPixelSize(20);
    makerFont.setBold(true);
    VeltraxLogoImage->setFont(makerFont);
    CreditsLabel = label(MainPanel, "CreditsLabel", QStringLiteral("#Credits"), {12, 114, 496, 60});
    CreditsLabel->setWordWrap(true);
    CreditsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OSVersionLabel = label(MainPanel, "OSVersionLabel", QString(), {12, 178, 496, 48});
    OSVersionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblPlugins = label(MainPanel, "lblPlugins", QStringLiteral("#lblPlugins"), {12, 232, 100, 18});
    lblPluginSplash = label(MainPanel, "lblPluginSplash", QString(), {112, 232, 300, 48});
    lblPluginSplash->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its top is 400 - 104 - 32 = 264 within the panel. ShowPage derives the height of the pages
    // from it, so moving the button resizes them.
    OKBtn = button(MainPanel, "OKBtn", QStringLiteral("Ok"), {428, H - 104 - 32, 80, 24});

    // The pages get no geometry here; ShowPage sets it each time one is shown.
    PackageInfoPanel = new QWidget(MainPanel);
    PackageInfoPanel->setObjectName(QStringLiteral("PackageInfoPanel"));
    NewsPanel = new QWidget(MainPanel);
    NewsPanel->setObjectName(QStringLiteral("NewsPanel"));
    ContactPanel = new QWidget(MainPanel);
    ContactPanel->setObjectName(QStringLiteral("ContactPanel"));
    PluginMemo = new QPlainTextEdit(MainPanel);
    PluginMemo->setObjectName(QStringLiteral("PluginMemo"));
    MemoryInfoMemo = new QPlainTextEdit(MainPanel);
    MemoryInfoMemo->setObjectName(QStringLiteral("MemoryInfoMemo"));
    // The reports line up their columns with spaces, which needs a fixed-pitch font and unwrapped
    // lines.
    for (QPlainTextEdit *memo : {PluginMemo, MemoryInfoMemo}) {
        memo->setReadOnly(true);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont mono(QStringLiteral("Monospace"));
        mono.setStyleHint(QFont::TypeWriter);
        mono.setPixelSize(11);
        memo->setFont(mono);
    }
    // Child widgets appear together with their parent unless hidden explicitly, so without this
    // the pages would cover the info labels at the first show.
    for (QWidget *page : {PackageInfoPanel, NewsPanel, ContactPanel, static_cast<QWidget *>(PluginMemo),
                          static_cast<QWidget *>(MemoryInfoMemo)})
        page->hide();

    // The members are declared as plain QWidget; the casts hold because the paintBox helper above
    // created these objects.
    auto *box1 = static_cast<TAboutPaintBox *>(PaintBox1);
    auto *box2 = static_cast<TAboutPaintBox *>(PaintBox2);
    auto *box3 = static_cast<TAboutPaintBox *>(PaintBox3);
    // Pixels run from 0 to width - 1 and height - 1, so lines drawn at the full width or height
    // would fall outside the box. Each box draws only some of its edges.
    box1->OnPaint = [](QPainter &p, QWidget *w) {
        FillGrayGradient(p, w->width(), w->height(), 204, 255);
        p.setPen(QColor(0, 0, 128));
        p.drawLine(0, 0, 0, w->height() - 1);
        p.drawLine(0, w->height() - 1, w->width() - 1, w->height() - 1);
    };
    box2->OnPaint = [](QPainter &p, QWidget *w) {
        FillGrayGradient(p, w->width(), w->height(), 204, 255);
        p.setPen(QColor(0, 0, 128));
        p.drawLine(0, w->height() - 1, w->width() - 1, w->height() - 1);
        p.drawLine(w->width() - 1, 0, w->width() - 1, w->height() - 1);
    };
    box3->OnPaint = [](QPainter &p, QWidget *w) {
        p.setPen(QColor(0, 0, 128));
        p.drawLine(0, 0, 0, w->height() - 1);
        p.drawLine(0, 0, w->width() - 1, 0);
        p.drawLine(w->width() - 1, 0, w->width() - 1, w->height() - 1);
    };
    for (TAboutPaintBox *box : {box1, box2, box3})
        box->OnClick = [this] { PaintBox1Click(); };
    // This label is a sibling lying over the paint box, not its child, so a click on it would not
    // reach the box without a handler of its own.
    static_cast<TClickableLabel *>(lblPluginSplash)->OnClick = [this] { PaintBox1Click(); };
    static_cast<TClickableLabel *>(URLLabel)->OnClick = [this] { URLLabelClick(); };
    static_cast<TClickableLabel *>(MailLabel)->OnClick = [this] { MailLabelClick(); };
    static_cast<TClickableLabel *>(VeltraxLogoImage)->OnClick = [this] { VeltraxLogoImageClick(); };
    OKBtn->OnClick = [this](QObject *) { OKBtnClick(); };
    BtnInfo->OnClick = [this](QObject *) { BtnInfoClick(); };
    BtnPackageInfo->OnClick = [this](QObject *) { BtnPackageInfoClick(); };
    BtnNews->OnClick = [this](QObject *) { BtnNewsClick(); };
    BtnContact->OnClick = [this](QObject *) { BtnContactClick(); };
    BtnPlugins->OnClick = [this](QObject *) { BtnPluginsClick(); };
    BtnMemory->OnClick = [this](QObject *) { BtnMemoryClick(); };

    // FormCreate fixes the window to this size, so it must be set before the call.
    FDesignedSize = QSize(W, H);
    FormCreate();
}

// Valid only once FormCreate has made FTexts, which is null until then.
QString TDlgAbout::Text(const QString &Key) const
{
    return FTexts->GetText(Key);
}

// Runs once, from the constructor; what must be set at each showing is in FormShow.
void TDlgAbout::FormCreate()
{
    // Done before the first show, because Qt hides a visible window when its flags change.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(FDesignedSize);
    FTexts = new TTxtRscAdapter(this);
    FTexts->SetLanguage(GetProgramLanguage());
    FTexts->SetFileName(ProgramFolder() + QStringLiteral("klsabout.txr"));

    lblPlugins->hide();
    lblPluginSplash->hide();
    // Collects the non-empty Splash texts of the plug-ins. With none, both plug-in labels stay
    // hidden.
    QStringList credits;
    TKlsPluginManager *plugins = GetPluginManager();
    for (int i = 0; i < plugins->GetCount(); ++i)
        if (!plugins->GetInfo(i)->Splash.isEmpty())
            credits << plugins->GetInfo(i)->Splash;
    if (!credits.isEmpty()) {
        lblPluginSplash->setText(credits.join(QStringLiteral("\r\n")));
        lblPlugins->show();
        lblPluginSplash->show();
    }
    VersionLabel->clear();
    VersionPostFixLabel->clear();
    QString name, edition, servicePack, full, nameAndServicePack, build, version;
    GetWindowsVersionInfo(name, edition, servicePack, full, nameAndServicePack, build, version);
    // The name and the version; the combined text would only say both
    // again (there is no service pack or edition to add here).
    const QStringList osLines{(name + QLatin1Char(' ') + edition + QLatin1Char(' ') + servicePack).simplified(),
                              QStringLiteral("Version ") + version + QStringLiteral(" [build ") + build
                                  + QLatin1Char(']')};
    // A kernel's build string can be longer than the box is wide: each line
    // keeps its start and shows that it goes on.
    const QFontMetrics metrics(OSVersionLabel->font());
    // Elided line by line, since each must fit the width by itself; only then are they joined.
    QStringList shown;
    for (const QString &line : osLines)
        shown << metrics.elidedText(line, Qt::ElideRight, OSVersionLabel->width());
    OSVersionLabel->setText(shown.join(QLatin1Char('\n')));
    SetNavigationVisible(true);
}

// Called at each show event, so it must stay harmless when repeated.
void TDlgAbout::FormShow()
{
    ProgrammerLabel->setText(MakerName);
    AddressLabel->setText(MakerStreet);
    CityLabel->setText(MakerTown);
    // The program's own picture for the logo, when it has one.
    const QString logo = ProgramFolder() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                         + QStringLiteral("top.jpg");
    // For a program file "app.exe" the picture is "apptop.jpg" beside it. If it is missing or
    // cannot be loaded, the text logo stays; otherwise the pixmap replaces the text.
    QPixmap picture;
    if (QFileInfo::exists(logo) && picture.load(logo))
        ProgramLogoImage->setPixmap(picture);
}

void TDlgAbout::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TDlgAbout::SetVersion(const QString &Version, const QString &PostFix)
{
    VersionLabel->setText(QStringLiteral("Version ") + Version);
    // The label must shrink to its text before its width is used: at x 200 with a width of 90, the
    // postfix moves to 298.
    VersionLabel->adjustSize();
    VersionPostFixLabel->setText(PostFix);
    VersionPostFixLabel->move(VersionLabel->x() + VersionLabel->width() + 8, VersionPostFixLabel->y());
}

// Affects the page buttons alone. The panel behind them and OKBtn keep their state, so a splash
// must hide OKBtn separately.
void TDlgAbout::SetNavigationVisible(bool Value)
{
    for (TVclxButton *b : {BtnInfo, BtnPackageInfo, BtnNews, BtnContact, BtnPlugins, BtnMemory})
        b->setVisible(Value);
}

void TDlgAbout::FillBrowserPage(QWidget *Panel, const QString &File)
{
    if (Panel->property("Filled").toBool())
        return;
    // The mark sits on the panel itself, so each panel is filled from the File of its first call,
    // and later calls change nothing.
    Panel->setProperty("Filled", true);
    // The callback keeps its own copy of File because it can run after this call has returned. It
    // checks for the file at that time and does nothing if it is gone.
    CreateWebBrowserOrFallback(Panel, File, [File](QObject *) {
        if (QFileInfo::exists(File))
            ShellOpen(QUrl::fromLocalFile(File));
    });
}

void TDlgAbout::ShowPage(QWidget *Page)
{
    if (FPage)
        FPage->hide();
    CopyrightLabel->setVisible(!Page);
    FPage = Page;
    // The info page has no widget of its own: it is the labels lying directly on MainPanel,
    // uncovered once the old page is hidden.
    if (!Page)
        return;
    // Gives 520 - 8 = 512 by 264 - 8 = 256 pixels, so the page ends above the OK button and leaves
    // it usable.
    Page->setGeometry(0, 0, MainPanel->width() - 8, OKBtn->y() - 8);
    // Two decimal digits with a leading zero: language 7 gives "07", and so the folder "Help07".
    const QString language = QStringLiteral("%1").arg(GetProgramLanguage(), 2, 10, QLatin1Char('0'));
    // The pages of the package lie in the help folder of the language, as
    // it is named on disk.
    if (Page == PackageInfoPanel)
        FillBrowserPage(Page, ProgramFolder() + QStringLiteral("Help") + language + QStringLiteral("/overview5.htm"));
    else if (Page == ContactPanel)
        FillBrowserPage(Page, ProgramFolder() + QStringLiteral("Help") + language + QStringLiteral("/contact.htm"));
    else if (Page == NewsPanel)
        FillBrowserPage(Page, ProgramFolder() + QStringLiteral("news") + language + QStringLiteral(".htm"));
    // The report builders are free functions without access to FTexts, so they get the lookup
    // passed in.
    const TAboutText text = [this](const QString &Key) { return Text(Key); };
    if (Page == PluginMemo) {
        QStringList filters, vstNames, vstFiles, enabled, disabled;
        ListFilterPlugins(&filters);
        QString vstPath;
        ReadVSTPluginList(vstPath, vstNames, vstFiles);
        TKlsPluginManager *plugins = GetPluginManager();
        // Splits the plug-ins by their current state, in the manager's order within each list.
        for (int i = 0; i < plugins->GetCount(); ++i)
            (plugins->GetInfo(i)->Enabled() ? enabled : disabled) << plugins->GetInfo(i)->Description;
        PluginMemo->setPlainText(
            AboutPluginLines(filters, vstNames, vstFiles, enabled, disabled, text).join(QLatin1Char('\n')));
    } else if (Page == MemoryInfoMemo) {
        TMemoryStatusEx status;
        ReadMemoryStatus(status);
        TProcessMemoryCounters app;
        // If the query fails, a null pointer is passed and the report leaves out the program's own
        // section.
        const bool appKnown = QueryProcessMemory(app, sizeof(app));
        MemoryInfoMemo->setPlainText(AboutMemoryLines(status, appKnown ? &app : nullptr, text).join(QLatin1Char('\n')));
    }
    Page->show();
    // The page shares its parent with the info labels, so it is lifted above them.
    Page->raise();
}

// With the browser window this call returns only after the window is gone; through ShellOpen it
// does not wait.
void TDlgAbout::ShowWebAddress(const QString &Address, const QString &Caption)
{
    if (IsWebBrowserAvailable()) {
        auto *browser = new TSimpleWebBrowserForm(this);
        if (browser->WebBrowser) {
            browser->setWindowTitle(Caption);
            browser->HomeURL = Address;
            browser->setWindowModality(Qt::ApplicationModal);
            // Shown modally: back here once the window is gone.
            QEventLoop loop;
            // Connected before the window is shown. The wait ends when the window object is
            // destroyed, so merely hiding it would not bring control back here.
            connect(browser, &QObject::destroyed, &loop, &QEventLoop::quit);
            browser->showMaximized();
            loop.exec();
            return;
        }
        // The form was made but has no browser inside; it is dropped unseen, and the address goes
        // the same way as without an engine.
        delete browser;
    }
    // Without the browser engine the system's browser shows it.
    ShellOpen(QUrl(Address));
}

void TDlgAbout::BtnPluginsClick()
{
    ShowPage(PluginMemo);
}

void TDlgAbout::BtnMemoryClick()
{
    ShowPage(MemoryInfoMemo);
}

// Leaves through close() so that closeEvent runs and OnClosed is reported.
void TDlgAbout::OKBtnClick()
{
    close();
}

void TDlgAbout::URLLabelClick()
{
    ShowWebAddress(URLLabel->text(), QStringLiteral("Klarisonic - Internet Browser"));
}

void TDlgAbout::MailLabelClick()
{
    ShellOpen(QUrl(QStringLiteral("mailto:") + MailLabel->text()));
}

void TDlgAbout::VeltraxLogoImageClick()
{
    ShowWebAddress(VeltraxLogoImage->toolTip(), QStringLiteral("Veltrax Homepage"));
}

// Shared by the three paint boxes and the plug-in credits label; while OK is shown the click does
// nothing. isHidden() is true only for a widget hidden itself, not for one whose parent is merely
// not on screen yet.
void TDlgAbout::PaintBox1Click()
{
    // In the splash any click closes the box.
    if (OKBtn->isHidden())
        OKBtnClick();
}

void TDlgAbout::keyPressEvent(QKeyEvent *Event)
{
    // Escape is handled here instead of by QDialog, so it takes the same way out as the OK button.
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Escape) {
        OKBtnClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TDlgAbout::closeEvent(QCloseEvent *Event)
{
    QDialog::closeEvent(Event);
    // OnClosed is called at most once per dialog, even if the box is shown and closed again. The
    // flag is set before the call, so a close from inside the callback does not report a second
    // time.
    if (!FClosedSent && OnClosed) {
        FClosedSent = true;
        OnClosed(this);
    }
}
