/*
 * Checks how key texts, which begin with "#", are replaced by the texts of a table file.
 * LocalizeText handles a single string, LocalizeComponent applies it to a widget and if asked to
 * everything below it, and TTxtRscAdapter does this for its owner as soon as a file has loaded.
 * The fixture writes a small table and loads it in English; the adapter tests load the same file
 * themselves to choose the language. A key that cannot be resolved stays visible as it is.
 */
#include "foundation/forms/ui/TxtRscAdapt.h"
#include "foundation/forms/ui/TxtRscAdapter.h"

#include "foundation/forms/controls/VclxButton.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Under each key stand the German and then the English text, languages 0 and 1. Question and Later
// hold entries that must not be used as texts in English.
const char *kTexts = "##VERSION\n1.0\n"
                     "#Caption\nFenster\nWindow\n"
                     "#Open\n&Öffnen\n&Open\n"
                     "#Hint\nHinweis\nA hint\n"
                     "#Item1\nEins\nOne\n"
                     "#Item2\nZwei\nTwo\n"
                     "#Question\n?(Frage)\n?(question)\n"
                     "#Later\nSpäter\n{1}\n"
                     "#Menu\n&Datei\n&File\n";

// Gives each test a freshly written table file and a TTxtRsc already loaded from it.
class LocalizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(klstest::writeAll(dir.file("form.txr"), kTexts));
        // The language is chosen before the file, so the table is loaded in English from the
        // start.
        table.SetLanguage(1);
        table.SetFileName(dir.file("form.txr"));
        // Stops here when nothing was loaded; otherwise each key would stay unchanged and the
        // tests would fail far from the cause.
        ASSERT_GT(table.GetCount(), 0);
    }
    klstest::TempFolder dir;
    TTxtRsc table;
};

