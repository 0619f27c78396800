/*
 * Lets a help author browse the pages and bind the one shown, with an optional anchor, to a
 * context key in the map file. The caller sets the home page and the map file first, then
 * EditContext opens the dialog on the key's present page. Each page change runs navigated, which
 * refills the link and anchor lists from the page's text. OK turns the shown URL and the selected
 * anchor into an assignment and Delete removes the key; these two handlers are where the map file
 * is changed.
 */
#include "foundation/forms/help/HtmlHelpDevelopmentKit.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/help/HTMLscan.h"
#include "foundation/core/help/HtmlHelpBrowserTools.h"
#include "foundation/core/help/HtmlHelpContext.h"
#include "platform/core/DialogService.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

using namespace HtmlHelpKit;

namespace {

TVclxButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new TVclxButton(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setMinimumSize(75, 25);
    return b;
}

} // namespace

THtmlHelpDevelopmentKitForm::THtmlHelpDevelopmentKitForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HtmlHelpDevelopmentKitForm"));
    setWindowTitle(QStringLiteral("HTML Help - Context Development Kit"));
    // Each request gets a fresh dialog, its key list read from the map.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 520);
    m_homePage = QStringLiteral("index.htm");

    ContextPanel = new QLabel(this);
    ContextPanel->setObjectName(QStringLiteral("ContextPanel"));
    InfoPanel = new QLabel(this);
    InfoPanel->setObjectName(QStringLiteral("InfoPanel"));
    auto *splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    auto *lists = new QWidget(splitter);
    auto *ll = new QVBoxLayout(lists);
    ll->addWidget(new QLabel(QStringLiteral("Available Links"), lists));
    LinksListBox = new QListWidget(lists);
    LinksListBox->setObjectName(QStringLiteral("LinksListBox"));
    ll->addWidget(LinksListBox, 2);
    ll->addWidget(new QLabel(QStringLiteral("Available Anchors"), lists));
    AnchorListBox = new QListWidget(lists);
    AnchorListBox->setObjectName(QStringLiteral("AnchorListBox"));
    ll->addWidget(AnchorListBox, 1);
    auto *area = new QWidget(splitter);
    auto *al = new QVBoxLayout(area);
    auto *nav = new QHBoxLayout;
    BtnBack = button(area, "BtnBack", QStringLiteral("<"));
    BtnBack->SetHint(QStringLiteral("#Back"));
    BtnForward = button(area, "BtnForward", QStringLiteral(">"));
    BtnForward->SetHint(QStringLiteral("#Forward"));
    BtnHome = button(area, "BtnHome", QStringLiteral("^"));
    BtnHome->SetHint(QStringLiteral("#Home"));
    URLLabel = new QLabel(area);
    URLLabel->setObjectName(QStringLiteral("URLLabel"));
    for (QWidget *w : {static_cast<QWidget *>(BtnBack), static_cast<QWidget *>(BtnForward),
                       static_cast<QWidget *>(BtnHome), static_cast<QWidget *>(URLLabel)})
        nav->addWidget(w);
    al->addLayout(nav);
    Browser = new QTextBrowser(area);
    Browser->setObjectName(QStringLiteral("Browser"));
    al->addWidget(Browser, 1);
    splitter->setStretchFactor(1, 2);

    auto *buttons = new QHBoxLayout;
    BtnOk = button(this, "BtnOk", QStringLiteral("&Ok"));
    BtnCancel = button(this, "BtnCancel", QStringLiteral("&Cancel"));
    BtnDelete = button(this, "BtnDelete", QStringLiteral("&Delete"));
    buttons->addWidget(ContextPanel, 1);
    buttons->addWidget(InfoPanel);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnDelete);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    BtnOk->OnClick = [this](QObject *) { BtnOkClick(); };
    BtnCancel->OnClick = [this](QObject *) { reject(); };
    BtnDelete->OnClick = [this](QObject *) { BtnDeleteClick(); };
    BtnBack->OnClick = [this](QObject *) { Browser->backward(); };
    BtnForward->OnClick = [this](QObject *) { Browser->forward(); };
    BtnHome->OnClick = [this](QObject *) { Browser->setSource(QUrl(PathToFileURL(m_homePage))); };
    // Links followed in the page, the navigation buttons and setSource calls all end in this
    // signal, so the places that change the page need not refresh the lists themselves.
    connect(Browser, &QTextBrowser::sourceChanged, this, &THtmlHelpDevelopmentKitForm::navigated);
    LinksListBox->installEventFilter(this);
    connect(LinksListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // While navigated refills the list, its rows do not yet match the page shown, so a click
        // then is ignored.
        if (m_listsFilling || !LinksListBox->isEnabled())
            return;
        // A row reads target first, so "setup.htm = Setup" gives "setup.htm", which is then looked
        // up in the home page's folder.
        const QString target = item->text().section(QStringLiteral(" = "), 0, 0);
        Browser->setSource(QUrl(PathToFileURL(QFileInfo(m_homePage).absolutePath() + '/' + target)));
    });
}

bool THtmlHelpDevelopmentKitForm::eventFilter(QObject *o, QEvent *e)
{
    // A link chosen from the list is a page of its own: an anchor chosen
    // before does not belong to it.
    if (o == LinksListBox && e->type() == QEvent::FocusIn)
        AnchorListBox->clearSelection();
    return QDialog::eventFilter(o, e);
}

// Call this before EditContext, which takes the folder of all mapped pages from this path.
void THtmlHelpDevelopmentKitForm::SetHomePage(const QString &Path)
{
    m_homePage = Path;
}

