/*
 * Runs the help window's search page as a chain of delayed steps. Showing the page starts
 * StartupTimer, which scans the help folder into m_index and fills the word list. A change in the
 * word box starts SearchChangeTimer, which lists the pages of that word, and a change of page
 * starts RefChangeTimer, which shows the page with the word marked. Until m_index exists the two
 * later steps return at once. HelpFolder and ExcludedFile must be set before the scan runs. Enter
 * skips the typing delay, and m_enterMode tells the search step so.
 */
#include "foundation/forms/help/HtmlHelpSearch.h"

#include "foundation/core/help/HTMLscan.h"
#include "foundation/core/help/HtmlHelpBrowserTools.h"
#include "foundation/core/help/HtmlUmlCvt.h"
#include "foundation/core/help/HtmlSearch.h"
#include "platform/core/Folders.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QStyle>
#include <cmath>
#include <QScreen>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Single-shot, so calling start() again during the wait begins it anew, and a burst of keys or
// resizes ends in one call. The owner deletes the timer.
QTimer *makeTimer(QObject *owner, const char *name, int ms)
{
    auto *t = new QTimer(owner);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    t->setSingleShot(true);
    return t;
}

// Characters that end the marked hit text.
bool endsHit(QChar c)
{
    // The bound of 32 takes in space, tab and line breaks; '<' stops the mark before the next tag.
    const char16_t u = c.unicode();
    return u <= 32 || u == '"' || u == '\'' || u == '.' || u == ':' || u == '<' || u == '=';
}

// The indexing's own progress window: the percentage and a bar on silver;
// a character typed into it stops the indexing.
class TIndexInfoWindow : public QWidget {
public:
    explicit TIndexInfoWindow(const QString &Caption)
        : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("THTMLSearchIndexInfoWindow"));
        setWindowTitle(Caption);
        // Qt does not clear the background first, so paintEvent has to cover the whole area
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        const QRect desk = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                            : QRect(0, 0, 1024, 768);
        resize(desk.width() / 3, 50);
        move(desk.center() - rect().center());
    }
    void SetPercent(int Percent)
    {
        m_percent = Percent;
        // Draws at once instead of waiting for the event loop, which the running scan holds up.
        repaint();
    }
    bool Cancelled = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(192, 192, 192));
        p.setPen(Qt::black);
        p.drawText(QRect(10, 15, 50, height() - 15), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(m_percent) + QLatin1Char('%'));
        // The bar runs from x 60 to ten pixels before the right edge. At a width of 640 and 50
        // percent its edge is 60 + 285 = 345: black up to 344, white from 346.
        const int bar = 60 + int(std::lround((width() - 70) / 100.0 * m_percent));
        p.fillRect(QRect(QPoint(60, 10), QPoint(bar - 1, 29)), Qt::black);
        p.fillRect(QRect(QPoint(bar + 1, 10), QPoint(width() - 11, 29)), Qt::white);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Keys without text, such as the arrows, do not stop the scan.
        if (!e->text().isEmpty())
            Cancelled = true;
    }

private:
    int m_percent = 0;
};

} // namespace

TKlsHelpSearchForm::TKlsHelpSearchForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KlsHelpSearchForm"));
    setWindowTitle(QStringLiteral("#Search"));
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    Image = new QLabel(TopPanel);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    Image->resize(32, 32);
    SearchLabel = new QLabel(QStringLiteral("#Search"), TopPanel);
    SearchLabel->setObjectName(QStringLiteral("SearchLabel"));
    ReferenceLabel = new QLabel(QStringLiteral("#Reference"), TopPanel);
    ReferenceLabel->setObjectName(QStringLiteral("ReferenceLabel"));
    IndexList = new QComboBox(TopPanel);
    IndexList->setObjectName(QStringLiteral("IndexList"));
    // Has to come before setCompleter and lineEdit() below, since a combo box has a line edit only
    // while it is editable.
    IndexList->setEditable(true);
    IndexList->setInsertPolicy(QComboBox::NoInsert);
    IndexList->setMaxVisibleItems(20);
    // The default completer would extend the typed text by itself; here selectNearestWord decides
    // which word it becomes.
    IndexList->setCompleter(nullptr);
    RefList = new QComboBox(TopPanel);
    RefList->setObjectName(QStringLiteral("RefList"));
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
    layout->addWidget(Browser, 1);

    StartupTimer = makeTimer(this, "StartupTimer", 220);
    SearchChangeTimer = makeTimer(this, "SearchChangeTimer", 500);
    RefChangeTimer = makeTimer(this, "RefChangeTimer", 500);
    ResizePanelTimer = makeTimer(this, "ResizePanelTimer", 55);
    connect(StartupTimer, &QTimer::timeout, this, &TKlsHelpSearchForm::StartupTimerTimer);
    connect(SearchChangeTimer, &QTimer::timeout, this, &TKlsHelpSearchForm::SearchChangeTimerTimer);
    connect(RefChangeTimer, &QTimer::timeout, this, &TKlsHelpSearchForm::RefChangeTimerTimer);
    connect(ResizePanelTimer, &QTimer::timeout, this, &TKlsHelpSearchForm::layoutPanel);

    // Emptying the box drops the pending search, so the last page list stays.
    connect(IndexList, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            SearchChangeTimer->stop();
        else
            SearchChangeTimer->start();
    });
    // Picking the word that already stands in the box changes no text, so this signal has to start
    // the search too.
    connect(IndexList, qOverload<int>(&QComboBox::activated), this, [this](int) { SearchChangeTimer->start(); });
    connect(RefList, &QComboBox::currentTextChanged, this, [this](const QString &) { RefChangeTimer->start(); });
    IndexList->lineEdit()->installEventFilter(this);
    IndexList->view()->installEventFilter(this);
    for (QTextBrowser *b : {Browser})
        connect(b, qOverload<const QUrl &>(&QTextBrowser::highlighted), this, [this](const QUrl &u) {
            if (OnStatusText)
                OnStatusText(u.toString());
        });
    layoutPanel();
}

