/*
 * Shows one TAudioMixer in a tool window with six pages: start, wizard, recording, playback,
 * configuration and information. A click on a side button sets m_page and calls pgcChange(), which
 * closes a running wizard, hides the strip panels of other pages, switches the stack and sizes the
 * window. The strip panels are built when first needed and dropped when the device changes.
 * Choices on the configuration page go into the mixer and its stored configuration. The mixer
 * reaches the dialog through hooks, which find it in a table keyed by the mixer.
 */
#include "devices/forms/AudioMixerDialog.h"

#include "devices/forms/AudioMixerElement.h"
#include "devices/forms/AudioMixerSub.h"
#include "devices/forms/AudioMixerWizardForm.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/text/FixedTxtRsc.h"
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "platform/core/DialogService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// Each row holds a key, the German text and the English text. The constructor puts the keys into
// captions and hints, and the first showEvent() has them replaced, so a new "#..." caption needs a
// row here.
const TFixedTxtRow DialogTexts[] = {
    {"#Play", "Audio-Wiedergabe-Einstellungen", "Audio Playback Settings"},
    {"#PlayChannels", "Audio-Wiedergabe Kanäle", "Audio Playback Channels"},
    {"#PlaySelection", "Audio-Wiedergabe Auswahl", "Audio Playback Selection"},
    {"#Record", "Audio-Aufnahme-Einstellungen", "Audio Recorder Settings"},
    {"#RecordChannels", "Audio-Aufnahme Kanäle", "Audio Recorder Channels"},
    {"#RecordSelection", "Audio-Aufnahme Auswahl", "Audio Recorder Selection"},
    {"#Setup", "Audio-Mixer-Einstellungen", "Audio Mixer Setup"},
    {"#Info", "Audio-Mixer-Info", "Audio Mixer Info"},
    {"#Mixer", "Audio-Mixer", "Audio Mixer"},
    {"#Device", "Gerät", "Device"},
    {"#Details", "Details", "Details"},
    {"#SaveInfo", "Audio-Mixer-Informationen in einer Datei speichern", "Save Mixer Informationen to file"},
    {"#Select", "Auswahl Audio-Mixer Funktion", "Select Audio Mixer Function"},
    {"#SelectPlay", "Audio-Mixer für die Wiedergabe konfigurieren", "Adjust Audio Mixer Playback Settings"},
    {"#SelectRecord", "Audio-Mixer für die Aufnahme konfigurieren", "Adjust Audio Mixer Recording Settings"},
    {"#SelectWizard", "Audio-Mixer Aufnahme-Assistent starten ...", "Audio Mixer Recording Wizard ..."},
    {"#Wizard", "Audio-Mixer-Aufnahme-Assistent", "Audio Mixer Recorder Wizard"},
    {"#HintBtnInfoProtocol",
     "Speichern der Audiomixer Eigenschaften in einer Log Datei.\n"
     "Nutzen Sie diese Funktion, um in Problemfällen mit dem Audiomixer\n"
     "eine Log Information an den Support des Herstellers zu senden.",
     "Save Audio Mixer Properties to Log File.\nUse this function to send debug info to the support team."},
};

// Maps a mixer to its dialog. The QPointer reads as null once the dialog is deleted, so a lookup
// cannot return a dangling pointer.
QHash<const TAudioMixer *, QPointer<TAudioMixerDialog>> &openDialogs()
{
    static QHash<const TAudioMixer *, QPointer<TAudioMixerDialog>> dialogs;
    return dialogs;
}

QStringList prefixed(const QStringList &Lines, int Blanks)
{
    QStringList out;
    const QString pad(Blanks, QLatin1Char(' '));
    for (const QString &l : Lines)
        out << pad + l;
    return out;
}

// Page numbers in the order of the page control.
int stackIndex(TAudioMixerDialogPage Page)
{
    // The numbers follow the order in which the constructor adds the pages to the stack, not the
    // order of the side buttons: the wizard has the second button but index 3.
    switch (Page) {
    case mdpWizard: return 3;
    case mdpRecord: return 2;
    case mdpPlay: return 1;
    case mdpConfig: return 4;
    case mdpInfo: return 5;
    default: return 0;
    }
}

// The pictures of the page buttons.
enum class PageGlyph { Select, Wizard, Record, Play, Setup, Info };

QImage pageGlyph(PageGlyph Kind)
{
    QImage img(24, 24, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    switch (Kind) {
    case PageGlyph::Select:
        for (int y : {6, 12, 18})
            p.drawLine(4, y, 20, y);
        break;
    case PageGlyph::Wizard:
        p.drawLine(4, 20, 16, 8);
        p.setPen(QPen(QColor(220, 160, 0), 2));
        // Four rays around the tip of the wand at (18, 6); the pair {0, -5} draws the one that
        // ends at (18, 1).
        for (const auto &[dx, dy] : {std::pair{0, -5}, {0, 5}, {-5, 0}, {5, 0}})
            p.drawLine(18, 6, 18 + dx, 6 + dy);
        break;
    case PageGlyph::Record:
        p.setBrush(QColor(210, 0, 0));
        p.drawEllipse(QPointF(12, 12), 7, 7);
        break;
    case PageGlyph::Play:
        p.setBrush(QColor(0, 150, 0));
        p.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(19, 12), QPointF(7, 20)}));
        break;
    case PageGlyph::Setup:
        // Three sliders, each given by its x and the height of its knob. The pair {7, 8} draws a
        // line at x = 7 and a knob 6 wide and 4 high from (4, 6), centred on the line.
        for (const auto &[x, knob] : {std::pair{7, 8}, {12, 15}, {17, 10}}) {
            p.drawLine(x, 4, x, 20);
            p.fillRect(x - 3, knob - 2, 6, 4, QColor(40, 40, 40));
        }
        break;
    case PageGlyph::Info:
        p.setBrush(QColor(30, 90, 200));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(12, 10, 12, 17);
        p.drawPoint(12, 7);
        break;
    }
    return img;
}

// Shared by the constructor, resizeEvent() and TopPanelResize(), which place the widgets by hand,
// so a change here moves the side bar, the pages and the device box together.
const int SideBarWidth = 44;
const int TopHeight = 30;

} // namespace

TTxtRscAbstract *CreateAudioMixerDialogTexts(int Language, QObject *Owner)
{
    auto *t = new TFixedTxtRsc(DialogTexts, int(std::size(DialogTexts)), Owner);
    t->SetLanguage(Language);
    return t;
}

