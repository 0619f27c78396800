/*
 * Builds a new text table from the rows compiled in below and hands its ownership to the caller.
 * Each row goes through AddText, so the order of the rows is the order of the entries.
 */
#include "foundation/core/help/HtmlHelpTxtRsc.h"

namespace HtmlHelpKit {

std::unique_ptr<TTxtRscAdapter> CreateHelpTexts(int Language)
{
    struct Entry {
        const char *key, *german, *english;
    };
    // A new text needs just one row here. Keys are compared without regard to case, and a second
    // row with the same key would replace the texts of the first.
    static const Entry entries[] = {
        {"HelpSelectCaption", "Kontext Sensitive Hilfe", "Context Sensitive Help"},
        {"HelpContent", "Inhalts&verzeichnis", "&Content"},
        {"HelpContextControl", "Hilfe zum aktuellen &Steuerelement", "Help for current control &element"},
        {"HelpContextWindow", "Hilfe zum aktuellen &Fenster", "Context sensitive help for current &window"},
        {"HelpIndex", "&Index", "Help &index"},
        {"Help", "Hilfe", "Help"},
        {"BtnIndex", "Inde&x", "Inde&x"},
        {"BtnContent", "&Inhalt", "&Content"},
        {"Reference", "Referenz", "Reference"},
        {"BtnSearch", "&Suchen", "&Search"},
        {"Search", "Suchen", "Search"},
        {"CreatingSearchIndex", "Hilfe Suchindex erstellen...", "Creating help search index..."},
        {"back", "zurück", "back"},
        {"forward", "vorwärts", "forward"},
        {"home", "Startseite", "home"},
        {"refresh", "Neu zeichnen", "refresh display"},
        {"print", "Drucken", "Print"},
        {"BtnStayOnTop", "Immer im Vordergrund", "Stay always on top"},
        {"Error", "Fehler", "Error"},
        {"HintClose", "Fenster schließen", "Close Window"},
        {"ErrorHelpTopicNotFound", "Das Hilfethema wurde nicht gefunden.", "Help topic not found."},
        {"ErrorActiveXWebBrowser", "Das ActiveX \"Microsoft Internet Controls\" ist nicht verfügbar.",
         "The ActiveX \"Microsoft Internet Controls\" is not available."},
        {"HintBtnHelpContent", "Hilfeinhalt anzeigen", "Show help content"},
        {"HintBtnHelpWindow", "Hilfe für ein Fenster anzeigen", "Get help for a window"},
        {"HintBtnHelpCtrl", "Hilfe für ein Steuerelement anzeigen", "Get help for a control"},
        {"HintBtnHelpExit", "Hilfefunktion ausschalten", "Close help function"},
    };
    auto table = std::make_unique<TTxtRscAdapter>();
    // A Language outside 0 to 9 is refused, which leaves the new table at 0, German.
    table->SetLanguage(Language);
    // The two texts fill slot 0 (German) and slot 1 (English) of the ten. Slots 2 to 9 stay empty,
    // so a table set to language 5 returns empty strings. Keys are plain ASCII, while the texts
    // hold umlauts and need the UTF-8 conversion.
    for (const Entry &e : entries)
        table->AddText(QString::fromLatin1(e.key),
                       {QString::fromUtf8(e.german), QString::fromUtf8(e.english)});
    return table;
}

} // namespace HtmlHelpKit