// Defined here because the header only declares THTMLSearchIndex, and unique_ptr needs the full
// type to delete it.
TKlsHelpSearchForm::~TKlsHelpSearchForm() = default;

void TKlsHelpSearchForm::SetComboBoxFont(const QFont &f)
{
    IndexList->setFont(f);
    RefList->setFont(f);
    ResizePanelTimer->start();
}

void TKlsHelpSearchForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // A scan that was stopped early also leaves an index, so showing the page again does not
    // repeat it.
    if (!m_index)
        StartupTimer->start();
    ResizePanelTimer->start();
}

void TKlsHelpSearchForm::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    ResizePanelTimer->start();
}

// Places labels and lists in two equal columns. At a width of 800 the left edge is 12 + 32 = 44
// and a column is (800 - 56) / 2 = 372, so the second starts at 422 and ends 6 short of the edge.
// The order matters: the lists hang below their labels, the panel height follows from the word
// list, and the image is centred in that height.
void TKlsHelpSearchForm::layoutPanel()
{
    const int margin = 6;
    const int left = 2 * margin + Image->width();
    const int w = std::max(120, (width() - left - 2 * margin) / 2);
    SearchLabel->setGeometry(left, 4, w, SearchLabel->sizeHint().height());
    ReferenceLabel->setGeometry(left + margin + w, 4, w, ReferenceLabel->sizeHint().height());
    IndexList->setGeometry(left, SearchLabel->geometry().bottom() + 2, w, IndexList->sizeHint().height());
    RefList->setGeometry(left + margin + w, ReferenceLabel->geometry().bottom() + 2, w, RefList->sizeHint().height());
    TopPanel->setFixedHeight(IndexList->geometry().bottom() + 5);
    Image->move(margin, (TopPanel->height() - Image->height()) / 2);
    // An empty list reports a row height of -1; the lower bound of 1 keeps the division below
    // valid.
    const int item = std::max(1, IndexList->view() ? IndexList->view()->sizeHintForRow(0) : 16);
    const int lines = std::max(1, Browser->height() / std::max(1, item) - 1);
    IndexList->setMaxVisibleItems(lines);
    RefList->setMaxVisibleItems(lines);
}

// Blocks until the scan is finished or cancelled. On a first build m_index stays null meanwhile,
// so a search timer firing inside processEvents finds no index and returns.
void TKlsHelpSearchForm::StartupTimerTimer()
{
    StartupTimer->stop();
    TIndexInfoWindow progress(ProgressCaption);
    progress.show();
    m_index = std::make_unique<HtmlHelpKit::THTMLSearchIndex>(
        kls::withTrailingSlash(HelpFolder) + QStringLiteral("*.htm"), ExcludedFile, [&](int percent) {
            progress.SetPercent(percent);
            // Lets the key presses reach the progress window; without it Cancelled could not
            // change during the scan.
            QCoreApplication::processEvents();
            return !progress.Cancelled;
        });
    IndexList->clear();
    IndexList->addItems(m_index->WordList());
    // Filling an empty combo box selects its first word. Clearing the choice empties the box
    // again, which also stops the search that word had started.
    IndexList->setCurrentIndex(-1);
    IndexList->setFocus();
}

void TKlsHelpSearchForm::selectNearestWord()
{
    if (IndexList->currentIndex() >= 0 && IndexList->itemText(IndexList->currentIndex()) == IndexList->currentText())
        return;
    // The nearest word to what was typed: the first one not before it.
    const QString typed = IndexList->currentText().toUpper();
    // Compares in upper case: with ALPHA, BETA and GAMMA listed, "be" becomes BETA, while "zz"
    // matches nothing and stays as typed. An empty box takes the first word. This relies on the
    // list being in ascending order.
    for (int i = 0; i < IndexList->count(); ++i)
        if (IndexList->itemText(i).toUpper() >= typed) {
            IndexList->setCurrentIndex(i);
            return;
        }
}

