#pragma once
// The context development kit: in development mode every help request opens
// this dialog first, where the help author browses the pages and assigns the
// page (and anchor) the requested form or control key shall open.

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QTextBrowser;
class QUrl;
class TVclxButton;

class THtmlHelpDevelopmentKitForm : public QDialog {
    Q_OBJECT
public:
    explicit THtmlHelpDevelopmentKitForm(QWidget *parent = nullptr);

    // The start page (a path); pages are shown relative to its folder.
    void SetHomePage(const QString &Path);
    // Stores the map file and reads its keys.
    void SetContextFile(const QString &FileName);
    QString ContextFile() const { return m_contextFile; }

    // Shows the dialog modally for Key; true when closed with OK. The dialog
    // frees itself when it closes.
    bool EditContext(const QString &Key);
    // The page the shown URL and anchor selection would assign.
    QString NewAssignment() const;

    QListWidget *LinksListBox, *AnchorListBox;
    QLabel *URLLabel, *ContextPanel, *InfoPanel;
    TVclxButton *BtnBack, *BtnForward, *BtnHome, *BtnOk, *BtnCancel, *BtnDelete;
    QTextBrowser *Browser;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void navigated(const QUrl &url);
    void BtnOkClick();
    void BtnDeleteClick();

    QString m_homePage, m_key, m_contextFile, m_page;
    QStringList m_keys;
    bool m_listsFilling = false;
};