QStringList DescribeMixerDestination(const TAudioMixerDestination &Destination)
{
    return {QStringLiteral("ShortName = ") + Destination.ShortName(),
            QStringLiteral("LongName  = ") + Destination.LongName(),
            QStringLiteral("Type      = ") + QString::number(Destination.TargetType()),
            QStringLiteral("Count     = ") + QString::number(Destination.GetLineCount())};
}

QStringList DescribeMixerLine(const TAudioMixerLine &Line)
{
    return {QStringLiteral("ShortName = ") + Line.ShortName(), QStringLiteral("LongName  = ") + Line.LongName(),
            QStringLiteral("Count     = ") + QString::number(Line.GetControlCount()),
            QStringLiteral("Stereo    = ") + (Line.Stereo() ? QLatin1Char('1') : QLatin1Char('0'))};
}

QStringList DescribeMixerControl(const TAudioMixerControl &Control)
{
    QStringList out{QStringLiteral("ShortName = ") + Control.ShortName(),
                    QStringLiteral("LongName  = ") + Control.LongName(),
                    QStringLiteral("Class     = ") + MixerControlClassName(Control.ControlClass()),
                    QStringLiteral("Type      = ") + MixerControlTypeName(Control.ControlType()),
                    QStringLiteral("Stereo    = ") + (Control.Stereo() ? QLatin1Char('1') : QLatin1Char('0')),
                    QStringLiteral("Minimum   = ") + QString::number(Control.Minimum()),
                    QStringLiteral("Maximum   = ") + QString::number(Control.Maximum())};
    // Two passes, so that the values stand together and the item texts follow them. A control
    // without values adds nothing after its Maximum line.
    for (int i = 0; i < Control.GetValueCount(); ++i)
        out << QStringLiteral("value[%1]  = %2").arg(i).arg(Control.GetValue(i));
    for (int i = 0; i < Control.GetValueCount(); ++i)
        out << QStringLiteral("text[%1]   = %2").arg(i).arg(Control.GetItemText(i));
    return out;
}

// Builds the text that the log button saves: nested blocks closed by "end", with the fields of a
// block indented two blanks deeper than its heading. A mixer without destinations gives just
// MIXER, its title and "end".
QStringList AudioMixerTopology(const TAudioMixer &Mixer)
{
    QStringList out{QStringLiteral("MIXER"), QStringLiteral("  Title = ") + Mixer.DialogTitle()};
    for (int d = 0; d < int(Mixer.Count()); ++d) {
        const TAudioMixerDestination *dest = Mixer.GetDestination(d);
        out << QStringLiteral("  MIXERDESTINATIONLINE") << prefixed(DescribeMixerDestination(*dest), 4);
        for (int l = 0; l < dest->GetLineCount(); ++l) {
            const TAudioMixerLine *line = dest->GetLine(l);
            out << QStringLiteral("    MIXERLINE") << prefixed(DescribeMixerLine(*line), 6);
            for (int c = 0; c < line->GetControlCount(); ++c)
                out << QStringLiteral("      MIXERCONTROL") << prefixed(DescribeMixerControl(*line->GetControl(c)), 8)
                    << QStringLiteral("      end");
            out << QStringLiteral("    end");
        }
        out << QStringLiteral("  end");
    }
    out << QStringLiteral("end");
    return out;
}

// ---- the dialog ----

