/*
 * Builds prefix-code books from text into a binary tree for decoding and a code table indexed by
 * value for encoding. The constructor parses value and code pairs, inserts them and then runs a
 * round trip over the whole value range; the first failure sets the error text that makes the book
 * invalid. The shared books are built together on first access and handed out as const references.
 */
#include "wavedata/core/uac/UacHuffman.h"

#include "wavedata/core/uac/UacBitStream.h"
#include "wavedata/core/uac/UacCodebooks.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

bool ParseInteger(const std::string &Token, int &Value)
{
    if (Token.empty())
        return false;
    size_t i = (Token[0] == '+' || Token[0] == '-') ? 1 : 0;
    // At most six characters are accepted, so the sum cannot overflow an int. Value is left alone
    // on failure.
    if (i == Token.size() || Token.size() > 6)
        return false;
    int v = 0;
    for (; i < Token.size(); ++i) {
        if (Token[i] < '0' || Token[i] > '9')
            return false;
        v = v * 10 + (Token[i] - '0');
    }
    Value = Token[0] == '-' ? -v : v;
    return true;
}

} // namespace

TUacHuffman::TUacHuffman(const std::string &Text)
{
    FNodes.emplace_back();
    // The added spaces guarantee that the search for a token's end finds one, even after the last
    // code.
    std::string text = Text + "  ";
    for (char &c : text) {
        // Line ends and tabs become spaces, so the pairs are separated by blanks alone and line
        // structure does not matter.
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    }
    bool any = false;
    size_t p = 0;
    while (true) {
        while (p < text.size() && text[p] == ' ')
            ++p;
        if (p >= text.size())
            break;
        const size_t valueEnd = text.find(' ', p);
        const std::string valueToken = text.substr(p, valueEnd - p);
        p = valueEnd;
        while (p < text.size() && text[p] == ' ')
            ++p;
        const size_t codeEnd = p < text.size() ? text.find(' ', p) : text.size();
        // A value with no code after it yields an empty token, which Insert refuses.
        const std::string codeToken = p < text.size() ? text.substr(p, codeEnd - p) : std::string();
        p = codeEnd;

        const std::string detail = Text + "\n\nerror: " + valueToken + "  " + codeToken;
        int value = 0;
        // The range must be checked before Insert, which uses value + 32 as an index into 65
        // entries.
        if (!ParseInteger(valueToken, value) || value < -32 || value > 32) {
            FError = detail;
            FErrorCaption = "Error: invalid value";
            return;
        }
        if (!Insert(value, codeToken)) {
            FError = detail;
            FErrorCaption = "Error: invalid tree at code " + valueToken;
            return;
        }
        if (!any || value < FMin)
            FMin = value;
        if (!any || value > FMax)
            FMax = value;
        any = true;
    }
    if (!SelfCheck()) {
        FError = Text;
        FErrorCaption = "Error: self check failed";
    }
}

// Walks from the root, "0" to the left and anything else to the right,
// creating nodes; a code whose last node exists already, or that is empty or
// longer than 32 bits, cannot be inserted.
bool TUacHuffman::Insert(int Value, const std::string &Code)
{
    if (Code.empty() || Code.size() > 32)
        return false;
    int node = 0;
    uint32_t bits = 0;
    for (size_t i = 0; i < Code.size(); ++i) {
        const int side = Code[i] == '0' ? 0 : 1;
        // The first character lands in bit 0, the order WriteBits sends: "011" is stored as 6 with
        // length 3.
        bits |= static_cast<uint32_t>(side) << i;
        const bool last = i + 1 == Code.size();
        int child = FNodes[node].Child[side];
        if (child >= 0 && last)
            return false;
        if (child < 0) {
            child = static_cast<int>(FNodes.size());
            // Growing the vector can move the nodes, so they are addressed by index and no
            // reference is held across this call.
            FNodes.emplace_back();
            FNodes[node].Child[side] = child;
        }
        node = child;
    }
    FNodes[node].Value = Value;
    FCode[Value + 32] = bits;
    FLength[Value + 32] = static_cast<uint8_t>(Code.size());
    return true;
}

// Needs a code for every value from FMin to FMax: a gap writes nothing, so Decode returns the next
// value's code instead and the comparison fails.
bool TUacHuffman::SelfCheck()
{
    // One word per value holds any code of up to 32 bits.
    std::vector<uint32_t> words(FMax - FMin + 2, 0);
    TUacBitStream stream;
    stream.SetBuffer(words.data(), words.size());
    for (int v = FMin; v <= FMax; ++v)
        Encode(stream, v);
    stream.SeekBit(0);
    for (int v = FMin; v <= FMax; ++v) {
        if (Decode(stream) != v)
            return false;
    }
    return !stream.Overrun();
}

void TUacHuffman::Encode(TUacBitStream &Stream, int Value) const
{
    const int length = Length(Value);
    if (length > 0)
        Stream.WriteBits(FCode[Value + 32], length);
}

int TUacHuffman::Decode(TUacBitStream &Stream) const
{
    int node = 0;
    while (true) {
        const TNode &n = FNodes[node];
        // A leaf is recognised before another bit is read, so exactly the code's bits are
        // consumed. Past the buffer's end the reads give 0 and the walk still goes down, so it
        // ends.
        if (n.Child[0] < 0 && n.Child[1] < 0)
            return n.Value;
        const int next = n.Child[Stream.ReadBit()];
        if (next < 0)
            return n.Value;
        node = next;
    }
}

namespace {

std::once_flag BooksOnce;
std::unique_ptr<TUacHuffman> Books[UacCodebookCount];

const TUacHuffman &Book(int Index)
{
    // Concurrent first callers wait until the whole set is built; afterwards the books are only
    // read.
    std::call_once(BooksOnce, [] {
        for (int i = 0; i < UacCodebookCount; ++i) {
            Books[i] = std::make_unique<TUacHuffman>(UacCodebookTexts[i]);
            if (!Books[i]->Valid()) {
                std::fprintf(stderr, "%s\n%s\n", Books[i]->ErrorCaption().c_str(), Books[i]->Error().c_str());
                std::abort();
            }
        }
    });
    return *Books[Index];
}

} // namespace

const TUacHuffman &UacResolutionCodebook()
{
    return Book(0);
}

const TUacHuffman &UacTernaryCodebook()
{
    return Book(1);
}

const TUacHuffman &UacFamilyCodebook(int Family, int R)
{
    // Both arguments are forced into range, which keeps the index within 2..21.
    return Book(UacFamilyCodebookIndex(Family & 3, R < 2 ? 2 : (R > 6 ? 6 : R)));
}
