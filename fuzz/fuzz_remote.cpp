// Remote-control commands: the input is the command text (8-bit, up to its
// end or a NUL byte).
// - At most ten words are kept (the command word and nine parameters) and
//   Count is at most 10; items past the last word are empty.
// - The words and Count are those of the grammar, worked here by a reference
//   tokeniser: separators are the bytes 1 to 32; a word that starts with a
//   double quote runs to the next one (or the end) and keeps its bytes,
//   every other word is upper-cased (a to z); Count is the token index
//   reached, which a blank after a closing quote raises once more.
// - A parameter's Value is its decimal value, else the caller's value of its
//   time "m:ss" or "m:ss.mmm" (asked exactly for those), else 2147483647.
// - The debug box appears exactly for a command word written with "@",
//   which the word then loses.

#include "FuzzSupport.h"

#include "foundation/core/config/KlsCmdLine.h"
#include "platform/core/DialogService.h"
#include "platform/core/TextUtil.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Counts message boxes and answers them; no other dialog is expected.
class CountingDialogs : public kls::DialogService {
public:
    int Boxes = 0;
    QString LastText;

    kls::MessageBoxAnswer messageBox(const kls::MessageBoxRequest &Request) override
    {
        ++Boxes;
        LastText = Request.Text;
        return {kls::MsgResult::Ok, false};
    }
    QString openFileName(const kls::FileDialogRequest &) override { return unexpected(); }
    QStringList openFileNames(const kls::FileDialogRequest &) override { return {unexpected()}; }
    QString saveFileName(const kls::FileDialogRequest &) override { return unexpected(); }
    QString folder(const QString &, const QString &, QObject *) override { return unexpected(); }
    std::optional<quint32> color(const kls::ColorDialogRequest &) override { return unexpected(), std::nullopt; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &, QObject *) override
    {
        return unexpected();
    }

private:
    QString unexpected() { klsfuzz::fail("no dialog but message boxes", QString()); }
};

// Installed at the first input, for the whole run.
CountingDialogs &dialogs()
{
    static CountingDialogs *const service = [] {
        auto *d = new CountingDialogs;
        kls::setDialogService(d);
        return d;
    }();
    return *service;
}

bool separator(char c)
{
    return c >= 1 && c <= 32;
}

struct Reference {
    std::array<std::string, 10> words;
    int count = 0;
};

Reference tokenise(const std::string &Text)
{
    Reference r;
    size_t p = 0;
    int index = 0;
    bool quoted = false;
    while (p < Text.size()) {
        if (!quoted) {
            while (p < Text.size() && separator(Text[p]))
                ++p;
            if (p < Text.size() && Text[p] == '"') {
                ++p;
                quoted = true;
                continue;
            }
            for (; p < Text.size() && !separator(Text[p]); ++p)
                r.words[index] += Text[p] >= 'a' && Text[p] <= 'z' ? char(Text[p] - 32) : Text[p];
            while (p < Text.size() && separator(Text[p]))
                ++p;
        } else {
            const size_t close = Text.find('"', p);
            r.words[index] += Text.substr(p, close == std::string::npos ? std::string::npos : close - p);
            if (close == std::string::npos)
                break;
            p = close + 1;
            quoted = false;
        }
        if (p < Text.size() && ++index > 9)
            break;
    }
    r.count = index;
    return r;
}

// A whole decimal integer with an optional sign, within 32 bits.
std::optional<int64_t> integer(const std::string &Text)
{
    std::string digits = Text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int64_t v = 0;
    for (char d : digits) {
        v = v * 10 + (d - '0');
        if (v > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    v = negative ? -v : v;
    if (v > INT32_MAX)
        return std::nullopt;
    return v;
}

// Milliseconds of "m:ss" or "m:ss.mmm" (seconds below 60, milliseconds
// below 1000, minutes not negative), when they fit 32 bits.
std::optional<int64_t> time(const std::string &Text)
{
    const size_t colon = Text.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto minutes = integer(Text.substr(0, colon));
    const std::string rest = Text.substr(colon + 1);
    const size_t dot = rest.find('.');
    const auto seconds = integer(rest.substr(0, dot));
    std::optional<int64_t> ms = int64_t(0);
    if (dot != std::string::npos)
        ms = integer(rest.substr(dot + 1));
    if (!minutes || !seconds || !ms || *minutes < 0 || *seconds < 0 || *seconds > 59 || *ms < 0 || *ms > 999)
        return std::nullopt;
    const int64_t total = *minutes * 60000 + *seconds * 1000 + *ms;
    return total > INT32_MAX ? std::nullopt : std::optional<int64_t>(total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(Data), qsizetype(Size));
    std::vector<qint32> asked;
    int owner = 0;
    const TRemoteTimeToValue toValue = [&](void *Owner, qint32 Ms) {
        FUZZ_CHECK(Owner == &owner, QString());
        asked.push_back(Ms);
        return qint32(Ms ^ 0x5A5A5);
    };
    TKlsRemoteStruct rec;
    const int boxesBefore = dialogs().Boxes;
    ParseRemoteCommand(bytes, rec, toValue, &owner);

    const std::string text = bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')).toStdString();
    Reference ref = tokenise(text);
    const bool debug = !ref.words[0].empty() && ref.words[0][0] == '@';
    if (debug)
        ref.words[0].erase(0, 1);
    FUZZ_CHECK(rec.Count == ref.count && rec.Count >= 0 && rec.Count <= 10,
               QStringLiteral("Count %1 vs %2 of ").arg(rec.Count).arg(ref.count) + QString::fromLatin1(bytes));
    FUZZ_CHECK(dialogs().Boxes - boxesBefore == (debug ? 1 : 0), QString::fromLatin1(bytes));
    size_t nextAsked = 0;
    for (int i = 0; i < 10; ++i) {
        const QString want = kls::decode8Bit(QByteArray::fromStdString(ref.words[i]));
        FUZZ_CHECK(rec.Items[i].Text == want, QStringLiteral("item %1: ").arg(i) + rec.Items[i].Text
                                                  + QLatin1String(" vs ") + want);
        if (i == 0) {
            FUZZ_CHECK(rec.Items[0].Value == 0, QString::number(rec.Items[0].Value));
            continue;
        }
        // The value is read from the item's text as the program has it.
        const std::string item = rec.Items[i].Text.toStdString();
        const auto n = integer(item);
        const auto t = time(item);
        qint32 expected = RemoteNoValue;
        if (n && *n != RemoteNoValue) {
            expected = qint32(*n);
        } else if (t) {
            FUZZ_CHECK(nextAsked < asked.size() && asked[nextAsked] == *t,
                       QStringLiteral("time of item %1 not asked: ").arg(i) + rec.Items[i].Text);
            ++nextAsked;
            expected = qint32(*t ^ 0x5A5A5);
        }
        FUZZ_CHECK(rec.Items[i].Value == expected, QStringLiteral("value of item %1 (%2): %3 vs %4")
                                                       .arg(i)
                                                       .arg(rec.Items[i].Text)
                                                       .arg(rec.Items[i].Value)
                                                       .arg(expected));
    }
    FUZZ_CHECK(nextAsked == asked.size(), QStringLiteral("%1 times asked").arg(asked.size()));
    if (debug) {
        QStringList texts;
        for (const TKlsRemoteItem &item : rec.Items)
            texts.append(item.Text);
        FUZZ_CHECK(dialogs().LastText == texts.join(QLatin1Char('\n')), dialogs().LastText);
    }
    return 0;
}
