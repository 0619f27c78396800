/*
 * Lets the user put a list of file names in order, keeping the position as a text prefix inside
 * each line. The caller passes bare names to SetItems before showing the dialog, FormShow adds the
 * prefixes, and OK cuts them off again so that Items returns bare names. Moving a line swaps two
 * texts and then renumbers; adding asks the OnAddFiles callback for names. The list widget is the
 * only store, so each method that cuts a prefix relies on its being there.
 */
#include "trackproc/forms/KlsTrkProSortFiles.h"

#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/config/KlsStrLib.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// "0001 " before each name.
constexpr int NumberWidth = 5;

// The result must start with exactly NumberWidth characters before the name, because Renumber and
// BtnOkClick cut off that many unseen. Position 12 and "a" give "0012 a".
QString Numbered(int Position, const QString &Name)
{
    return ZeroPadInt(Position, 4) + QLatin1Char(' ') + Name;
}

} // namespace

TKlsTrkProSortFiles::TKlsTrkProSortFiles(QWidget *MainForm)
    : QDialog(MainForm)
{
    setObjectName(QStringLiteral("TKlsTrkProSortFiles"));
    setWindowTitle(QStringLiteral("#Caption"));
    auto *column = new QVBoxLayout(this);
    auto *middle = new QHBoxLayout;
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    // Needed for Delete, Shift+Up and Shift+Down, which eventFilter handles while the list has the
    // focus.
    ListBox->installEventFilter(this);
    middle->addWidget(ListBox, 1);
    auto *side = new QVBoxLayout;
    auto button = [this](QBoxLayout *Layout, const char *Name, const QString &Text) {
        auto *b = new QPushButton(Text, this);
        b->setObjectName(QLatin1String(Name));
        Layout->addWidget(b);
        return b;
    };
    BtnUp = button(side, "BtnUp", QString(QChar(0x25B2)));
    BtnUp->setToolTip(QStringLiteral("#HintUp"));
    BtnDown = button(side, "BtnDown", QString(QChar(0x25BC)));
    BtnDown->setToolTip(QStringLiteral("#HintDown"));
    side->addSpacing(12);
    BtnAdd = button(side, "BtnAdd", QStringLiteral("#Add"));
    BtnRemove = button(side, "BtnRemove", QStringLiteral("#Remove"));
    BtnClear = button(side, "BtnClear", QStringLiteral("#Clear"));
    side->addStretch(1);
    middle->addLayout(side);
    column->addLayout(middle, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    BtnOk = button(bottom, "BtnOk", QStringLiteral("#Ok"));
    BtnOk->setDefault(true);
    BtnCancel = button(bottom, "BtnCancel", QStringLiteral("#Cancel"));
    column->addLayout(bottom);
    column->setContentsMargins(8, 8, 8, 8);
    resize(560, 360);

    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    // Cancelling leaves the prefixes in the lines, so Items should be read as bare names only
    // after OK.
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnUp, &QPushButton::clicked, this, [this] { BtnUpClick(); });
    connect(BtnDown, &QPushButton::clicked, this, [this] { BtnDownClick(); });
    connect(BtnAdd, &QPushButton::clicked, this, [this] { BtnAddClick(); });
    connect(BtnRemove, &QPushButton::clicked, this, [this] { BtnRemoveClick(); });
    connect(BtnClear, &QPushButton::clicked, this, [this] { BtnClearClick(); });
    // Runs after the resize above because it takes the current size as the minimum.
    FormCreate();
}

void TKlsTrkProSortFiles::FormCreate()
{
    // Until this is set FMinimum is the invalid size -1 by -1, which no real size falls below, so
    // an earlier resize event changes nothing.
    FMinimum = size();
    auto *texts = new TTxtRscAdapter(this);
    texts->SetLanguage(GetProgramLanguage());
    texts->SetFileName(ProgramFolder() + QStringLiteral("klstrackprocessorsortfiles.txr"));
    BtnOk->setEnabled(false);
}

QStringList TKlsTrkProSortFiles::Items() const
{
    QStringList items;
    for (int i = 0; i < ListBox->count(); ++i)
        items << ListBox->item(i)->text();
    return items;
}

// Expects names without prefixes and is meant to be called before the dialog is shown. Names set
// while it is open would lose their first five characters at the next renumbering or at OK.
void TKlsTrkProSortFiles::SetItems(const QStringList &Names)
{
    ListBox->clear();
    ListBox->addItems(Names);
}

// Adds a prefix without looking for an existing one: a second run would turn "0001 a" into "0001
// 0001 a".
void TKlsTrkProSortFiles::FormShow()
{
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setText(Numbered(i + 1, ListBox->item(i)->text()));
    BtnOk->setEnabled(ListBox->count() > 0);
}

