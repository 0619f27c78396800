#pragma once
// The help window's search page: a word from all words of the help pages,
// then one of the pages holding it, shown with the word marked.

#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QTextBrowser;
class QTimer;

namespace HtmlHelpKit {
class THTMLSearchIndex;
}

class TKlsHelpSearchForm : public QWidget {
    Q_OBJECT
public:
    explicit TKlsHelpSearchForm(QWidget *parent = nullptr);
    ~TKlsHelpSearchForm() override;

    QString ProgressCaption = QStringLiteral("scanning");
    QString HelpFolder;   // ends in "/"
    QString ExcludedFile; // the generated index page
    std::function<void(const QString &)> OnStatusText;
    void SetComboBoxFont(const QFont &f);

    // Builds the index and fills the word list (the start-up timer's work).
    void StartupTimerTimer();
    // Fills the page list for the word in IndexList.
    void SearchChangeTimerTimer();
    // Shows the chosen page with the word marked.
    void RefChangeTimerTimer();

    const HtmlHelpKit::THTMLSearchIndex *Index() const { return m_index.get(); }
    // The word marked on the shown page.
    QString HitText() const { return m_hitText; }

    QWidget *TopPanel;
    QLabel *Image, *SearchLabel, *ReferenceLabel;
    QComboBox *IndexList, *RefList;
    QTextBrowser *Browser;
    QTimer *StartupTimer, *SearchChangeTimer, *RefChangeTimer, *ResizePanelTimer;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void layoutPanel();
    void selectNearestWord();

    std::unique_ptr<HtmlHelpKit::THTMLSearchIndex> m_index;
    bool m_enterMode = false;
    QString m_hitText;
};