TEST_F(LocalizeTest, KeyTexts)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {"#&Open", "&Open"},        // "&" removed before the lookup; the text's own accelerator comes back
        {"#Open", "&Open"},         {"#open", "&Open"}, // keys ignore case
        {"Open", "Open"},           // no key text
        {"#Missing", "#Missing"},   // a key the table lacks stays visible
        {"#Question", "#Question"}, // a text starting with "?" counts as not found
        {"#Later", "#Later"},       // marked missing in this language
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        // The file is UTF-8, so the literals are converted the same way before they are compared.
        EXPECT_EQ(LocalizeText(&table, QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
    // Without a table the text comes back unchanged.
    EXPECT_EQ(LocalizeText(nullptr, "#Open"), "#Open");
}

TEST_F(LocalizeTest, WalksTheWidgetTree)
{
    // One widget of each kind the walk has to know, all children of form and deleted with it.
    // Plain texts are mixed in to show that they are left alone.
    QDialog form;
    form.setWindowTitle("#Caption");
    auto *label = new QLabel("#Hint", &form);
    auto *plain = new QLabel("Hint", &form);
    auto *button = new TVclxButton(&form);
    button->SetCaption("#&Open");
    button->SetHint("#Hint");
    auto *group = new QGroupBox("#Caption", &form);
    // Lies in the group box and not directly in the form, so it is reached when the walk goes
    // deeper than one level.
    auto *radio = new QRadioButton("#Item1", group);
    auto *check = new QCheckBox("#Item2", &form);
    auto *push = new QPushButton("#Open", &form);
    auto *combo = new QComboBox(&form);
    combo->setEditable(true);
    combo->addItems({"#Item1", "#Item2", "plain"});
    // The text in the edit field is separate from the items and needs its own translation.
    combo->setEditText("#Item2");
    auto *list = new QListWidget(&form);
    list->addItems({"#Item1", "#Missing"});
    // A memo is translated line by line: a key must fill its line, and the free text between
    // stays.
    auto *memo = new QPlainTextEdit("#Item1\nfree text\n#Item2", &form);
    auto *edit = new QLineEdit("#Item1", &form);
    auto *tabs = new QTabWidget(&form);
    tabs->addTab(new QWidget, "#Item1");
    auto *tree = new QTreeWidget(&form);
    auto *root = new QTreeWidgetItem(tree, {"#Item1"});
    // A child item, to show that the tree's lower levels are visited too.
    new QTreeWidgetItem(root, {"#Item2"});
    auto *bar = new QMenuBar(&form);
    QMenu *file = bar->addMenu("#Menu");
    QAction *open = file->addAction("#&Open");

    // True takes in everything below the form; one call has to do for all the checks that follow.
    LocalizeComponent(&table, &form, true);

    EXPECT_EQ(form.windowTitle(), "Window");
    EXPECT_EQ(label->text(), "A hint");
    EXPECT_EQ(plain->text(), "Hint");
    EXPECT_EQ(button->Caption(), "&Open");
    EXPECT_EQ(button->Hint(), "A hint");
    EXPECT_EQ(group->title(), "Window");
    EXPECT_EQ(radio->text(), "One");
    EXPECT_EQ(check->text(), "Two");
    EXPECT_EQ(push->text(), "&Open");
    EXPECT_EQ(combo->itemText(0), "One");
    EXPECT_EQ(combo->itemText(2), "plain");
    EXPECT_EQ(combo->currentText(), "Two");
    EXPECT_EQ(list->item(0)->text(), "One");
    EXPECT_EQ(list->item(1)->text(), "#Missing");
    EXPECT_EQ(memo->toPlainText(), "One\nfree text\nTwo");
    EXPECT_EQ(edit->text(), "One");
    EXPECT_EQ(tabs->tabText(0), "One");
    EXPECT_EQ(root->text(0), "One");
    EXPECT_EQ(root->child(0)->text(0), "Two");
    EXPECT_EQ(file->title(), "&File");
    EXPECT_EQ(open->text(), "&Open");
}

TEST_F(LocalizeTest, WithoutRecursionOnlyTheComponent)
{
    // With recursion off the window's own title changes, while the label inside keeps its key.
    QWidget form;
    form.setWindowTitle("#Caption");
    auto *label = new QLabel("#Hint", &form);
    LocalizeComponent(&table, &form, false);
    EXPECT_EQ(form.windowTitle(), "Window");
    EXPECT_EQ(label->text(), "#Hint");
    LocalizeComponent(&table, nullptr, true); // nothing happens
}

TEST_F(LocalizeTest, AdapterLocalisesItsOwnerOnce)
{
    QWidget form;
    form.setWindowTitle("#Caption");
    auto *label = new QLabel("#Item1", &form);
    // The parent given here is the owner whose texts are replaced; it also deletes the adapter.
    auto *adapter = new TTxtRscAdapter(&form);
    adapter->SetLanguage(0);
    EXPECT_FALSE(adapter->Localized()); // no file yet
    // Loading the file is what starts the localising, with the language set before: 0, hence the
    // German texts.
    adapter->SetFileName(dir.file("form.txr"));
    EXPECT_TRUE(adapter->Localized());
    EXPECT_EQ(form.windowTitle(), "Fenster");
    EXPECT_EQ(label->text(), "Eins");
    EXPECT_EQ(adapter->GetText("Hint"), "Hinweis");
    // A language change reloads the table but does not localise again.
    label->setText("#Item2");
    // The label got a new key just before. It stays untranslated, while GetText already answers in
    // English.
    adapter->SetLanguage(1);
    EXPECT_EQ(adapter->GetText("Hint"), "A hint");
    EXPECT_EQ(label->text(), "#Item2");
}

TEST_F(LocalizeTest, MissingFileKeepsKeyTexts)
{
    QWidget form;
    auto *label = new QLabel("#Item1", &form);
    auto *adapter = new TTxtRscAdapter(&form);
    adapter->SetLanguage(1);
    // No such file was written to the folder, so there is nothing to load. The adapter does not
    // count as having localised, and the label keeps its key.
    adapter->SetFileName(dir.file("nothere.txr"));
    EXPECT_FALSE(adapter->Localized());
    EXPECT_EQ(label->text(), "#Item1");
}

} // namespace
