/*
 * Builds a framed set of radio buttons and presents it as a single item index. The button group
 * uses each item's position as its id, so index lookups go straight to the group. A user's click
 * reaches OnClick through the group's signal, while SetItemIndex mutes that signal and calls
 * OnClick itself.
 */
#include "editor/forms/EditorRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget *Parent, const char *Name, const QString &Caption, const QStringList &Items,
                         int Columns)
    : QGroupBox(Caption, Parent)
    , FButtons(new QButtonGroup(this))
{
    setObjectName(QLatin1String(Name));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setSpacing(2);
    // Rounded up and filled column by column: 5 items in 2 columns give 3 rows, and item 3 starts
    // the second column.
    const int rows = (int(Items.size()) + Columns - 1) / std::max(1, Columns);
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new QRadioButton(Items[i], this);
        b->setObjectName(QLatin1String(Name) + QString::number(i));
        FButtons->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
    }
    // A switch toggles two buttons, and only the one being checked counts, so OnClick runs once.
    connect(FButtons, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
        if (Checked && !FSetting && OnClick)
            OnClick();
    });
}

int TRadioGroup::Count() const
{
    return int(FButtons->buttons().size());
}

QString TRadioGroup::ItemText(int Index) const
{
    QAbstractButton *b = FButtons->button(Index);
    return b ? b->text() : QString();
}

int TRadioGroup::ItemIndex() const
{
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int Index)
{
    if (Index == ItemIndex())
        return;
    FSetting = true;
    if (QAbstractButton *b = FButtons->button(Index)) {
        b->setChecked(true);
    } else {
        // An exclusive group refuses to uncheck its checked button, so exclusiveness is lifted
        // while clearing.
        FButtons->setExclusive(false);
        for (QAbstractButton *a : FButtons->buttons())
            a->setChecked(false);
        FButtons->setExclusive(true);
    }
    FSetting = false;
    if (OnClick)
        OnClick();
}
