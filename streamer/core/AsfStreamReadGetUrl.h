#pragma once
// The ASX playlist reader: fetches a playlist and yields its entries' URLs
// and titles, with the small element and attribute readers it is built on
// (case-insensitive names, 1-based text positions). Reads at most MaxBody
// bytes and MaxEntries entries.

#include <QObject>
#include <QStringList>

#include <functional>

class THttpCli;

enum TASXGetStreamUrlError { ErrOk = 0, ErrNoASX = 1, ErrNoConnection = 2 };

// The element Name at or after Position: its attribute text and content;
// Position moves past it (0 when there is none).
void FindElement(const QString &Text, const QString &Name, int &Position, QString &Attributes, QString &Content);
void FindFirstElement(const QString &Text, const QString &Name, QString &Attributes, QString &Content);
QString GetElementText(const QString &Text, const QString &Name);
// The double-quoted value of attribute Name in an attribute text; empty when none.
QString GetAttribute(const QString &Attributes, const QString &Name);

class TASXGetStreamUrl : public QObject {
public:
    static constexpr int MaxBody = 256 * 1024;
    static constexpr int MaxEntries = 1000;

    explicit TASXGetStreamUrl(QObject *Owner = nullptr);
    ~TASXGetStreamUrl() override;

    std::function<void(TASXGetStreamUrl *Sender)> OnResult;
    TASXGetStreamUrlError Error = ErrNoConnection;
    QString MainTitle, MainAuthor, MainCopyRight;
    QStringList Title;
    QStringList URL;

    void Execute(const QString &Url);
    void Cancel();
    // Reads a playlist's text into the fields above (without firing OnResult).
    void ParsePlaylist(const QString &Body);

private:
    void HandleStateChange();
    void HandleDocEnd();

    THttpCli *FClient = nullptr;
    QString FBody;
    bool FConnected = false;
    bool FDone = false;
};
