/*
 * Checks Huffman books from three sides: the exact codes of chosen values, a pass of whole books
 * through one bit stream and back, and the errors of books built from broken text tables. Writing
 * and reading share the stream's bit position, so a test has to seek back to bit 0 before it
 * decodes. The position also shows that a code takes exactly as many bits as its length says.
 */
#include "wavedata/core/uac/UacHuffman.h"

#include "wavedata/core/uac/UacBitStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The code of Value in a book as "0"/"1", first bit first.
std::string CodeOf(const TUacHuffman &Book, int Value)
{
    // Code keeps the first bit sent in its lowest bit, so shifting by i gives bit i of the stream:
    // "110" is the number 3 with length 3. The length is needed because high zeros of the number
    // are real code bits.
    std::string code;
    for (int i = 0; i < Book.Length(Value); ++i)
        code += (Book.Code(Value) >> i) & 1 ? '1' : '0';
    return code;
}

struct CodeCase {
    const TUacHuffman *Book;
    int Value;
    const char *Code;
};

TEST(UacHuffman, BooksAreCanonicalWithTheirTwoGaps)
{
    const CodeCase cases[] = {
        {&UacResolutionCodebook(), 1, "0"},
        {&UacResolutionCodebook(), 3, "110"},
        {&UacResolutionCodebook(), 6, "11110"},
        {&UacResolutionCodebook(), 0, "11111"},
        {&UacTernaryCodebook(), 0, "0"},
        {&UacTernaryCodebook(), 1, "10"},
        {&UacTernaryCodebook(), -1, "11"},
        {&UacFamilyCodebook(0, 2), 0, "00"},
        {&UacFamilyCodebook(0, 2), -1, "10"},
        {&UacFamilyCodebook(0, 2), -2, "111"},
        {&UacFamilyCodebook(3, 2), -1, "10"}, // family 3, M = 2 lists -1 before +1
        {&UacFamilyCodebook(3, 2), 1, "110"},
        {&UacFamilyCodebook(3, 3), -2, "1110"},
        {&UacFamilyCodebook(3, 3), -4, "1111111"},
        {&UacFamilyCodebook(1, 5), -4, "01011"},
        {&UacFamilyCodebook(1, 5), 5, "01110"},
        {&UacFamilyCodebook(2, 4), -5, "11011"},
        {&UacFamilyCodebook(2, 4), 6, "111100"},
        {&UacFamilyCodebook(2, 4), -8, "1111111"},
        {&UacFamilyCodebook(3, 6), -32, "111111111111111"},
        {&UacFamilyCodebook(0, 6), 32, "1111110"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeOf(*c.Book, c.Value), c.Code) << "value " << c.Value;
}

TEST(UacHuffman, EveryValueOfEveryBookRoundTrips)
{
    std::vector<const TUacHuffman *> books = {&UacResolutionCodebook(), &UacTernaryCodebook()};
    for (int family = 0; family < 4; ++family) {
        for (int r = 2; r <= 6; ++r)
            books.push_back(&UacFamilyCodebook(family, r));
    }
    // The trace shows only the index: 0 and 1 are the two fixed books, then come five per family,
    // so 12 is family 2 at r = 2.
    for (size_t b = 0; b < books.size(); ++b) {
        SCOPED_TRACE(b);
        const TUacHuffman &book = *books[b];
        std::vector<uint32_t> words(200, 0);
        TUacBitStream s;
        s.SetBuffer(words.data(), words.size());
        // Every value, twice in a shuffled order.
        std::vector<int> values;
        for (int v = book.MinValue(); v <= book.MaxValue(); ++v)
            values.push_back(v);
        // Going down in steps of three repeats about a third of the values next to other
        // neighbours, so a code read one bit too long or too short would upset what follows.
        for (int v = book.MaxValue(); v >= book.MinValue(); v -= 3)
            values.push_back(v);
        uint32_t bits = 0;
        for (int v : values) {
            book.Encode(s, v);
            bits += book.Length(v);
        }
        EXPECT_EQ(s.Position(), bits);
        s.SeekBit(0);
        for (int v : values)
            ASSERT_EQ(book.Decode(s), v);
        EXPECT_EQ(s.Position(), bits);
    }
}

TEST(UacHuffman, AnUnusedCodeEndsAtTheNodeReached)
{
    // Family 1, M = 16 leaves "01100" and "01101" free: the walk stops after
    // the fourth bit, at an inner node whose value is 0.
    const TUacHuffman &book = UacFamilyCodebook(1, 5);
    std::vector<uint32_t> words(1, 0);
    TUacBitStream s;
    s.SetBuffer(words.data(), 1);
    s.WriteBits(0b0110, 4); // bits 0, 1, 1, 0 first bit first
    s.SeekBit(0);
    // Zero is also a regular value of this book, so it is the position below that shows the walk
    // stopped after four bits.
    EXPECT_EQ(book.Decode(s), 0);
    EXPECT_EQ(s.Position(), 4u);
}

struct TextCase {
    const char *Name;
    const char *Text;
    const char *Caption; // nullptr: valid
};

TEST(UacHuffman, MalformedTablesAreRefusedWithTheirMessage)
{
    // Line order decides which check catches a clash: with "0" first, "00" passes the tree build
    // and fails the self check, while with "00" first, "0" already fails in the build.
    const TextCase cases[] = {
        {"valid, spaced and unterminated", "  0 0\r\n+1   10\n-1 11", nullptr},
        {"value no integer", "0 0\r\nx 10\r\n-1 11\r\n", "Error: invalid value"},
        {"value out of range", "0 0\r\n+40 10\r\n", "Error: invalid value"},
        {"code taken twice", "0 0\r\n+1 10\r\n-1 10\r\n", "Error: invalid tree at code -1"},
        {"code under a leaf", "0 0\r\n+1 00\r\n", "Error: self check failed"},
        {"code above a leaf", "0 00\r\n+1 0\r\n", "Error: invalid tree at code +1"},
        {"value without a code", "0 0\r\n+1", "Error: invalid tree at code +1"},
        {"gap in the values", "0 0\r\n+2 10\r\n", "Error: self check failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TUacHuffman book(c.Text);
        if (!c.Caption) {
            EXPECT_TRUE(book.Valid()) << book.ErrorCaption();
            continue;
        }
        ASSERT_FALSE(book.Valid());
        EXPECT_EQ(book.ErrorCaption(), c.Caption);
        // With a start position of 0, rfind can match only at the very beginning; otherwise it
        // returns npos.
        EXPECT_EQ(book.Error().rfind(c.Text, 0), 0u) << "the message starts with the whole table";
    }
}

} // namespace
