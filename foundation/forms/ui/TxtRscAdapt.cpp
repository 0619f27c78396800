/*
 * Walks an object tree and passes the visible texts of each object through a rule that returns the
 * text to show. LocalizeComponent supplies the rule that looks "#key" texts up in a table, while
 * LocalizeComponentWith takes any rule. Some texts are met twice in one walk, for instance an
 * action both through its menu and as the menu's child, so a rule should leave its own results
 * unchanged.
 */
#include "foundation/forms/ui/TxtRscAdapt.h"

#include "foundation/forms/controls/VclxButton.h"
#include "foundation/core/text/TxtRscAbstract.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

QString LocalizeText(const TTxtRscAbstract *Table, const QString &Text)
{
    if (!Table || !Text.startsWith('#'))
        return Text;
    QString key = Text;
    // "#&File" looks up "File", so a shortcut mark appears afterwards only if the table's text has
    // one. A replaced text no longer holds its key, so a later pass cannot translate it into
    // another language.
    key.remove('&');
    key.remove(0, 1);
    const QString found = Table->GetText(key);
    if (!found.isEmpty() && !found.startsWith('?'))
        return found;
    return Text;
}

namespace {

QString eachLine(const TLocalizeRule &t, const QString &text)
{
    // Each line may be a key of its own, so the rule sees them one at a time; the number of lines
    // stays the same unless the rule adds breaks.
    QStringList lines = text.split('\n');
    for (QString &line : lines)
        line = t(line);
    return lines.join('\n');
}

void localizeActions(const TLocalizeRule &t, const QList<QAction *> &actions)
{
    for (QAction *a : actions)
        a->setText(t(a->text()));
}

// The texts of one object, by the first class that matches.
void localizeOne(const TLocalizeRule &t, QObject *c)
{
    auto *w = qobject_cast<QWidget *>(c);
    if (w)
        w->setToolTip(t(w->toolTip()));

    if (auto *app = qobject_cast<QCoreApplication *>(c)) {
        Q_UNUSED(app);
        QGuiApplication::setApplicationDisplayName(t(QGuiApplication::applicationDisplayName()));
    } else if (auto *a = qobject_cast<QAction *>(c)) {
        a->setText(t(a->text()));
    } else if (!w) {
        // Actions and the application are not widgets and had to be handled above; other plain
        // objects, such as layouts and timers, end here. The branches below can rely on w.
        return;
    } else if (auto *b = qobject_cast<TVclxCustomButton *>(c)) {
        b->SetCaption(t(b->Caption()));
    } else if (auto *l = qobject_cast<QLabel *>(c)) {
        l->setText(t(l->text()));
    } else if (auto *g = qobject_cast<QGroupBox *>(c)) {
        g->setTitle(t(g->title()));
    } else if (auto *b = qobject_cast<QAbstractButton *>(c)) {
        b->setText(t(b->text()));
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(c)) {
        m->setPlainText(eachLine(t, m->toPlainText()));
    } else if (auto *m = qobject_cast<QTextEdit *>(c)) {
        m->setPlainText(eachLine(t, m->toPlainText()));
    } else if (auto *lb = qobject_cast<QListWidget *>(c)) {
        for (int i = 0; i < lb->count(); ++i)
            lb->item(i)->setText(t(lb->item(i)->text()));
    } else if (auto *cb = qobject_cast<QComboBox *>(c)) {
        // Both are read before the items change, because renaming the current item of an editable
        // box also overwrites its edit text. That text may match no item, so it goes through the
        // rule separately.
        const int current = cb->currentIndex();
        const QString edit = cb->currentText();
        for (int i = 0; i < cb->count(); ++i)
            cb->setItemText(i, t(cb->itemText(i)));
        if (cb->isEditable())
            cb->setEditText(t(edit));
        else
            cb->setCurrentIndex(current);
    } else if (auto *bar = qobject_cast<QMenuBar *>(c)) {
        localizeActions(t, bar->actions());
    } else if (auto *menu = qobject_cast<QMenu *>(c)) {
        menu->setTitle(t(menu->title()));
        localizeActions(t, menu->actions());
    } else if (auto *tabs = qobject_cast<QTabWidget *>(c)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, t(tabs->tabText(i)));
    } else if (auto *tabBar = qobject_cast<QTabBar *>(c)) {
        for (int i = 0; i < tabBar->count(); ++i)
            tabBar->setTabText(i, t(tabBar->tabText(i)));
    } else if (auto *tree = qobject_cast<QTreeWidget *>(c)) {
        // The iterator reaches items at every depth, and each item is asked for its own column
        // count.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            for (int col = 0; col < (*it)->columnCount(); ++col)
                (*it)->setText(col, t((*it)->text(col)));
    } else if (auto *e = qobject_cast<QLineEdit *>(c)) {
        e->setText(t(e->text()));
    }
    // A window's caption, after its class's own texts.
    if (w && w->isWindow())
        w->setWindowTitle(t(w->windowTitle()));
}

} // namespace

// Handles Component first and then its children, depth first. Dialogs that have a parent are
// children as well, so a form's owned windows are localised along with it.
void LocalizeComponentWith(const TLocalizeRule &Rule, QObject *Component, bool Recurse)
{
    if (!Component)
        return;
    localizeOne(Rule, Component);
    if (!Recurse)
        return;
    // Setting texts can make a widget add children; looping over a copy of the list keeps the
    // iteration valid.
    const QObjectList owned = Component->children();
    for (QObject *child : owned)
        LocalizeComponentWith(Rule, child, true);
}

void LocalizeComponent(const TTxtRscAbstract *Table, QObject *Component, bool Recurse)
{
    // Leaving early spares the walk, which would otherwise set every text again to the value it
    // has. The rule below keeps only the pointer, so the table must live until the call returns.
    if (!Table)
        return;
    LocalizeComponentWith([Table](const QString &text) { return LocalizeText(Table, text); }, Component, Recurse);
}