TAudioMixerDialog::TAudioMixerDialog(TAudioMixer *Mixer, QWidget *Parent)
    : QDialog(Parent, Qt::Tool), m_mixer(Mixer), m_pageTimer(new QTimer(this))
{
    // Closing also deletes the dialog, so code that keeps a pointer to it past an event needs a
    // QPointer, as the table of open dialogs does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Klarisonic Mixer"));
    resize(470, 300);

    TopPanel = new QWidget(this);
    DeviceLabel = new QLabel(QStringLiteral("#Device"), TopPanel);
    DeviceLabel->setGeometry(SideBarWidth + 4, 7, 60, 16);
    coboxMixDevice = new QComboBox(TopPanel);
    coboxMixDevice->setGeometry(SideBarWidth + 66, 4, 300, 22);

    // Row 0 starts at y = 30 + 2 = 32 and row 5 at 32 + 5 * 42 = 242. The last button ends at 282,
    // inside the designed height of 300.
    auto sideButton = [this](const char *Name, const char *Hint, PageGlyph Glyph, int Row) {
        auto *b = new TVclxButton(this);
        b->setObjectName(QString::fromLatin1(Name));
        b->SetHint(QString::fromLatin1(Hint));
        b->SetGlyph(pageGlyph(Glyph));
        b->SetGroupIndex(1);
        b->setGeometry(2, TopHeight + 2 + Row * 42, SideBarWidth - 4, 40);
        return b;
    };
    BtnSelect = sideButton("BtnSelect", "#Select", PageGlyph::Select, 0);
    BtnWizard = sideButton("BtnWizard", "#Wizard", PageGlyph::Wizard, 1);
    BtnRecord = sideButton("BtnRecord", "#Record", PageGlyph::Record, 2);
    BtnPlay = sideButton("BtnPlay", "#Play", PageGlyph::Play, 3);
    BtnCfg = sideButton("BtnCfg", "#Setup", PageGlyph::Setup, 4);
    BtnInfo = sideButton("BtnInfo", "#Info", PageGlyph::Info, 5);
    const std::pair<TVclxButton *, TAudioMixerDialogPage> pages[] = {
        {BtnSelect, mdpDevice}, {BtnWizard, mdpWizard}, {BtnRecord, mdpRecord},
        {BtnPlay, mdpPlay},     {BtnCfg, mdpConfig},    {BtnInfo, mdpInfo}};
    for (const auto &[button, page] : pages) {
        // Plain copies, because before C++20 a lambda cannot capture structured bindings. They are
        // captured by value since the handler outlives this loop and the array.
        const TAudioMixerDialogPage p = page;
        TVclxButton *b = button;
        // The way into a page: m_page has to be set before pgcChange() reads it. Code elsewhere
        // that wants another page clicks the button, which keeps the pressed button and the page
        // in step.
        b->OnClick = [this, b, p](QObject *) {
            b->SetDown(true);
            m_page = p;
            pgcChange();
        };
    }

    pgc = new QStackedWidget(this);
    TabSelect = new QWidget;
    TabPlay = new QWidget;
    TabRecord = new QWidget;
    TabWizard = new QWidget;
    TabCfg = new QWidget;
    TabInfo = new QWidget;
    // The order given here fixes the numbers returned by stackIndex(); change both together.
    for (QWidget *w : {TabSelect, TabPlay, TabRecord, TabWizard, TabCfg, TabInfo})
        pgc->addWidget(w);

    auto bigButton = [this](const char *Name, const char *Caption, int Row) {
        auto *b = new TVclxButton(TabSelect);
        b->setObjectName(QString::fromLatin1(Name));
        b->SetCaption(QString::fromLatin1(Caption));
        // The device box above takes this width at its own left edge.
        b->setGeometry(8, 8 + Row * 80, 350, 70);
        return b;
    };
    BtnSelectWizard = bigButton("BtnSelectWizard", "#SelectWizard", 0);
    BtnSelectRecord = bigButton("BtnSelectRecord", "#SelectRecord", 1);
    BtnSelectPlay = bigButton("BtnSelectPlay", "#SelectPlay", 2);
    // The big buttons click their side buttons instead of changing the page themselves, so both
    // ways run the same handler.
    BtnSelectWizard->OnClick = [this](QObject *) { BtnWizard->Click(); };
    BtnSelectRecord->OnClick = [this](QObject *) { BtnRecord->Click(); };
    BtnSelectPlay->OnClick = [this](QObject *) { BtnPlay->Click(); };

    // Configuration: per side the destination (a radio list) and the strips shown.
    pgcCfg = new QTabWidget(TabCfg);
    TabCfgPlay = new QWidget;
    TabCfgRecord = new QWidget;
    pgcCfg->addTab(TabCfgPlay, QStringLiteral("#Play"));
    pgcCfg->addTab(TabCfgRecord, QStringLiteral("#Record"));
    // The two list pointers are passed by reference, so one helper fills the members of both the
    // playback and the recording tab.
    auto lists = [](QWidget *Tab, const char *ChnLabel, const char *SelLabel, QListWidget *&Chn, QListWidget *&Sel) {
        auto *l1 = new QLabel(QString::fromLatin1(ChnLabel), Tab);
        l1->setGeometry(6, 4, 220, 16);
        Chn = new QListWidget(Tab);
        Chn->setGeometry(6, 22, 220, 120);
        auto *l2 = new QLabel(QString::fromLatin1(SelLabel), Tab);
        l2->setGeometry(232, 4, 220, 16);
        Sel = new QListWidget(Tab);
        Sel->setGeometry(232, 22, 220, 120);
    };
    lists(TabCfgPlay, "#PlayChannels", "#PlaySelection", clbPlayChn, clbPlay);
    lists(TabCfgRecord, "#RecordChannels", "#RecordSelection", clbRecoChn, clbReco);
    clbPlay->setObjectName(QStringLiteral("clbPlay"));
    clbReco->setObjectName(QStringLiteral("clbReco"));
    // itemChanged also fires when code adds items or changes their flags or check marks. Code that
    // fills these lists therefore sets m_updating around its work, and the handlers return while
    // it is set.
    connect(clbPlay, &QListWidget::itemChanged, this, [this] { clbPlayClick(); });
    connect(clbReco, &QListWidget::itemChanged, this, [this] { clbRecoClick(); });
    connect(clbPlayChn, &QListWidget::itemChanged, this, [this](QListWidgetItem *i) { clbPlayChnClickCheck(i); });
    connect(clbRecoChn, &QListWidget::itemChanged, this, [this](QListWidgetItem *i) { clbRecoChnClickCheck(i); });

    // Information: the tree, the description of the chosen node, the dump.
    Splitter1 = new QSplitter(Qt::Horizontal, TabInfo);
    auto *left = new QWidget;
    auto *mixerLabel = new QLabel(QStringLiteral("#Mixer"), left);
    mixerLabel->setGeometry(0, 0, 200, 16);
    InfoTreeView = new QTreeWidget(left);
    InfoTreeView->setHeaderHidden(true);
    auto *right = new QWidget;
    DetailsLabel = new QLabel(QStringLiteral("#Details"), right);
    DetailsLabel->setGeometry(0, 0, 200, 16);
    InfoMemo = new QPlainTextEdit(right);
    InfoMemo->setReadOnly(true);
    Splitter1->addWidget(left);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 1);
    BtnInfoTreeImplode = new QPushButton(QStringLiteral("-"), TabInfo);
    BtnInfoTreeExplode = new QPushButton(QStringLiteral("+"), TabInfo);
    BtnInfoProtocol = new QPushButton(QStringLiteral("Log"), TabInfo);
    BtnInfoProtocol->setToolTip(QStringLiteral("#HintBtnInfoProtocol"));
    // Places the contents of the information page by hand. The lowest 30 pixels stay free for the
    // buttons, which start at h - 27 and are 25 high, leaving 2 pixels below them. The panes are
    // captured by value because the function is kept in m_placeInfo after the constructor ends.
    auto placeInfo = [this, left, right] {
        const int w = TabInfo->width(), h = TabInfo->height();
        // Goes first, since the tree and the memo take their sizes from the panes of the splitter.
        Splitter1->setGeometry(0, 0, w, h - 30);
        InfoTreeView->setGeometry(0, 18, left->width(), left->height() - 18);
        InfoMemo->setGeometry(0, 18, right->width(), right->height() - 18);
        BtnInfoTreeImplode->setGeometry(0, h - 27, 30, 25);
        BtnInfoTreeExplode->setGeometry(32, h - 27, 30, 25);
        BtnInfoProtocol->setGeometry(w - 80, h - 27, 80, 25);
    };
    // Moving the splitter keeps the details label over the memo.
    connect(Splitter1, &QSplitter::splitterMoved, this, placeInfo);
    m_placeInfo = placeInfo;
    // The stack can size this page at another moment than the dialog's own resizeEvent(), so the
    // page's resize events are watched too; see eventFilter().
    TabInfo->installEventFilter(this);
    connect(InfoTreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Item) { ShowInfoNode(Item); });
    connect(BtnInfoTreeImplode, &QPushButton::clicked, this, [this] {
        InfoTreeView->collapseAll();
        InfoMemo->clear();
    });
    connect(BtnInfoTreeExplode, &QPushButton::clicked, this, [this] { InfoTreeView->expandAll(); });
    connect(BtnInfoProtocol, &QPushButton::clicked, this, [this] { BtnInfoProtocolClick(); });

    // One shot of 100 ms, restarted by SetDialogPage(). It presses the page asked for last.
    m_pageTimer->setSingleShot(true);
    m_pageTimer->setInterval(100);
    connect(m_pageTimer, &QTimer::timeout, this, [this] { PressPage(m_pendingPage); });

    // The designed size, also the smallest height.
    m_designedWidth = width();
    // Taken right after the constructor's resize(470, 300), before any page has changed the size.
    // pgcChange() returns to these values for the start page and uses the height as a lower limit
    // on others.
    m_designedHeight = height();
    m_designedComboLeft = coboxMixDevice->x();
    pgcCfg->setCurrentIndex(0);
    // Device names are asked for by number until an empty one ends the list. The index in the box
    // is therefore the device number, which Reload() and coboxMixDeviceChange() rely on.
    for (int i = 0;; ++i) {
        const QString name = MixerDeviceName(i);
        if (name.isEmpty())
            break;
        coboxMixDevice->addItem(name);
    }
    // Unlike currentIndexChanged, activated is sent for a choice by the user and not for
    // setCurrentIndex(), so Reload() can set the box without switching the device.
    connect(coboxMixDevice, &QComboBox::activated, this, [this](int Index) { coboxMixDeviceChange(Index); });
    // Entered last, when the widgets exist. A later dialog for the same mixer replaces the entry,
    // which is why the destructor checks that the entry is still its own.
    openDialogs().insert(m_mixer, this);
}

