/*
 * Fills three lists with the same choices, a "no filter" entry, plug-ins and built-in filters, and
 * stores one choice per list in RecorderFilter of the working record. The lists show names, while
 * the record holds the id of a built-in filter or the plain name of a plug-in. FilterSetting turns
 * the shown text into the stored form, and LoadControls does the reverse.
 */
#include "settings/forms/SetupRecorderFilterPage.h"

#include "filters/core/framework/FilterRegistry.h"
#include "filters/forms/framework/KlsFilter.h"
#include "filters/forms/framework/KlsFilterProcessBlock.h"
#include "filters/core/plugins/FilterPluginList.h"
#include "foundation/core/config/KlsCfgRecord.h"
#include "foundation/forms/controls/VclxButton.h"
#include "settings/forms/KlsSetup.h"
#include "settings/forms/SetupControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace setupui;

TSetupRecorderFilterPage::TSetupRecorderFilterPage(TDlgSetup &Dialog) : TSetupPage(Dialog)
{
    const char *lists[] = {"cbxAudioRecorderFilter1", "cbxAudioRecorderFilter2", "cbxAudioRecorderFilter3"};
    const char *buttons[] = {"BtnAudioRecorderFilter1", "BtnAudioRecorderFilter2", "BtnAudioRecorderFilter3"};
    auto *grid = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        cbxAudioRecorderFilter[i] = NewList(this, lists[i], {});
        cbxAudioRecorderFilter[i]->setMinimumWidth(260);
        BtnAudioRecorderFilter[i] = NewButton(this, buttons[i], QStringLiteral("#BtnAudioRecorderFilter"));
        grid->addWidget(NewLabel(this, "lblAudioRecorderFilter", QString::number(i + 1) + QLatin1Char('.')), i, 0);
        grid->addWidget(cbxAudioRecorderFilter[i], i, 1);
        grid->addWidget(BtnAudioRecorderFilter[i], i, 2);
        // The activated signal comes only from the user's choice, so filling the lists in
        // LoadControls does not write to the record.
        connect(cbxAudioRecorderFilter[i], &QComboBox::activated, this, [this, i] { cbxAudioRecorderFilterChange(i); });
        BtnAudioRecorderFilter[i]->OnClick = [this, i](QObject *) { BtnAudioRecorderFilterClick(i); };
    }
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(NewLabel(this, "lblAudioRecorderFilters", QStringLiteral("#lblAudioRecorderFilters")));
    layout->addLayout(grid);
    layout->addStretch();
}

void TSetupRecorderFilterPage::LoadControls()
{
    QStringList items = {QStringLiteral("---")};
    QStringList paths, names;
    ListRealTimePlugins(paths, names, true);
    items << names;
    for (const QString &id : RecorderFilterIds())
        items << GetFilterText(id);
    for (int i = 0; i < 3; ++i) {
        QComboBox *list = cbxAudioRecorderFilter[i];
        // LoadControls runs each time the dialog shows, so the old items have to go first or they
        // would pile up.
        list->clear();
        list->addItems(items);
        // Makes room for the whole list without scrolling, but at least 8 lines: 5 items give 8,
        // 20 items give 20.
        list->setMaxVisibleItems(std::max(8, int(items.size())));
        const QString stored = Cfg().RecorderFilter[i];
        const QString name = GetFilterText(stored);
        // A stored value without a filter text is taken as a plug-in and looked up as it stands.
        // If the list lacks it, findText gives -1 and the line below shows "---", while the record
        // keeps the stored value.
        const int index = stored.isEmpty() ? 0 : list->findText(name.isEmpty() ? stored : name);
        list->setCurrentIndex(std::max(0, index));
    }
}

QString TSetupRecorderFilterPage::FilterSetting(const QString &Text)
{
    if (Text == QLatin1String("-") || Text == QLatin1String("--") || Text == QLatin1String("---"))
        return QString();
    const QString id = FilterIdByName(Text);
    // Text that matches no built-in filter is returned unchanged, which is how plug-in names reach
    // the record.
    return id.isEmpty() ? Text : id;
}

void TSetupRecorderFilterPage::cbxAudioRecorderFilterChange(int Number)
{
    Cfg().RecorderFilter[Number] = FilterSetting(cbxAudioRecorderFilter[Number]->currentText());
}

void TSetupRecorderFilterPage::BtnAudioRecorderFilterClick(int Number)
{
    const QString id = FilterSetting(cbxAudioRecorderFilter[Number]->currentText());
    if (id.isEmpty())
        return;
    // Works on a temporary filter for the entry shown in the list, made for a rate of 44100.
    // Nothing opens for the empty entry or when no filter can be created.
    QWidget *filter = CreateRealTimeFilter(&Dialog(), id, 44100, true);
    if (!filter)
        return;
    ShowRealTimeFilterSetup(filter);
    // The dialog is passed in at creation, but the filter is deleted here so that repeated clicks
    // do not leave filters behind until the dialog goes.
    delete filter;
}