// The keys are a snapshot: EditContext decides from m_keys, not from the file, whether a key is
// new.
void THtmlHelpDevelopmentKitForm::SetContextFile(const QString &FileName)
{
    m_contextFile = FileName;
    m_keys = ContextKeys(FileName);
}

void THtmlHelpDevelopmentKitForm::navigated(const QUrl &url)
{
    LinksListBox->setEnabled(false);
    m_listsFilling = true;
    URLLabel->setText(url.toString());
    // The fragment has to go before the file is read: "setup.htm#ports" is read from "setup.htm".
    const QString page = url.adjusted(QUrl::RemoveFragment).toLocalFile();
    const QString name = QFileInfo(page).fileName();
    const QString text = ReadPageText(page);
    AnchorListBox->clear();
    AnchorListBox->addItems(ScanPageText(text, true));
    QStringList links;
    // For the index page the list holds just its own SELF row.
    if (name.compare(QLatin1String("helpindex.htm"), Qt::CaseInsensitive) != 0)
        for (const QString &e : ScanPageText(text, false)) {
            // An entry holds the link's text before the separator and its target after it. The two
            // are swapped, so that sorting goes by target and the click handler finds the target
            // in front.
            const int sep = e.indexOf(LinkSeparator);
            links << e.mid(sep + 1) + QStringLiteral(" = ") + e.left(sep);
        }
    // The page's own row is added even when nothing on it links to itself, so the loop below has a
    // row to mark.
    links << name + QStringLiteral(" = SELF");
    links.sort();
    LinksListBox->clear();
    LinksListBox->addItems(links);
    for (int i = 0; i < LinksListBox->count(); ++i)
        if (LinksListBox->item(i)->text().section(QStringLiteral(" = "), 0, 0) == name) {
            // Setting the current row does not emit itemClicked, so marking the page does not load
            // it again.
            LinksListBox->setCurrentRow(i);
            break;
        }
    m_listsFilling = false;
    LinksListBox->setEnabled(true);
}

// Opens on the page mapped to Key, or on the home page when the key is new. The result is true on
// OK even if the author declined to save, so the caller must read the map to learn the page.
bool THtmlHelpDevelopmentKitForm::EditContext(const QString &Key)
{
    m_key = Key;
    ContextPanel->setText(Key);
    InfoPanel->clear();
    const QString folder = QFileInfo(m_homePage).absolutePath() + '/';
    // A new key has an empty m_page, so OK will ask before saving any page for it.
    if (!m_keys.contains(Key, Qt::CaseInsensitive)) {
        m_keys << Key;
        InfoPanel->setText(QStringLiteral("new item"));
        m_page.clear();
        Browser->setSource(QUrl(PathToFileURL(m_homePage)));
        BtnCancel->setFocus();
    } else {
        m_page = ReadContext(m_contextFile, Key);
        const QString path = folder + m_page;
        // The mapped page may carry an anchor, which is cut off for the existence test. OK gets
        // the focus when the file is there, Cancel when it is missing.
        Browser->setSource(QUrl(PathToFileURL(path)));
        (QFileInfo::exists(path.section('#', 0, 0)) ? BtnOk : BtnCancel)->setFocus();
    }
    // With WA_DeleteOnClose set, exec() deletes the dialog before it returns, so no member may be
    // used after this call.
    return exec() == QDialog::Accepted;
}

QString THtmlHelpDevelopmentKitForm::NewAssignment() const
{
    QString url = Browser->source().adjusted(QUrl::RemoveFragment).toString();
    // Clearing the selection leaves the current item in place, so a current item alone does not
    // mean an anchor is chosen.
    if (AnchorListBox->currentItem() && AnchorListBox->currentItem()->isSelected())
        url += '#' + AnchorListBox->currentItem()->text();
    return url.mid(url.lastIndexOf('/') + 1).toLower();
}

void THtmlHelpDevelopmentKitForm::BtnOkClick()
{
    const QString page = NewAssignment();
    // An unchanged assignment closes the dialog without a question. Case is ignored because
    // NewAssignment lowers it while the map may hold capitals.
    if (page.compare(m_page, Qt::CaseInsensitive) != 0) {
        const kls::MsgResult answer =
            kls::messageBox(QStringLiteral("Save modified link \"") + m_key + QStringLiteral(" -> ") + page +
                                QStringLiteral("\" ?"),
                            windowTitle() + QStringLiteral(" - Save Link"), kls::MsgButtons::YesNoCancel,
                            kls::MsgIcon::Question);
        // Cancel returns to the open dialog. No goes on to accept() with the map untouched, so
        // help opens with the old assignment.
        if (answer == kls::MsgResult::Cancel)
            return;
        if (answer == kls::MsgResult::Yes) {
            WriteContext(m_contextFile, m_key, page);
            m_page = page;
        }
    }
    accept();
}

void THtmlHelpDevelopmentKitForm::BtnDeleteClick()
{
    const kls::MsgResult answer = kls::messageBox(
        QStringLiteral("Delete link \"") + m_key + QStringLiteral(" -> ") + m_page + QStringLiteral("\" ?"),
        windowTitle() + QStringLiteral(" - Delete Link"), kls::MsgButtons::YesNo, kls::MsgIcon::Question);
    if (answer != kls::MsgResult::Yes)
        return;
    DeleteContext(m_contextFile, m_key);
    m_keys.removeAll(m_key);
    // Closing as rejected makes EditContext return false, so the help request that opened the
    // dialog ends here instead of looking up the deleted key.
    reject();
}
