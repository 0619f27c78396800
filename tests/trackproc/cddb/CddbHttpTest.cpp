// The FREEDB client against a FREEDB server on the loopback address that the
// test starts: replies written by hand from the protocol (exact and close
// matches, no match, error codes, disc records with split and repeated keys),
// sent whole, in small delayed pieces, cut off, stalled or endless.

#include "trackproc/core/CddbHttp.h"

#include "HttpTestServer.h"
#include "platform/core/Clock.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using klstest::HttpRoute;
using klstest::HttpTestServer;

namespace {

// The table of contents used throughout, in frames of 1/75 second. With the lead-out at 30000 its
// disc id is 10018E02, the id in the request strings below.
const int TwoTracks[] = {150, 20000};
const int TwoLeadOut = 30000;

const QByteArray Cgi = "/~cddb/cddb.cgi";
// The client's default hello words and protocol level. They are part of the addresses the replies
// are registered under, so a change of the client's defaults has to be made here too.
const QByteArray Hello = "&hello=user+localhost+cda+1.0&proto=1";
// After the id come the track count, the offsets in frames and the disc length in whole seconds:
// 30000 / 75 = 400. The id's own length term is 398, since it leaves out the two seconds before
// the first track.
const QByteArray QueryTwo = Cgi + "?cmd=cddb+query+10018E02+2+150+20000+400" + Hello;
// The id is in lower case here, as the server's match lines give it, whereas a query sends it in
// upper case.
const QByteArray ReadRock = Cgi + "?cmd=cddb+read+rock+10018e02" + Hello;

// One record with the awkward cases together: a title split in the middle of a word, a lower-case
// key with blanks around "=", a track number with a leading zero, and one past the last slot.
// ExpectRecord holds the matching results, so the two must be changed together.
const QByteArray RecordReply = "210 rock 10018e02 CD database entry follows (until terminating `.')\r\n"
                               "# xmcd\r\n"
                               "#\r\n"
                               "# Track frame offsets:\r\n"
                               "#\t150\r\n"
                               "#\t20000\r\n"
                               "#\r\n"
                               "# Disc length: 400 seconds\r\n"
                               "DISCID=10018e02\r\n"
                               "DTITLE=The Artist / The Album\r\n"
                               "DYEAR=1999\r\n"
                               "DGENRE=Rock\r\n"
                               "TTITLE0=First Song\r\n"
                               "TTITLE1=A title the database splits over two li\r\n"
                               "TTITLE1=nes of the reply\r\n"
                               "ttitle3 = lower-case key\r\n"
                               "TTITLE03=leading zero\r\n"
                               "TTITLE100=beyond the record\r\n"
                               "EXTD=YEAR: 1999 ID3G: 17\r\n"
                               "EXTT0=\r\n"
                               "EXTT1=\r\n"
                               "PLAYORDER=\r\n"
                               ".\r\n";

// The header names ISO-8859-1 for whatever body is given, also for the UTF-8 record further down,
// which the client must still decode correctly.
HttpRoute Text(const QByteArray &Body)
{
    return HttpRoute::Ok(Body, "text/plain; charset=ISO-8859-1");
}

// A client whose address points at the test server. It is made anew for a case, so no error or
// record carries over from the one before.
struct TClient {
    explicit TClient(const HttpTestServer &Server)
    {
        Client.URL = Server.Url(Cgi);
    }
    // The last argument, false, sends the real disc id; true would send 00000001 in its place.
    bool Query() { return Client.Query(2, TwoTracks, TwoLeadOut, false); }
    TCDDBhttp Client;
};

void ExpectRecord(const TCDDBhttpInfo &Info)
{
    EXPECT_EQ(Info.DTitle, QStringLiteral("The Artist / The Album"));
    EXPECT_EQ(Info.Extd, QStringLiteral("YEAR: 1999 ID3G: 17"));
    EXPECT_EQ(Info.TTitle[0], QStringLiteral("First Song"));
    // The two TTITLE1 lines end in "li" and begin with "nes", so they must be joined with nothing
    // between them.
    EXPECT_EQ(Info.TTitle[1], QStringLiteral("A title the database splits over two lines of the reply"));
    EXPECT_EQ(Info.TTitle[2], QString());
    // The key is matched without regard to case, and the blanks around "=" are dropped. TTITLE03
    // must not count as track 3, or its text would be appended here.
    EXPECT_EQ(Info.TTitle[3], QStringLiteral("lower-case key"));
    EXPECT_EQ(Info.Comments[0], QStringLiteral("xmcd"));
    // A bare "#" line takes a slot with an empty text. That is why the first offset is found at
    // index 3 and the disc length at 6; slot 7 is past the last comment line.
    EXPECT_EQ(Info.Comments[1], QString());
    EXPECT_EQ(Info.Comments[3], QStringLiteral("150"));
    EXPECT_EQ(Info.Comments[6], QStringLiteral("Disc length: 400 seconds"));
    EXPECT_EQ(Info.Comments[7], QString());
}

} // namespace

