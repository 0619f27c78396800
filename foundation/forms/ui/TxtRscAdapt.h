#pragma once
// Localisation of forms designed with key texts: every caption, hint, list
// item or menu text that starts with "#" names a key of the form's text
// resource and is replaced by that key's text in the current language.

#include <QString>

#include <functional>

class QObject;
class TTxtRscAbstract;

// The text for Text: a "#key" text (with its "&" marks removed) becomes the
// table's text of key, unless the table has none (or one starting with "?"),
// in which case Text stays as it came.
QString LocalizeText(const TTxtRscAbstract *Table, const QString &Text);

// Localises Component and, with Recurse, every object it owns (its children
// and the actions of its menus), in ownership order. Nothing happens without
// a table or a component.
void LocalizeComponent(const TTxtRscAbstract *Table, QObject *Component, bool Recurse);

// The text a key text stands for, by one table's rule.
using TLocalizeRule = std::function<QString(const QString &Text)>;

// The same walk as LocalizeComponent with another rule for each text (the
// help kit's windows use their built-in table).
void LocalizeComponentWith(const TLocalizeRule &Rule, QObject *Component, bool Recurse);