TAudioMixerDialog::~TAudioMixerDialog()
{
    // The QPointer in the table still holds this object here, because it is cleared later, in the
    // base class destructors. Without the comparison a dialog could remove the entry of its
    // successor.
    if (openDialogs().value(m_mixer) == this)
        openDialogs().remove(m_mixer);
    // The wizard ends while the dialog's members still exist. The panels are then deleted here
    // rather than left to the tab pages that are their parents.
    CloseWizard();
    delete m_playPanel;
    delete m_recordPanel;
    // Covers a dialog deleted without a close event. After closeEvent() m_closedSent is set and
    // the notification is not repeated.
    if (!m_closedSent && OnClosedNotify)
        OnClosedNotify();
    if (OnDestroyedNotify)
        OnDestroyedNotify();
}

void TAudioMixerDialog::SetCaption(const QString &Suffix)
{
    const QString product = m_mixer->DialogTitle();
    setWindowTitle(Suffix.isEmpty() ? product : product + QStringLiteral(" - ") + Suffix);
}

TVclxButton *TAudioMixerDialog::PageButton(TAudioMixerDialogPage Page) const
{
    // A page without a case of its own gives the start button, so callers can use the result
    // without a null test.
    switch (Page) {
    case mdpWizard: return BtnWizard;
    case mdpRecord: return BtnRecord;
    case mdpPlay: return BtnPlay;
    case mdpConfig: return BtnCfg;
    case mdpInfo: return BtnInfo;
    default: return BtnSelect;
    }
}

void TAudioMixerDialog::SetAllowWizard(bool Value)
{
    // Withdrawing the permission also ends a wizard that is running, and CloseWizard() then tells
    // the mixer through OnEndWizard. UpdateButtons() combines the new value with whether recording
    // is possible.
    m_allowWizard = Value;
    if (!Value)
        CloseWizard();
    UpdateButtons();
}

void TAudioMixerDialog::SetDialogPage(TAudioMixerDialogPage Page)
{
    // The page is not changed at once: the request is stored and the timer restarted. Two calls
    // within 100 ms, say for playback and then recording, press just the recording button.
    m_pendingPage = Page;
    m_pageTimer->start();
}

void TAudioMixerDialog::PressPage(TAudioMixerDialogPage Page)
{
    TVclxButton *button = PageButton(Page);
    // The start, configuration and information pages can be asked for at any time. The other three
    // need their button enabled, and a request that is refused leaves the shown page as it is.
    const bool always = Page == mdpDevice || Page == mdpConfig || Page == mdpInfo;
    const bool allowed = always || (button->isEnabled() && (Page != mdpWizard || m_allowWizard));
    if (allowed)
        button->Click();
}

void TAudioMixerDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The texts are made once, at the first show, and Language is read at that moment. It has to
    // be set before then; a later change does not reach captions already replaced.
    if (!m_texts) {
        m_texts = CreateAudioMixerDialogTexts(Language, this);
        LocalizeComponent(m_texts, this, true);
        m_saveTitle = m_texts->GetText(QStringLiteral("SaveInfo"));
    }
    m_closed = false;
    // Each show reads the configuration again and begins on the start page, whichever page was
    // open before.
    Reload();
    BtnSelect->SetDown(true);
    m_page = mdpDevice;
    pgcChange();
    TopPanelResize();
}

void TAudioMixerDialog::Reload()
{
    m_mixer->ReadConfig();
    SetCaption(QString());
    // A negative device number leaves the box as it is. Setting the index does not start a device
    // change, as the box is connected through activated.
    if (coboxMixDevice->count() > 0 && m_mixer->DevNr() >= 0)
        coboxMixDevice->setCurrentIndex(m_mixer->DevNr());
    UpdateButtons();
    if (m_playPanel)
        m_playPanel->setVisible(m_page == mdpPlay);
    if (m_recordPanel)
        m_recordPanel->setVisible(m_page == mdpRecord);
}

void TAudioMixerDialog::UpdateButtons()
{
    // A side is usable when its destination exists and has at least one line. An empty mixer is
    // not asked for a destination at all.
    auto usable = [this](int Index) {
        const TAudioMixerDestination *d = m_mixer->Count() > 0 ? m_mixer->GetDestination(Index) : nullptr;
        return d && d->GetLineCount() > 0;
    };
    const bool play = usable(m_mixer->DestinationPlayIndex());
    const bool record = usable(m_mixer->DestinationRecordIndex());
    BtnPlay->setEnabled(play);
    BtnSelectPlay->setEnabled(play);
    BtnRecord->setEnabled(record);
    BtnSelectRecord->setEnabled(record);
    // The wizard serves recording, so it needs a usable recording side as well as the permission.
    BtnWizard->setEnabled(record && m_allowWizard);
    BtnSelectWizard->setEnabled(record && m_allowWizard);
}

void TAudioMixerDialog::CloseWizard()
{
    // May be called at any time; without a wizard it does nothing, so OnEndWizard is not sent
    // twice.
    if (!m_wizard)
        return;
    TAudioMixerWizardForm *wizard = m_wizard;
    // The member and both callbacks are cleared before Finish(). Otherwise the closing wizard
    // could run its handler, which moves to the recording page: a user who left the wizard by
    // clicking Playback would end up there instead.
    m_wizard = nullptr;
    wizard->OnClosedNotify = nullptr;
    wizard->OnCancelledNotify = nullptr;
    wizard->Finish();
    if (m_mixer->OnEndWizard)
        m_mixer->OnEndWizard();
}

