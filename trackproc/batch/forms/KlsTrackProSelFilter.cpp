/*
 * Fills a two-level tree from the program's filter index and returns the filter the user picks
 * there. The constructor does the building once: texts, tree, buttons and connections. From then
 * on the tree's current item drives FSelectedFilter and the OK button, and Choose merely runs the
 * dialog and hands back that string.
 */
#include "trackproc/batch/forms/KlsTrackProSelFilter.h"

#include "filters/forms/framework/KlsFilter.h"
#include "foundation/core/config/KlsCfg.h"
#include "foundation/core/text/Txtrsc.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TTrackProcessorSelectFilterForm::TTrackProcessorSelectFilterForm(QWidget *Owner, int Language) : QDialog(Owner)
{
    setObjectName(QStringLiteral("TTrackProcessorSelectFilterForm"));
    TTxtRsc texts;
    texts.SetLanguage(Language);
    texts.SetFileName(ProgramFolder() + QStringLiteral("klstrackproselfilter.txr"));
    texts.Load();
    // A key without a text shows itself, so a gap in the text file gives a readable caption
    // instead of a blank one.
    const auto text = [&texts](const QString &Key) {
        const QString t = texts.GetText(Key);
        return t.isEmpty() ? Key : t;
    };
    setWindowTitle(text(QStringLiteral("Caption")));
    auto *label = new QLabel(text(QStringLiteral("AvailableFilters")), this);
    label->setObjectName(QStringLiteral("TreeLabel"));
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    label->setBuddy(Tree);
    // Categories keep the order of their first filter, filters the order
    // of the index.
    for (int i = 0; i < GetFilterCount(); ++i) {
        QString category, name;
        GetFilterInfo(i, category, name);
        if (name.isEmpty())
            continue;
        // The search covers top-level items only, so a filter that bears a category's name is not
        // taken for it. Entries (A, x), (B, y), (A, z) give A with x and z, then B with y.
        const auto found = Tree->findItems(category, Qt::MatchExactly);
        QTreeWidgetItem *root = found.isEmpty() ? new QTreeWidgetItem(Tree, {category}) : found.front();
        new QTreeWidgetItem(root, {name});
    }
    Tree->expandAll();
    auto *box = new QDialogButtonBox(this);
    BtnOk = box->addButton(text(QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnOk->setEnabled(false);
    BtnCancel = box->addButton(text(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *Item) {
        // An item without a parent is a category. It clears the choice, as does a null item.
        FSelectedFilter = Item && Item->parent() ? Item->text(0) : QString();
        BtnOk->setEnabled(!FSelectedFilter.isEmpty());
    });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click on a category finds the button disabled and leaves the dialog open.
        if (BtnOk->isEnabled())
            accept();
    });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *column = new QVBoxLayout(this);
    column->addWidget(label);
    column->addWidget(Tree);
    column->addWidget(box);
}

QString TTrackProcessorSelectFilterForm::Choose()
{
    // Cancel leaves the current item and FSelectedFilter as they are, so SelectedFilter can still
    // name a filter after an empty result.
    if (exec() != QDialog::Accepted)
        return QString();
    return FSelectedFilter;
}