void TKlsTrkProSortFiles::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // The window system sends spontaneous show events, for example on restoring a minimised
    // window. The lines are numbered by then, and the user may have moved the dialog.
    if (Event->spontaneous())
        return;
    FormShow();
    if (QWidget *main = parentWidget())
        move(main->mapToGlobal(main->rect().center()) - rect().center());
}

void TKlsTrkProSortFiles::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    // Grows only the side that is too small: 500 by 400 becomes 560 by 400. The resize event this
    // causes meets the minimum, so the calls end there.
    if (width() < FMinimum.width() || height() < FMinimum.height())
        resize(std::max(width(), FMinimum.width()), std::max(height(), FMinimum.height()));
}

void TKlsTrkProSortFiles::Renumber(int From)
{
    for (int i = std::max(0, From); i < ListBox->count(); ++i) {
        QListWidgetItem *item = ListBox->item(i);
        // Cuts the old prefix whatever its number was and writes the one for row i; each line from
        // From on must already have a prefix.
        item->setText(Numbered(i + 1, item->text().mid(NumberWidth)));
    }
}

// Swaps whole texts, prefixes included, so a Renumber from the upper row has to follow. "0001 a",
// "0002 b" becomes "0002 b", "0001 a" and only then "0001 b", "0002 a".
void TKlsTrkProSortFiles::Exchange(int A, int B)
{
    QListWidgetItem *a = ListBox->item(A);
    QListWidgetItem *b = ListBox->item(B);
    const QString text = a->text();
    a->setText(b->text());
    b->setText(text);
}

void TKlsTrkProSortFiles::BtnUpClick()
{
    const int i = ListBox->currentRow();
    // Row -1 means that no line is current; row 0 has nothing above it.
    if (i <= 0 || ListBox->count() < 2)
        return;
    Exchange(i - 1, i);
    // The selection follows the moved line, so repeated clicks carry the same file further up.
    ListBox->setCurrentRow(i - 1);
    Renumber(i - 1);
}

void TKlsTrkProSortFiles::BtnDownClick()
{
    const int i = ListBox->currentRow();
    if (i < 0 || i >= ListBox->count() - 1)
        return;
    Exchange(i, i + 1);
    ListBox->setCurrentRow(i + 1);
    Renumber(i);
}

void TKlsTrkProSortFiles::BtnAddClick()
{
    if (OnAddFiles) {
        QStringList names;
        OnAddFiles(this, names);
        // Taken before the loop, since each addItem raises the count. With three lines present the
        // first new name gets position 4.
        const int count = ListBox->count();
        for (int j = 0; j < names.size(); ++j)
            ListBox->addItem(Numbered(count + j + 1, names[j]));
        BtnOk->setEnabled(ListBox->count() > 0);
        // Return after adding accepts the list instead of adding again (a
        // button takes the focus only once it is enabled).
        if (!names.isEmpty())
            BtnOk->setFocus();
    }
    BtnOk->setEnabled(ListBox->count() > 0);
}

void TKlsTrkProSortFiles::BtnRemoveClick()
{
    const int i = ListBox->currentRow();
    if (i >= 0 && i < ListBox->count()) {
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete ListBox->takeItem(i);
        if (ListBox->count() > 0)
            ListBox->setCurrentRow(std::min(i, ListBox->count() - 1));
    }
    BtnOk->setEnabled(ListBox->count() > 0);
}

void TKlsTrkProSortFiles::BtnClearClick()
{
    ListBox->clear();
    BtnOk->setEnabled(false);
}

// Delete works with any modifiers held, while the arrows need Shift alone; Ctrl+Shift+Up does
// nothing here.
void TKlsTrkProSortFiles::ListBoxKeyUp(int Key, Qt::KeyboardModifiers Shift)
{
    if (Key == Qt::Key_Delete)
        BtnRemoveClick();
    else if (Key == Qt::Key_Up && Shift == Qt::ShiftModifier)
        BtnUpClick();
    else if (Key == Qt::Key_Down && Shift == Qt::ShiftModifier)
        BtnDownClick();
}

bool TKlsTrkProSortFiles::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == ListBox && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease)) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Masks out other flags such as the keypad one, which arrow keys carry on some platforms
        // and which would spoil the comparison with Shift alone.
        const Qt::KeyboardModifiers shift =
            key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        // Shift+Up and Shift+Down move the line, not the selection: the list
        // must not move its current line at the press before the release
        // moves the line.
        const bool moving = shift == Qt::ShiftModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down);
        if (Event->type() == QEvent::KeyRelease)
            ListBoxKeyUp(key->key(), shift);
        if (moving)
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TKlsTrkProSortFiles::BtnOkClick()
{
    // Has to come before accept, so that a caller reading Items after the dialog closes finds "a"
    // and not "0002 a".
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setText(ListBox->item(i)->text().mid(NumberWidth));
    accept();
}