void TAudioMixerDialog::pgcChange()
{
    // Comes first, on each page change, even when the wizard button is pressed again: the running
    // wizard ends and a new one is made.
    CloseWizard();
    if (m_playPanel && m_page != mdpPlay)
        m_playPanel->HidePanel();
    if (m_recordPanel && m_page != mdpRecord)
        m_recordPanel->HidePanel();
    pgc->setCurrentIndex(stackIndex(m_page));
    switch (m_page) {
    case mdpDevice:
        resize(m_designedWidth, m_designedHeight);
        SetCaption(QString());
        break;
    case mdpWizard: {
        SetCaption(BtnWizard->toolTip());
        m_wizard = new TAudioMixerWizardForm(TabWizard);
        // Runs when the wizard closes by itself. The click on the recording button waits in the
        // event loop, so the wizard's own code can return before pgcChange() runs. With the dialog
        // as context object the click is dropped if the dialog is gone by then.
        m_wizard->OnClosedNotify = [this] {
            m_wizard = nullptr;
            if (m_mixer->OnEndWizard)
                m_mixer->OnEndWizard();
            QTimer::singleShot(0, this, [this] { BtnRecord->Click(); });
        };
        m_wizard->OnCancelledNotify = [this] {
            // Cancelled: the start page, not the record page its close would choose.
            m_wizard->OnClosedNotify = nullptr;
            m_wizard = nullptr;
            if (m_mixer->OnEndWizard)
                m_mixer->OnEndWizard();
            QTimer::singleShot(0, this, [this] { BtnSelect->Click(); });
        };
        m_wizard->move(0, 0);
        // The mixer is handed over before show(), and the resize below then uses the wizard's
        // size. At 470 pixels the page is 470 - 48 = 422 wide, so a wizard 500 wide makes the
        // dialog 470 + 500 - 422 = 548.
        m_wizard->SetMixer(m_mixer);
        m_wizard->show();
        // The page takes the wizard's size.
        resize(width() + m_wizard->width() - TabWizard->width(), height() + m_wizard->height() - TabWizard->height());
        FitToScreen();
        // Answered by one OnEndWizard: from the closed handler, the cancelled handler or
        // CloseWizard(), whichever ends the wizard. Each clears m_wizard first, so the others then
        // find nothing to end.
        if (m_mixer->OnBeginWizard)
            m_mixer->OnBeginWizard();
        break;
    }
    case mdpInfo:
        SetCaption(BtnInfo->toolTip());
        resize(500, m_designedHeight);
        BuildInfoTree();
        // The tree is kept between visits, but the chosen node is described anew, so the memo
        // shows the present values.
        ShowInfoNode(InfoTreeView->currentItem());
        break;
    case mdpConfig: {
        SetCaption(BtnCfg->toolTip());
        // Both panels are needed although neither is shown here, because BuildPanel() also fills
        // the check list of the strips for its side.
        if (!m_playPanel)
            BuildPanel(false);
        if (!m_recordPanel)
            BuildPanel(true);
        FillChannelLists();
        // The longest list sets the height. At a dialog height of 300 and a list height of 120, 12
        // rows of 17 pixels ask for 300 + 204 - 120 + 5 = 389. Three rows would give 236, which is
        // raised to the designed height.
        const int n = std::max({int(m_mixer->Count()), clbPlay->count(), clbReco->count()});
        const int itemHeight = clbPlay->fontMetrics().height() + 2;
        resize(500, std::max(m_designedHeight, height() + n * itemHeight - clbPlay->height() + 5));
        break;
    }
    case mdpPlay:
    case mdpRecord:
        ShowPanelPage(m_page == mdpRecord);
        break;
    }
    // Called here as well, because a page change that keeps the window size sends no resize event,
    // and the device box is placed differently from page to page.
    TopPanelResize();
}

void TAudioMixerDialog::ShowPanelPage(bool RecordSide)
{
    const int index = RecordSide ? m_mixer->DestinationRecordIndex() : m_mixer->DestinationPlayIndex();
    const TAudioMixerDestination *d = m_mixer->GetDestination(index);
    SetCaption(d ? d->LongName() : QString());
    // A reference to the member, so the panel that BuildPanel() stores there is seen here without
    // reading the member again.
    TAudioMixerSub *&panel = RecordSide ? m_recordPanel : m_playPanel;
    if (!panel)
        BuildPanel(RecordSide);
    if (!panel)
        return;
    // The panel is kept between visits, so its elements are refreshed before it is measured and
    // shown.
    panel->RefreshElements();
    panel->resize(panel->NeededWidth(), panel->NeededHeight());
    panel->show();
    QWidget *page = RecordSide ? TabRecord : TabPlay;
    // The dialog grows by what the page lacks: at height 300 the page has 300 - 34 = 266, so a
    // panel of 280 gives 314. The height stays at or above the designed one, while the width may
    // shrink to 248.
    const int h = std::max(m_designedHeight, height() + panel->NeededHeight() - page->height());
    const int w = std::max(248, width() + panel->NeededWidth() - page->width());
    resize(w, h);
}