TEST(CddbHttp, QueryMatches)
{
    struct TCase {
        const char *Name;
        QByteArray Reply;
        QStringList Items;
    };
    // Code 200 carries its match on the status line itself, while 210 and 211 are followed by a
    // list that ends with a single dot. Code 202 has neither and still counts as a successful
    // query.
    const TCase cases[] = {
        {"exact match", "200 rock 10018e02 The Artist / The Album\r\n", {"rock 10018e02 The Artist / The Album"}},
        {"exact matches",
         "210 Found exact matches, list follows (until terminating `.')\r\n"
         "rock 10018e02 The Artist / The Album\r\n"
         "misc 10018e02 The Artist / The Album (Live)\r\n"
         ".\r\n",
         {"rock 10018e02 The Artist / The Album", "misc 10018e02 The Artist / The Album (Live)"}},
        {"close matches",
         "211 Found inexact matches, list follows (until terminating `.')\r\n"
         "rock 10018e03 Someone / Near\r\n"
         "jazz 10018e04 Someone Else / Nearer\r\n"
         ".\r\n",
         {"rock 10018e03 Someone / Near", "jazz 10018e04 Someone Else / Nearer"}},
        {"no match", "202 No match for disc ID 10018e02.\r\n", {}},
        {"lines ended by LF only", "211 close\nrock 10018e03 A / B\n.\n", {"rock 10018e03 A / B"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        HttpTestServer server;
        server.Route(QueryTwo, Text(c.Reply));
        TClient client(server);
        ASSERT_TRUE(client.Query()) << client.Client.ErrorText().toStdString();
        EXPECT_EQ(client.Client.Items(), c.Items);
        EXPECT_EQ(client.Client.LastError(), TCDDBhttp::errNone);
        // The code is the number that starts the reply, so it is taken from the case's own text:
        // "211 Found..." gives 211.
        EXPECT_EQ(client.Client.StatusCode(), c.Reply.left(3).toInt());
    }
}

TEST(CddbHttp, QueryWithoutTheDiscIdStillSendsTheTableOfContents)
{
    HttpTestServer server;
    // The id is replaced by 00000001, but the track count, offsets and length follow as usual. The
    // reply is registered under this address, so a request with the real id would not be the one
    // it answers.
    server.Route(Cgi + "?cmd=cddb+query+00000001+2+150+20000+400" + Hello, Text("202 No match.\r\n"));
    TClient client(server);
    EXPECT_TRUE(client.Client.Query(2, TwoTracks, TwoLeadOut, true)) << client.Client.ErrorText().toStdString();
    EXPECT_TRUE(client.Client.Items().isEmpty());
}

TEST(CddbHttp, ReadsADiscRecord)
{
    HttpTestServer server;
    server.Route(ReadRock, Text(RecordReply));
    TClient client(server);
    ASSERT_TRUE(client.Client.Read(QStringLiteral("rock"), QStringLiteral("10018e02")))
        << client.Client.ErrorText().toStdString();
    ExpectRecord(client.Client.Info());
    EXPECT_EQ(CddbYearOf(client.Client.Info()), 1999);
    // Document() keeps the reply's lines as received, with the status line first and without its
    // line end.
    EXPECT_EQ(client.Client.Document().first(),
              QStringLiteral("210 rock 10018e02 CD database entry follows (until terminating `.')"));
}

TEST(CddbHttp, ReplyInSmallDelayedPiecesIsReadWhole)
{
    // Seven bytes every 3 ms: lines and keys are split across many reads.
    for (const bool length : {true, false}) {
        SCOPED_TRACE(length ? "with length" : "without length");
        HttpTestServer server;
        // The last argument decides whether the reply states its length. Without one the client
        // cannot know beforehand how much is to come, so both ways are run.
        HttpRoute route = HttpRoute::Ok(RecordReply, "text/plain", length);
        route.Piece = 7;
        route.IntervalMs = 3;
        server.Route(ReadRock, route);
        HttpRoute list = HttpRoute::Ok("211 close\r\nrock 10018e03 Someone / Near\r\njazz 10018e04 Else / Nearer\r\n.\r\n",
                                       "text/plain", length);
        list.Piece = 5;
        list.IntervalMs = 3;
        server.Route(QueryTwo, list);
        // One client makes both requests, a record and then a match list, so nothing of the first
        // reply may be left in the second.
        TClient client(server);
        ASSERT_TRUE(client.Client.Read(QStringLiteral("rock"), QStringLiteral("10018e02")))
            << client.Client.ErrorText().toStdString();
        ExpectRecord(client.Client.Info());
        ASSERT_TRUE(client.Query()) << client.Client.ErrorText().toStdString();
        EXPECT_EQ(client.Client.Items(),
                  QStringList({"rock 10018e03 Someone / Near", "jazz 10018e04 Else / Nearer"}));
    }
}

TEST(CddbHttp, LongValuesAreCutAndNonAsciiTitlesKept)
{
    const QByteArray longTitle(150, 'x');
    HttpTestServer server;
    // \xfc and \xc4 are ü and Ä in ISO-8859-1 and do not form valid UTF-8 here. A hex escape takes
    // in every hex digit that follows; these end where they should because "l" and "r" are none.
    server.Route(ReadRock, Text("210 rock 10018e02\r\nDTITLE=M\xfcller / \xc4rger\r\nTTITLE0=" + longTitle
                                + "\r\nTTITLE1=" + longTitle + "\r\nTTITLE1=" + longTitle + "\r\n.\r\n"));
    server.Route(Cgi + "?cmd=cddb+read+misc+10018e02" + Hello,
                 Text("210 misc 10018e02\r\nDTITLE=M\xc3\xbcller / \xc3\x84rger \xe2\x82\xac\r\n.\r\n"));
    TClient client(server);
    ASSERT_TRUE(client.Client.Read(QStringLiteral("rock"), QStringLiteral("10018e02")));
    EXPECT_EQ(client.Client.Info().DTitle, QStringLiteral("Müller / Ärger"));
    // A value is cut to 99 characters. The limit holds for the joined text as well: TTITLE1 comes
    // as two lines of 150 and also ends at 99.
    EXPECT_EQ(client.Client.Info().TTitle[0], QString(99, QLatin1Char('x')));
    EXPECT_EQ(client.Client.Info().TTitle[1], QString(99, QLatin1Char('x')));
    // Protocol level 6 servers send UTF-8.
    ASSERT_TRUE(client.Client.Read(QStringLiteral("misc"), QStringLiteral("10018e02")));
    // The euro sign does not exist in ISO-8859-1, so it can come out right only if the bytes were
    // read as UTF-8.
    EXPECT_EQ(client.Client.Info().DTitle, QStringLiteral("Müller / Ärger €"));
}

TEST(CddbHttp, ErrorsClearTheHeldRecordAndSayWhy)
{
    struct TCase {
        const char *Name;
        HttpRoute Route;
        TCDDBhttp::TError Error;
        const char *Says;
    };
    HttpRoute httpError = Text("Internal error\r\n");
    // An HTTP status of 500, unlike the FREEDB code 500 in the body of another case. The expected
    // text "HTTP 500" tells the two apart.
    httpError.Head.replace("200 OK", "500 Internal Server Error");
    // The reply announces its full length and the connection closes after 200 bytes, so the
    // transfer itself fails: a network error.
    HttpRoute cutShort = Text(RecordReply);
    cutShort.CloseAfter = 200;
    // The same cut without a stated length looks like a normal end of the reply. Only the missing
    // dot line shows that the record is incomplete, hence a bad reply and not a network error.
    HttpRoute cutShortNoLength = HttpRoute::Ok(RecordReply, "text/plain", false);
    cutShortNoLength.CloseAfter = 200;
    // These lines have no status line either, but the size limit must be what is reported: the
    // client has to stop receiving a reply that would never end.
    HttpRoute endless = HttpRoute::Ok("TTITLE0=again and again\r\n", "text/plain", false);
    endless.Repeat = true;
    const TCase cases[] = {
        {"no such entry", Text("401 rock 10018e02 No such CD entry in database.\r\n"), TCDDBhttp::errServer, "401"},
        {"server error", Text("402 Server error.\r\n"), TCDDBhttp::errServer, "402"},
        {"syntax error", Text("500 Command syntax error: incorrect number of arguments.\r\n"), TCDDBhttp::errServer,
         "500"},
        {"HTTP error", httpError, TCDDBhttp::errServer, "HTTP 500"},
        {"garbage", Text("<html><body>Not a FREEDB server</body></html>\r\n"), TCDDBhttp::errBadReply,
         "status line"},
        {"empty reply", Text(""), TCDDBhttp::errBadReply, "status line"},
        {"record without its end", Text("210 rock 10018e02\r\nDTITLE=Half\r\n"), TCDDBhttp::errBadReply,
         "ends early"},
        {"closed before its length", cutShort, TCDDBhttp::errNetwork, "failed"},
        {"closed without a length", cutShortNoLength, TCDDBhttp::errBadReply, "ends early"},
        {"endless reply", endless, TCDDBhttp::errTooLarge, "longer than"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        HttpTestServer server;
        server.Route(ReadRock, c.Route);
        server.Route(Cgi + "?cmd=cddb+read+misc+10018e02" + Hello, Text(RecordReply));
        TClient client(server);
        // Loads a good record first; without it the checks for empty fields at the end would pass
        // even if a failed read cleared nothing.
        ASSERT_TRUE(client.Client.Read(QStringLiteral("misc"), QStringLiteral("10018e02")));
        EXPECT_FALSE(client.Client.Read(QStringLiteral("rock"), QStringLiteral("10018e02")));
        EXPECT_EQ(client.Client.LastError(), c.Error) << client.Client.ErrorText().toStdString();
        EXPECT_TRUE(client.Client.ErrorText().contains(QLatin1String(c.Says)))
            << client.Client.ErrorText().toStdString();
        // The earlier disc's record is not this one's.
        EXPECT_EQ(client.Client.Info().DTitle, QString());
        EXPECT_EQ(client.Client.Info().TTitle[0], QString());
    }
}

TEST(CddbHttp, QueryErrorsGiveNoMatches)
{
    struct TCase {
        const char *Name;
        QByteArray Reply;
        TCDDBhttp::TError Error;
    };
    // The last case has the right code but no match behind it, so "200" alone is not enough for
    // success.
    const TCase cases[] = {
        {"syntax error", "500 Command syntax error\r\n", TCDDBhttp::errServer},
        {"no handshake", "409 No handshake\r\n", TCDDBhttp::errServer},
        {"list without its end", "211 close\r\nrock 10018e03 A / B\r\n", TCDDBhttp::errBadReply},
        {"no status", "rock 10018e03 A / B\r\n", TCDDBhttp::errBadReply},
        {"exact match without the match", "200\r\n", TCDDBhttp::errBadReply},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        HttpTestServer server;
        server.Route(QueryTwo, Text(c.Reply));
        TClient client(server);
        EXPECT_FALSE(client.Query());
        EXPECT_EQ(client.Client.LastError(), c.Error) << client.Client.ErrorText().toStdString();
        // The list without its end did deliver one line. It must not be offered as a match, since
        // an incomplete list is an error as a whole.
        EXPECT_TRUE(client.Client.Items().isEmpty());
    }
}

TEST(CddbHttp, StalledServerTimesOutAndCancelEnds)
{
    HttpTestServer server;
    HttpRoute stall = Text(RecordReply);
    // Forty bytes end inside the status line, so the client has nothing to act on and must wait.
    stall.StallAfter = 40;
    server.Route(ReadRock, stall);
    server.Route(Cgi + "?cmd=cddb+read+misc+10018e02" + Hello, Text(RecordReply));
    {
        TClient client(server);
        // This read comes before the virtual clock is put in place and leaves a record that the
        // timed-out read must clear.
        ASSERT_TRUE(client.Client.Read(QStringLiteral("misc"), QStringLiteral("10018e02")));
        kls::VirtualClock clock;
        kls::ScopedClock use(clock);
        client.Client.Timeout = 5000;
        int waits = 0;
        // Called while a request is waiting. It moves the virtual clock by 100 ms a time, so the
        // timeout is reached without five real seconds passing.
        client.Client.OnWait = [&] {
            ++waits;
            clock.advance(100);
        };
        EXPECT_FALSE(client.Client.Read(QStringLiteral("rock"), QStringLiteral("10018e02")));
        EXPECT_EQ(client.Client.LastError(), TCDDBhttp::errTimeout);
        EXPECT_TRUE(client.Client.ErrorText().contains(QLatin1String("5 seconds")))
            << client.Client.ErrorText().toStdString();
        // 5000 ms in steps of 100 ms need at least 50 waits; fewer would mean that the client gave
        // up early.
        EXPECT_GE(waits, 50);
        EXPECT_EQ(client.Client.Info().DTitle, QString());
    }
    {
        TClient client(server);
        int waits = 0;
        // Starts as true, so the check below fails unless the nested read was really tried and
        // returned false.
        bool nested = true;
        client.Client.OnWait = [&] {
            // A second request started from the caller's events is refused.
            if (++waits == 5)
                nested = client.Client.Read(QStringLiteral("misc"), QStringLiteral("10018e02"));
            // Cancelled well after the nested attempt at the fifth wait, which shows that the
            // refused request did not end the running one.
            if (waits == 20)
                client.Client.Cancel();
        };
        EXPECT_FALSE(client.Client.Read(QStringLiteral("rock"), QStringLiteral("10018e02")));
        EXPECT_EQ(client.Client.LastError(), TCDDBhttp::errCancelled);
        EXPECT_FALSE(nested);
        EXPECT_EQ(client.Client.Info().DTitle, QString());
        // The next request runs again.
        client.Client.OnWait = nullptr;
        ASSERT_TRUE(client.Client.Read(QStringLiteral("misc"), QStringLiteral("10018e02")));
        ExpectRecord(client.Client.Info());
    }
}

TEST(CddbHttp, NoServerListening)
{
    // Port 0 lets the system pick a free port. Once the probe is closed this test has no listener
    // there, so the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    TCDDBhttp client;
    client.URL = QStringLiteral("http://127.0.0.1:%1/~cddb/cddb.cgi").arg(port);
    EXPECT_FALSE(client.Query(2, TwoTracks, TwoLeadOut, false));
    EXPECT_EQ(client.LastError(), TCDDBhttp::errNetwork);
    EXPECT_FALSE(client.ErrorText().isEmpty());
}

TEST(CddbHttp, WordsFromARepliedLineCannotChangeTheRequest)
{
    HttpTestServer server;
    server.Route(ReadRock, Text(RecordReply));
    TClient client(server);
    // Each pair has one bad word: a category that is empty or holds "&", a blank or a path, or an
    // id that is not exactly eight hex digits. "+" is refused as well, because it separates the
    // words of a command.
    const std::pair<const char *, const char *> bad[] = {
        {"rock&cmd=quit", "10018e02"}, {"../rock", "10018e02"},  {"rock", "10018e02+x"},
        {"rock", "10018e0"},           {"rock", "10018e02&a=b"}, {"", "10018e02"},
        {"rock", "1001 8e02"},         {"ro ck", "10018e02"},
    };
    for (const auto &[category, id] : bad) {
        EXPECT_FALSE(client.Client.Read(QString::fromLatin1(category), QString::fromLatin1(id))) << category << id;
        EXPECT_EQ(client.Client.LastError(), TCDDBhttp::errBadArgument);
    }
    // The words are checked before a connection is used: none of the refused reads has reached the
    // server.
    EXPECT_TRUE(server.Requests().isEmpty());
    // The user's hello words are encoded, not taken as parts of the address.
    client.Client.UserName = QStringLiteral("a b&c");
    // The blank becomes %20 and "&" becomes %26, while the "+" between the hello words stays a
    // separator. Left as it is, the "&" would start a new parameter.
    server.Route(Cgi + "?cmd=cddb+read+rock+10018e02&hello=a%20b%26c+localhost+cda+1.0&proto=1", Text(RecordReply));
    EXPECT_TRUE(client.Client.Read(QStringLiteral("rock"), QStringLiteral("10018e02")))
        << client.Client.ErrorText().toStdString();
}

TEST(CddbHttp, BadTableOfContentsSendsNothing)
{
    HttpTestServer server;
    TClient client(server);
    const int backwards[] = {20000, 150};
    EXPECT_FALSE(client.Client.Query(2, backwards, TwoLeadOut, false));
    EXPECT_FALSE(client.Client.Query(0, TwoTracks, TwoLeadOut, false));
    // The lead-out at 10000 lies before the second track at 20000. The calls above fail for
    // descending offsets and for a count of zero.
    EXPECT_FALSE(client.Client.Query(2, TwoTracks, 10000, false));
    EXPECT_EQ(client.Client.LastError(), TCDDBhttp::errBadArgument);
    EXPECT_TRUE(server.Requests().isEmpty());
}
