/*
 * Checks the name typed for a template and converts the chain's display lines into a template.
 * CheckTemplateName compares the raw name with the reserved ones first, then judges it by what
 * CleanTemplateName leaves. TemplateChainLine builds the "name [profile]" form that
 * TemplateFromLines takes apart again, so the two must agree on the brackets.
 */
#include "trackproc/batch/core/KlsTrackProcessorBatchTemplateEdit.h"

#include "trackproc/batch/core/KlsTrackProcessorBatchTemplate.h"
#include "trackproc/core/KlsTrackProcessorText.h"

namespace {

bool RemovedFromName(char16_t C)
{
    if (C < 32 || (C >= 123 && C <= 127))
        return true;
    if (C >= 128)
        return false;
    static constexpr char16_t removed[] = u"\"#$%'*,./:;<=>?@[\\]^`";
    // The array includes the literal's closing zero, which the test on r skips.
    for (char16_t r : removed)
        if (r && r == C)
            return true;
    return false;
}

} // namespace

QString CleanTemplateName(const QString &Name)
{
    QString cleaned;
    cleaned.reserve(Name.size());
    for (QChar c : Name)
        if (!RemovedFromName(c.unicode()))
            cleaned += c;
    // Runs after the removal because dropping a character can join two blanks: "A / B" becomes "A
    // B", then "A B". The loop repeats since one pass only shortens a longer run, four blanks to
    // two.
    while (cleaned.contains(QLatin1String("  ")))
        cleaned.replace(QLatin1String("  "), QLatin1String(" "));
    return cleaned.trimmed();
}

TTemplateNameCheck CheckTemplateName(const QString &Name, const QStringList &DisplayNames, QString &Cleaned)
{
    // Stays empty for the results Reserved and Empty, which return before the cleaning.
    Cleaned.clear();
    QStringList reserved{BatchTemplates::None, BatchTemplates::Default, BatchTemplates::User};
    reserved += DisplayNames;
    // Empty display names are skipped; otherwise an empty Name would match one and be reported as
    // Reserved instead of Empty.
    for (const QString &r : reserved)
        if (!r.isEmpty() && Name.compare(r, Qt::CaseInsensitive) == 0)
            return TTemplateNameCheck::Reserved;
    if (Name.isEmpty())
        return TTemplateNameCheck::Empty;
    Cleaned = CleanTemplateName(Name);
    if (Cleaned.isEmpty())
        return TTemplateNameCheck::Invalid;
    // Any difference asks for a correction: "Warm: 2" is offered back as "Warm 2".
    return Cleaned == Name ? TTemplateNameCheck::Accepted : TTemplateNameCheck::NeedsCorrection;
}

QString TemplateChainLine(const QString &Name, const QString &Profile)
{
    return Profile.isEmpty() ? Name : Name + QStringLiteral(" [") + Profile + QLatin1Char(']');
}

void TemplateFromLines(const QStringList &Lines, const std::function<QString(const QString &)> &IdByName,
                       TTrackProcessorBatchTemplate &Template)
{
    Template.Clear();
    for (const QString &line : Lines) {
        const QString name = TextBeforeBracket(line);
        // IdByName may be unset; every line then keeps its own name as the filter.
        const QString id = IdByName ? IdByName(name) : QString();
        Template.Add(id.isEmpty() ? name : id, TextInBrackets(line));
    }
}