void TAudioMixerDialog::BuildPanel(bool RecordSide)
{
    TAudioMixerSub *&panel = RecordSide ? m_recordPanel : m_playPanel;
    // The pointer is cleared before processEvents(), because handlers that run there, such as
    // StripsChanged(), test it and would otherwise use the deleted panel.
    delete panel;
    panel = nullptr;
    QCoreApplication::processEvents();
    panel = new TAudioMixerSub(RecordSide ? TabRecord : TabPlay);
    panel->Flags = RecordSide ? m_mixer->RecordFlags : m_mixer->PlayFlags;
    const int index = RecordSide ? m_mixer->DestinationRecordIndex() : m_mixer->DestinationPlayIndex();
    // May be null or have no lines. The buttons of the side are then disabled, for recording
    // together with those of the wizard, and a panel is still built without a destination so that
    // callers find one.
    TAudioMixerDestination *d = m_mixer->GetDestination(index);
    if (d && d->GetLineCount() > 0) {
        UpdateButtons();
        panel->Build(d, RecordSide);
    } else {
        (RecordSide ? BtnRecord : BtnPlay)->setEnabled(false);
        (RecordSide ? BtnSelectRecord : BtnSelectPlay)->setEnabled(false);
        if (RecordSide) {
            BtnWizard->setEnabled(false);
            BtnSelectWizard->setEnabled(false);
        }
        panel->Build(nullptr, RecordSide);
    }
    // Building and showing are separate: the configuration page needs the panel just for its strip
    // list, and ShowPanelPage() is what makes it visible.
    panel->hide();
    // The strips as a check list, checked when shown.
    QListWidget *list = RecordSide ? clbReco : clbPlay;
    // Without this guard the first item added would run StripsChanged(), which would store flags
    // read from a half-filled list.
    m_updating = true;
    list->clear();
    for (size_t n = 0; n < panel->Elements().size(); ++n) {
        auto *item = new QListWidgetItem(panel->Elements()[n]->Caption(), list);
        // Bit n stands for strip n, so flags of 5 show strips 0 and 2. An int has 32 bits; from
        // strip 32 on, a strip counts as shown when all bits are set, that is at -1.
        const bool on = n >= 32 ? panel->Flags == -1 : ((uint32_t(panel->Flags) >> n) & 1u) != 0;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    m_updating = false;
}

void TAudioMixerDialog::StripsChanged(bool RecordSide)
{
    // Set while BuildPanel() fills the list; those changes are not choices by the user.
    if (m_updating)
        return;
    QListWidget *list = RecordSide ? clbReco : clbPlay;
    int flags = 0;
    // The reverse of the test in BuildPanel(): strips 0 and 2 checked give 1 + 4 = 5, and the
    // first 32 all checked give -1. The shift is done unsigned because bit 31 does not fit a
    // positive int.
    for (int n = 0; n < list->count() && n < 32; ++n)
        if (list->item(n)->checkState() == Qt::Checked)
            flags |= int(1u << n);
    if (TAudioMixerSub *panel = RecordSide ? m_recordPanel : m_playPanel) {
        // The visible strips follow at once, and the same flags then go to the mixer, from which
        // BuildPanel() takes them when it makes a new panel.
        panel->Flags = flags;
        panel->LayoutElements();
    }
    (RecordSide ? m_mixer->RecordFlags : m_mixer->PlayFlags) = flags;
    m_mixer->WriteConfig();
}

void TAudioMixerDialog::clbPlayClick()
{
    StripsChanged(false);
}

void TAudioMixerDialog::clbRecoClick()
{
    StripsChanged(true);
}

void TAudioMixerDialog::FillChannelLists()
{
    // Filled once per device; coboxMixDeviceChange() clears the mark. Later changes are made in
    // place by ChooseDestination().
    if (m_listsFilled)
        return;
    // Adding items and setting flags or check marks all send itemChanged, which must not be taken
    // for a choice of destination.
    m_updating = true;
    for (QListWidget *list : {clbPlayChn, clbRecoChn}) {
        list->clear();
        for (int d = 0; d < int(m_mixer->Count()); ++d) {
            auto *item = new QListWidgetItem(m_mixer->GetDestination(d)->LongName(), list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    const int play = m_mixer->DestinationPlayIndex(), record = m_mixer->DestinationRecordIndex();
    for (int d = 0; d < int(m_mixer->Count()); ++d) {
        clbPlayChn->item(d)->setCheckState(d == play ? Qt::Checked : Qt::Unchecked);
        clbRecoChn->item(d)->setCheckState(d == record ? Qt::Checked : Qt::Unchecked);
        // A destination used by one side is greyed out in the other list, by leaving out
        // ItemIsEnabled, so the user cannot pick it for both.
        if (d == record)
            clbPlayChn->item(d)->setFlags(Qt::ItemIsUserCheckable);
        if (d == play)
            clbRecoChn->item(d)->setFlags(Qt::ItemIsUserCheckable);
    }
    m_updating = false;
    m_listsFilled = true;
}

void TAudioMixerDialog::ChooseDestination(bool RecordSide, QListWidgetItem *Item)
{
    // Besides changes made by code, this refuses those that arrive before the lists match the
    // present device.
    if (m_updating || !m_listsFilled || !Item)
        return;
    QListWidget *list = RecordSide ? clbRecoChn : clbPlayChn;
    QListWidget *other = RecordSide ? clbPlayChn : clbRecoChn;
    const int current = RecordSide ? m_mixer->DestinationRecordIndex() : m_mixer->DestinationPlayIndex();
    // A radio list: the first checked entry other than the current one wins.
    int choice = -1;
    // With entry 0 current and entry 2 just checked, both are checked; skipping 0 finds 2.
    // Unchecking the current entry finds nothing, so choice stays -1 and is passed on as the new
    // index.
    for (int i = 0; i < list->count(); ++i)
        if (i != current && list->item(i)->checkState() == Qt::Checked) {
            choice = i;
            break;
        }
    // The loops below clear the former mark and grey out the choice in the other list. Each change
    // sends itemChanged, which would call this method again without the guard.
    m_updating = true;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(i == choice ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < other->count(); ++i)
        other->item(i)->setFlags(i == choice ? Qt::ItemIsUserCheckable : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    m_updating = false;
    // The search skips the current entry, so the two are equal just when both are -1: nothing was
    // chosen before and nothing is now.
    if (choice == current)
        return;
    // The mixer gets the index first, because UpdateButtons() and BuildPanel() read it back from
    // there. BuildPanel() refills the strip list, not the destination list whose signal is being
    // handled.
    if (RecordSide)
        m_mixer->SetDestinationRecordIndex(choice);
    else
        m_mixer->SetDestinationPlayIndex(choice);
    m_mixer->WriteConfig();
    UpdateButtons();
    BuildPanel(RecordSide);
    const int n = std::max({int(m_mixer->Count()), clbPlay->count(), clbReco->count()});
    const int itemHeight = clbPlay->fontMetrics().height() + 2;
    resize(500, std::max(m_designedHeight, height() + n * itemHeight - clbPlay->height() + 5));
}

void TAudioMixerDialog::clbPlayChnClickCheck(QListWidgetItem *Item)
{
    ChooseDestination(false, Item);
}

void TAudioMixerDialog::clbRecoChnClickCheck(QListWidgetItem *Item)
{
    ChooseDestination(true, Item);
}

void TAudioMixerDialog::BuildInfoTree()
{
    // Kept until coboxMixDeviceChange() clears the mark, so the nodes stay open or closed between
    // visits to the page.
    if (m_infoBuilt)
        return;
    InfoTreeView->clear();
    InfoMemo->clear();
    // Each node keeps the place of its object (destination, line, control;
    // -1 = none), so that its description shows the values of the moment.
    auto place = [](QTreeWidgetItem *Node, int D, int L, int C) {
        Node->setData(0, Qt::UserRole + 1, QVariantList{D, L, C});
    };
    for (int d = 0; d < int(m_mixer->Count()); ++d) {
        const TAudioMixerDestination *dest = m_mixer->GetDestination(d);
        auto *dn = new QTreeWidgetItem(InfoTreeView, {dest->LongName()});
        place(dn, d, -1, -1);
        for (int l = 0; l < dest->GetLineCount(); ++l) {
            const TAudioMixerLine *line = dest->GetLine(l);
            auto *ln = new QTreeWidgetItem(dn, {line->LongName()});
            place(ln, d, l, -1);
            for (int c = 0; c < line->GetControlCount(); ++c)
                place(new QTreeWidgetItem(ln, {line->GetControl(c)->LongName()}), d, l, c);
        }
    }
    m_infoBuilt = true;
}

QString TAudioMixerDialog::DescribeInfoNode(const QTreeWidgetItem *Node) const
{
    // The stored places are looked up again on each call instead of keeping pointers in the nodes.
    // No node, a list of another length or an object that is not found gives an empty text.
    const QVariantList at = Node ? Node->data(0, Qt::UserRole + 1).toList() : QVariantList();
    if (at.size() != 3)
        return QString();
    const TAudioMixerDestination *dest = m_mixer->GetDestination(at[0].toInt());
    if (!dest)
        return QString();
    // -1 in the second place means the node is the destination itself; the same test on the third
    // place below ends at the line.
    if (at[1].toInt() < 0)
        return DescribeMixerDestination(*dest).join(QLatin1Char('\n'));
    const TAudioMixerLine *line = dest->GetLine(at[1].toInt());
    if (!line)
        return QString();
    if (at[2].toInt() < 0)
        return DescribeMixerLine(*line).join(QLatin1Char('\n'));
    const TAudioMixerControl *control = line->GetControl(at[2].toInt());
    return control ? DescribeMixerControl(*control).join(QLatin1Char('\n')) : QString();
}

void TAudioMixerDialog::ShowInfoNode(const QTreeWidgetItem *Node)
{
    // Emptied first, so a node without a description does not leave the text of the former one.
    InfoMemo->clear();
    const QString text = DescribeInfoNode(Node);
    if (!text.isEmpty())
        InfoMemo->setPlainText(text);
}

void TAudioMixerDialog::BtnInfoProtocolClick()
{
    if (m_mixer->Count() == 0)
        return;
    kls::FileDialogRequest request;
    request.Caption = m_saveTitle;
    request.Folder = QDir::homePath() + QLatin1Char('/');
    request.FileName = QStringLiteral("AudioMixer.log");
    request.Filter = QStringLiteral("*.log;;*");
    request.Owner = this;
    const QString path = kls::dialogs().saveFileName(request);
    // No file was chosen, so nothing is written.
    if (path.isEmpty())
        return;
    // Errors while writing are not reported: the dump is a help for support.
    QFile file(path);
    // An existing file is replaced. In text mode the '\n' written below becomes the line end of
    // the platform.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    for (const QString &line : AudioMixerTopology(*m_mixer))
        out << line << '\n';
}

void TAudioMixerDialog::coboxMixDeviceChange(int Index)
{
    // Choosing the device already in use changes nothing, so its panels and page stay.
    if (Index < 0 || Index == m_mixer->DevNr())
        return;
    // Noted before CloseWizard() clears m_wizard, as it decides below whether the wizard is opened
    // again on the new device.
    const bool wizardOpen = m_wizard != nullptr;
    CloseWizard();
    const TAudioMixerDialogPage before = m_page;
    // The panels were built on destinations of the old device, so they go before ChangeDevice().
    // Both pointers are cleared before processEvents() lets other handlers run.
    delete m_playPanel;
    delete m_recordPanel;
    m_playPanel = m_recordPanel = nullptr;
    m_mixer->ChangeDevice(Index);
    QCoreApplication::processEvents();
    // The tree named the old device's objects.
    m_infoBuilt = false;
    InfoTreeView->clear();
    // The destination lists belong to the old device too. Until FillChannelLists() runs again,
    // ChooseDestination() ignores changes in them.
    m_listsFilled = false;
    m_mixer->ReadConfig();
    // Has to come before the choice of page below, which asks whether the buttons are enabled for
    // the new device.
    UpdateButtons();
    SetCaption(QString());
    // The page that was shown, when it still can be.
    if (wizardOpen && BtnWizard->isEnabled())
        BtnWizard->Click();
    else if (before != mdpDevice && before != mdpWizard && PageButton(before)->isEnabled())
        PageButton(before)->Click();
    else
        BtnSelect->Click();
}

void TAudioMixerDialog::TopPanelResize()
{
    TopPanel->setGeometry(0, 0, width(), TopHeight);
    // On the start page the device box is as wide as the big buttons less 2, so 348. On the wizard
    // page it reaches to 8 pixels from the right edge.
    if (m_page == mdpDevice) {
        DeviceLabel->show();
        coboxMixDevice->setGeometry(m_designedComboLeft, 4, BtnSelectWizard->width() - 2, 22);
    } else if (m_page == mdpWizard) {
        DeviceLabel->show();
        coboxMixDevice->setGeometry(m_designedComboLeft, 4, width() - 8 - m_designedComboLeft, 22);
    } else {
        DeviceLabel->hide();
        // Without the label the box begins right of the side bar: in a dialog 500 wide at x = 49
        // with a width of 446, ending 5 pixels before the edge.
        coboxMixDevice->setGeometry(SideBarWidth + 5, 4, width() - 5 - SideBarWidth - 5, 22);
    }
}

void TAudioMixerDialog::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // The widgets exist by now although the constructor calls resize(): Qt holds back the resize
    // event of a hidden window until it is about to be shown.
    pgc->setGeometry(SideBarWidth + 2, TopHeight + 2, width() - SideBarWidth - 4, height() - TopHeight - 4);
    pgcCfg->setGeometry(0, 0, TabCfg->width(), TabCfg->height());
    if (m_placeInfo)
        m_placeInfo();
    TopPanelResize();
}

bool TAudioMixerDialog::eventFilter(QObject *Watched, QEvent *e)
{
    // The event is observed, not consumed; the base class decides the result.
    if (Watched == TabInfo && e->type() == QEvent::Resize && m_placeInfo)
        m_placeInfo();
    return QDialog::eventFilter(Watched, e);
}

void TAudioMixerDialog::FitToScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame with title bar and borders, which is also what move() positions, so the whole
    // window is kept on the screen and not just its contents.
    QRect g = frameGeometry();
    if (g.right() > area.right())
        g.moveRight(area.right());
    if (g.bottom() > area.bottom())
        g.moveBottom(area.bottom());
    // The left and top edges are limited last, so they win when the window is too large. A frame
    // 2100 wide on an area from 0 to 1919 is first moved to -180, then back to 0, and its title
    // bar stays in reach.
    move(std::max(g.left(), area.left()), std::max(g.top(), area.top()));
}

void TAudioMixerDialog::closeEvent(QCloseEvent *e)
{
    // The wizard and the panels are closed before the owner is told, so OnClosedNotify finds them
    // finished.
    CloseWizard();
    if (m_playPanel)
        m_playPanel->close();
    if (m_recordPanel)
        m_recordPanel->close();
    m_closed = true;
    if (!m_closedSent) {
        // Set before the call, so that closing again from within the notification does not send a
        // second one.
        m_closedSent = true;
        if (OnClosedNotify)
            OnClosedNotify();
    }
    QDialog::closeEvent(e);
}

// ---- the mixer's hooks ----

TAudioMixerDialog *AudioMixerDialogOf(const TAudioMixer &Mixer)
{
    // A mixer without an entry gives an empty QPointer and so null; the hooks take that as "no
    // dialog open".
    return openDialogs().value(&Mixer).data();
}

namespace {

// Puts the dialog where the mixer's DialogPosition says; the default
// positions leave it where the system put it.
void PlaceDialog(TAudioMixerDialog *Dialog, const TAudioMixer &Mixer)
{
    // Stays invalid when no screen is found, and the dialog is then not moved.
    QRect over;
    switch (Mixer.DialogPosition()) {
    case poDesigned:
        Dialog->move(Mixer.DialogLeft, Mixer.DialogTop);
        return;
    case poScreenCenter:
    case poDesktopCenter:
        if (QScreen *screen = Dialog->screen())
            over = screen->availableGeometry();
        break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
        // A mixer whose parent is a widget uses the window holding that widget, another one the
        // active window. If there is none, or it is the dialog itself, the screen is used instead.
        const QWidget *owner = qobject_cast<const QWidget *>(Mixer.parent());
        owner = owner ? owner->window() : QApplication::activeWindow();
        if (owner && owner != Dialog)
            over = owner->frameGeometry();
        else if (QScreen *screen = Dialog->screen())
            over = screen->availableGeometry();
        break;
    }
    default:
        return;
    }
    // Centre minus half the frame: an area of 1920 x 1040 at the origin has its centre at (959,
    // 519), a frame of 470 x 300 at (234, 149), so the dialog goes to (725, 370).
    if (over.isValid())
        Dialog->move(over.center() - QRect(QPoint(), Dialog->frameGeometry().size()).center());
}

} // namespace

// Connects the mixer class with this dialog. The hooks are set for the class and not for one
// mixer, so each of them gets the mixer as an argument and looks up its dialog.
void RegisterAudioMixerDialog()
{
    TAudioMixer::DialogHooks hooks;
    hooks.Show = [](TAudioMixer &Mixer) {
        TAudioMixerDialog *dialog = AudioMixerDialogOf(Mixer);
        const bool made = !dialog;
        // Set up before show(), since the first showEvent() loads the texts by Language. The
        // window flag belongs here too, as changing it on a visible window hides that window.
        if (made) {
            dialog = new TAudioMixerDialog(&Mixer);
            dialog->ConfigFile = Mixer.ConfigFile;
            dialog->ConfigSection = Mixer.ConfigSection;
            dialog->Language = Mixer.DialogLanguage();
            dialog->SetAllowWizard(Mixer.AllowWizard());
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint, Mixer.DialogFormStyle == fsStayOnTop);
            // The dialog can outlive the mixer. The callback holds a guarded pointer and does
            // nothing once the mixer is deleted.
            QPointer<TAudioMixer> mixer(&Mixer);
            auto closed = [mixer] {
                if (mixer)
                    mixer->DialogClosed();
            };
            // Both events run the same function, so DialogClosed() can be called twice for one
            // dialog: when it closes and when it is deleted.
            dialog->OnClosedNotify = closed;
            dialog->OnDestroyedNotify = closed;
        }
        // For a dialog already visible this sends no showEvent(), so its page and its values stay
        // as they are.
        dialog->show();
        // Placed once its size is final; an open dialog follows a new
        // designed place (the caller set DialogLeft and DialogTop).
        if (made || Mixer.DialogPosition() == poDesigned)
            PlaceDialog(dialog, Mixer);
        // The keys go to it (Escape closes it), as to any window just
        // opened: a window manager does not activate a tool window by itself.
        dialog->raise();
        dialog->activateWindow();
    };
    hooks.Hide = [](TAudioMixer &Mixer) {
        if (TAudioMixerDialog *dialog = AudioMixerDialogOf(Mixer)) {
            // Cleared before close(), so the mixer hears of the closing once, from closeEvent(),
            // and not again when the dialog is deleted later.
            dialog->OnDestroyedNotify = nullptr;
            dialog->close();
        }
    };
    hooks.GetPage = [](const TAudioMixer &Mixer, TAudioMixerDialogPage &Page) {
        const TAudioMixerDialog *dialog = AudioMixerDialogOf(Mixer);
        // Without a dialog Page keeps the caller's value and the answer is false.
        if (dialog)
            Page = dialog->DialogPage();
        return dialog != nullptr;
    };
    hooks.SetPage = [](TAudioMixer &Mixer, TAudioMixerDialogPage Page) {
        if (TAudioMixerDialog *dialog = AudioMixerDialogOf(Mixer))
            dialog->SetDialogPage(Page);
    };
    // Passes changed settings to an open dialog. With no dialog there is nothing to do, because
    // the Show hook reads them when it makes one.
    hooks.Settings = [](TAudioMixer &Mixer) {
        if (TAudioMixerDialog *dialog = AudioMixerDialogOf(Mixer)) {
            dialog->Language = Mixer.DialogLanguage();
            dialog->SetAllowWizard(Mixer.AllowWizard());
            dialog->ConfigFile = Mixer.ConfigFile;
            dialog->ConfigSection = Mixer.ConfigSection;
        }
    };
    hooks.Place = [](TAudioMixer &Mixer) {
        if (TAudioMixerDialog *dialog = AudioMixerDialogOf(Mixer))
            PlaceDialog(dialog, Mixer);
    };
    TAudioMixer::SetDialogHooks(std::move(hooks));
}
