/*
 * Checks how ASX playlists are read, from the text scanner up to a fetch over HTTP. The first test
 * drives the free functions that find elements and attributes, the second hands whole playlists to
 * one reader, and the third lets a reader download from a loopback server and waits for its
 * callback.
 */
#include "streamer/core/AsfStreamReadGetUrl.h"

#include "HttpTestServer.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(AsxReader, ElementsAndAttributes)
{
    const QString text = "<ASX><Title> Main\n\tName </title><EntryRef href=\"r\"/><entry><ref x=\"1\"/></entry></ASX>";
    // Positions count from 1, hence the position - 1 in each mid(). Each call resumes where the
    // previous one stopped, and 0 reports that no further element was found.
    int position = 1;
    QString attributes, content;
    FindElement(text, "entry", position, attributes, content);
    EXPECT_EQ(attributes, "Ref href=\"r\"") << "an EntryRef element matches a search for entry";
    EXPECT_EQ(content, "");
    EXPECT_EQ(text.mid(position - 1, 1), ">") << "Position stands after the slash";
    FindElement(text, "entry", position, attributes, content);
    EXPECT_EQ(content, "<ref x=\"1\"/>");
    EXPECT_EQ(text.mid(position - 1, 6), "></ASX");
    FindElement(text, "entry", position, attributes, content);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(GetElementText(text, "TITLE"), "Main  Name");
    // A start below 1 searches from the beginning. The unclosed element's content runs to the end
    // of the seven characters, leaving the position one past them, at 8.
    position = -5;
    FindElement("<a>open", "a", position, attributes, content);
    EXPECT_EQ(content, "open");
    EXPECT_EQ(position, 8);

    struct Case {
        const char *Attributes, *Name, *Value;
    } cases[] = {
        {"version=\"3\" href = \" http://a/ \"", "href", "http://a/"},
        {"title=\"href=\\\"no\\\"\" HREF=\"yes\"", "href", "yes"},
        {"href=unquoted href=\"second\"", "href", "second"},
        {"href", "href", ""},
        {"nothing=\"here\"", "href", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetAttribute(c.Attributes, c.Name), c.Value) << c.Attributes;
}

TEST(AsxReader, ReadsEntriesPastOnesWithoutRef)
{
    TASXGetStreamUrl reader;
    reader.ParsePlaylist("<asx version=\"3.0\"><title>Radio</title><author>Me</author><copyright>(c)</copyright>"
                         "<entry><title>no ref</title></entry>"
                         "<entry><title>One</title><ref version=\"1\" href=\"mms://one/\"/></entry>"
                         "<ENTRY><REF HREF=\"http://two/\"></REF></ENTRY>"
                         "<entry></entry><entry><ref href=\"http://never/\"/></entry></asx>");
    EXPECT_EQ(reader.MainTitle, "Radio");
    EXPECT_EQ(reader.MainAuthor, "Me");
    EXPECT_EQ(reader.MainCopyRight, "(c)");
    EXPECT_EQ(reader.URL, (QStringList{"mms://one/", "http://two/"}));
    // An entry without a title still adds an empty string, keeping Title and URL index for index.
    EXPECT_EQ(reader.Title, (QStringList{"One", ""}));
    EXPECT_EQ(reader.Error, ErrOk);
    // Reusing the reader shows that a failed parse also drops the earlier URLs.
    reader.ParsePlaylist("<html>no playlist</html>");
    EXPECT_EQ(reader.Error, ErrNoASX);
    EXPECT_TRUE(reader.URL.isEmpty());
}

TEST(AsxReader, FetchesAPlaylistOrReportsNoConnection)
{
    klstest::HttpTestServer server;
    server.Route("/list.asx", klstest::HttpRoute::Ok("<ASX><Entry><Ref href=\"mms://a/b\"/></Entry></ASX>", "video/x-ms-asf"));
    TASXGetStreamUrl reader;
    int results = 0;
    reader.OnResult = [&](TASXGetStreamUrl *) { ++results; };
    reader.Execute(server.Url("/list.asx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results > 0; }, 20000));
    EXPECT_EQ(reader.Error, ErrOk);
    EXPECT_EQ(reader.URL, QStringList{"mms://a/b"});
    reader.Execute("http://127.0.0.1:1/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return results > 1; }, 20000));
    EXPECT_EQ(reader.Error, ErrNoConnection);
    // Leaves time for a wrongly repeated callback to show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(results, 2);
}
