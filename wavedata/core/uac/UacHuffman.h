#pragma once
// Prefix-code books of the UAC codec: built from their text form, checked by
// encoding and decoding every value once, then shared read-only.

#include <cstdint>
#include <string>
#include <vector>

class TUacBitStream;

class TUacHuffman {
public:
    // Parses and builds the book. On a malformed text Valid() is false and
    // Error() holds the message and its caption.
    explicit TUacHuffman(const std::string &Text);

    bool Valid() const { return FError.empty(); }
    const std::string &Error() const { return FError; }
    const std::string &ErrorCaption() const { return FErrorCaption; }

    // Writes the code of Value (-32..32); a value the book lacks writes nothing.
    void Encode(TUacBitStream &Stream, int Value) const;
    // From the root, one bit per step (1 = right, 0 = left) down to a leaf; a
    // bit that leads nowhere ends the walk at the node reached.
    int Decode(TUacBitStream &Stream) const;

    // Code length of Value in bits, 0 when the book lacks it.
    int Length(int Value) const
    {
        return Value >= -32 && Value <= 32 ? FLength[Value + 32] : 0;
    }
    // The code, first bit in bit 0.
    uint32_t Code(int Value) const { return Value >= -32 && Value <= 32 ? FCode[Value + 32] : 0; }
    int MinValue() const { return FMin; }
    int MaxValue() const { return FMax; }

private:
    struct TNode {
        int32_t Child[2] = {-1, -1};
        int Value = 0;
    };
    bool Insert(int Value, const std::string &Code);
    bool SelfCheck();

    std::vector<TNode> FNodes;
    uint32_t FCode[65] = {};
    uint8_t FLength[65] = {};
    int FMin = 0;
    int FMax = 0;
    std::string FError;
    std::string FErrorCaption;
};

// The shared books, built on first use; a book that fails to build ends the
// program with its message, since the decoder cannot work without it.
const TUacHuffman &UacResolutionCodebook();
const TUacHuffman &UacTernaryCodebook();
// Family 0..3, resolution 2..6 (alphabet -M .. +M, M = 2^(R-1)).
const TUacHuffman &UacFamilyCodebook(int Family, int R);