bool TKlsHelpSearchForm::eventFilter(QObject *o, QEvent *e)
{
    // The dropped-down word list takes the keyboard: what is typed there
    // still goes on into the word box.
    if (o == IndexList->view() && (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(e);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Arrow keys carry no text and stay with the list to move its highlight. Escape and Tab do
        // carry text, so they are excluded by name.
        if (enter || (!key->text().isEmpty() && key->key() != Qt::Key_Escape && key->key() != Qt::Key_Tab)) {
            if (e->type() == QEvent::ShortcutOverride) {
                e->accept(); // comes back as a key press
                return true;
            }
            // sendEvent delivers before it returns, so a copy on the stack is enough. The copy
            // passes through this filter again as a key of the word box, which is how Enter
            // reaches the branch below.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(IndexList->lineEdit(), &copy);
            return true;
        }
    }
    if (o == IndexList->lineEdit() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (IndexList->view()->isVisible()) {
                // Closing the list would put its highlighted word in the box.
                const QString typed = IndexList->lineEdit()->text();
                IndexList->hidePopup();
                IndexList->setEditText(typed);
            }
            // Must be set before the call, which reads it to settle on a listed word and open the
            // page list.
            m_enterMode = true;
            SearchChangeTimerTimer();
            return true;
        }
        // Any other key drops the word list down (after the key has acted).
        if (!IndexList->view()->isVisible())
            QMetaObject::invokeMethod(
                IndexList,
                [list = IndexList] {
                    // Tested again because the key itself may have opened the list by the time
                    // this queued call runs.
                    if (!list->view()->isVisible())
                        list->showPopup();
                },
                Qt::QueuedConnection);
    }
    // Leaving the box turns a partly typed word into a listed one; the changed text then starts
    // the search timer.
    if (o == IndexList->lineEdit() && e->type() == QEvent::FocusOut)
        selectNearestWord();
    return QWidget::eventFilter(o, e);
}

// Runs from the timer after typing or a choice, and directly on Enter.
void TKlsHelpSearchForm::SearchChangeTimerTimer()
{
    SearchChangeTimer->stop();
    if (!m_index)
        return;
    // While the user is still typing the text is left alone; replacing it then would disturb the
    // next key.
    if (m_enterMode)
        selectNearestWord();
    // Clearing and refilling would report several text changes. With the signals blocked,
    // RefChangeTimer is started once by hand below, also when the first page is the same as before
    // but the word to mark is new.
    const QSignalBlocker block(RefList);
    RefList->clear();
    RefList->addItems(m_index->PagesOf(IndexList->currentText()));
    // With no page found the text is empty, so RefChangeTimerTimer returns and the browser keeps
    // its old page.
    RefList->setCurrentIndex(RefList->count() > 0 ? 0 : -1);
    RefChangeTimer->start();
    if (m_enterMode) {
        // Enter asked for the pages: their list opens for the keys.
        RefList->setFocus();
        RefList->showPopup();
    }
    m_enterMode = false;
}

void TKlsHelpSearchForm::RefChangeTimerTimer()
{
    RefChangeTimer->stop();
    if (!m_index || RefList->currentText().isEmpty())
        return;
    const QString page = RefList->currentText();
    bool ok = false;
    // The names are joined directly, so HelpFolder must end in "/". A page that cannot be read
    // leaves the browser unchanged.
    const QString text = HtmlHelpKit::ReadPageText(HelpFolder + page, &ok);
    if (!ok)
        return;
    // The page with an anchor before the word and the word marked in place;
    // it is shown from memory, with the help folder for its relative links.
    const int p = std::clamp(m_index->PositionOf(IndexList->currentText(), page), 0, int(text.size()));
    // For "burning.</p>" with p at the b, end stops at the dot and the hit is "burning". If p is
    // at the end of the text or on an ending character, the hit is empty.
    int end = p;
    while (end < text.size() && !endsHit(text.at(end)))
        ++end;
    // HitText gets the result of HtmlToText, while the span below keeps the page's raw characters.
    m_hitText = HtmlHelpKit::HtmlToText(text.mid(p, end - p));
    const QString marked = text.left(p) + QStringLiteral("<a name=\"_htmlhelp_searchhit_\"></a>") +
                           QStringLiteral("<span style=\"background-color:#0000c0; color:#ffffff;\">") +
                           text.mid(p, end - p) + QStringLiteral("</span>") + text.mid(end);
    Browser->setSearchPaths({HelpFolder});
    Browser->document()->setBaseUrl(QUrl::fromLocalFile(HelpFolder));
    Browser->setHtml(marked);
    // The wait gives the new document time for its layout before scrolling. With Browser as
    // context the call is dropped if the browser is destroyed first.
    QTimer::singleShot(110, Browser, [b = Browser] { b->scrollToAnchor(QStringLiteral("_htmlhelp_searchhit_")); });
    if (OnStatusText)
        OnStatusText(HtmlHelpKit::PathToFileURL(HelpFolder + page));
}
