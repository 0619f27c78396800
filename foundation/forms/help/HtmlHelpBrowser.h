#pragma once
// The help window: a bar of flat buttons above three pages sharing one area,
// the help page, the generated index page and the search page.

#include <QDialog>
#include <QFont>

#include <functional>

class QStackedWidget;
class QStatusBar;
class QTextBrowser;
class QTimer;
class QWidget;
class TVclxButton;
class TKlsHelpSearchForm;

enum class THelpBrowserDisplay { hbdContent, hbdIndex, hbdSearch };

class THelpBrowserForm : public QDialog {
    Q_OBJECT
public:
    explicit THelpBrowserForm(QWidget *parent = nullptr);
    ~THelpBrowserForm() override;

    // Stored before showing.
    QString HomeURL, CurrentURL, IndexURL;
    int Language = 0;
    std::function<void()> OnCloseNotify;
    std::function<void(const QString &URL, bool StayOnTop)> OnStayOnTopRequest;

    THelpBrowserDisplay Display() const { return m_display; }
    void SetDisplay(THelpBrowserDisplay d);
    void SetButtonSize(int Size);
    void SetButtonFont(const QFont &f);
    void SetComboBoxFont(const QFont &f);
    void SetCanChangeFormStyle(bool Value);
    void SetHasCloseButton(bool Value);
    void SetHasNavigationBar(bool Value);
    bool StayOnTop() const;
    void SetStayOnTop(bool Value);

    // Shows the window (a visible one is initialised again and raised).
    void ShowNonModal();
    void ShowModal();
    // Reloads the shown page (after the index page was rewritten).
    void Refresh();

    // Controls, by their form names.
    QWidget *TopPanel;
    TVclxButton *BtnBack, *BtnForward, *BtnHome, *BtnRefresh, *BtnPrint;
    TVclxButton *BtnContent, *BtnIndex, *BtnSearch, *BtnStayOnTop, *BtnClose;
    QStackedWidget *PageControl;
    QWidget *tsBrowser, *tsIndex, *tsSearch;
    QTextBrowser *WebBrowser, *WebBrowserIndex;
    QStatusBar *StatusBar;
    QTimer *SelfEnableTimer;
    TKlsHelpSearchForm *SearchForm = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void initialize();
    void applyDisplay(THelpBrowserDisplay d);
    void pageChanged();
    void layoutButtons();
    QTextBrowser *shownBrowser() const;
    void setStatus(const QString &text);
    void navigated(QTextBrowser *b, const QUrl &url);

    THelpBrowserDisplay m_display = THelpBrowserDisplay::hbdContent;
    bool m_initialized = false;
    bool m_needsNavigation = true;
    bool m_suppressStayOnTop = false;
    bool m_canChangeFormStyle = true;
    QString m_searchStatus;
    int m_buttonSize = 25;
    QFont m_comboBoxFont;
};
