#pragma once
// The rules of editing a batch filter template: which names a new template
// may take (reserved names refused, unsafe characters cleaned off with the
// user's consent), and the template the chain's lines ("name [profile]")
// stand for.

#include <QString>
#include <QStringList>

#include <functional>

class TTrackProcessorBatchTemplate;

enum class TTemplateNameCheck {
    Accepted,        // the name may be used as typed
    Empty,           // nothing typed: refused without a message
    Reserved,        // one of the reserved names or their display names
    Invalid,         // nothing is left once cleaned
    NeedsCorrection, // the cleaned name is offered instead
};

// The name without characters below 32 and without " # $ % ' * , . / : ; < = > ? @ [ \ ] ^ ` { | } ~
// and DEL, double blanks reduced, trimmed. Letters, digits, blank,
// ! & ( ) + - _ and every character from code 128 up stay.
QString CleanTemplateName(const QString &Name);

// Checks a trimmed name typed for a new template against the reserved
// names and their three display names (any letter case). Cleaned receives
// the cleaned name.
TTemplateNameCheck CheckTemplateName(const QString &Name, const QStringList &DisplayNames, QString &Cleaned);

// A chain line: the filter's display name, and " [profile]" with a profile.
QString TemplateChainLine(const QString &Name, const QString &Profile);

// The template the lines stand for: each line's name (before "[") turned
// into a filter id by IdByName (its own text when that gives none, as for
// plug-ins), its profile the text in brackets.
void TemplateFromLines(const QStringList &Lines, const std::function<QString(const QString &)> &IdByName,
                       TTrackProcessorBatchTemplate &Template);
