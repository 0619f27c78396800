/*
 * Supplies the preview's labels, hints and messages from a fixed table that the constructor hands
 * to TFixedTxtRsc, which does the lookup.
 */
#include "wavedata/forms/dialogs/WavOpenDialogTxtRsc.h"

#include <iterator>

namespace {

// Each row holds the key, the German and the English text. Hints and labels carry the key with its
// "#", while Describe asks for it without.
const TFixedTxtRow OpenDialogRows[] = {
    {"#ErrLoadFile", "Die Datei konnte nicht geladen werden", "Error loading file"},
    {"#ID3v1Info", "ID3v1 Informationen", "ID3v1 Information"},
    {"#ID3v2Info", "ID3v2 Informationen", "ID3v2 Information"},
    {"#Length", "Länge", "Length"},
    {"#Samples", "Samples", "Samples"},
    {"#Folders", "Verzeichnisse", "Folders"},
    {"#AutoPlay", "Automatische Wiedergabe", "Auto Play"},
    {"#AudioDetails", "Audio-Details", "Audio Details"},
    {"#AudioFormat", "Audio-Format", "Audio Format"},
    {"#Track", "Track", "Track"},
    {"#HintBtnBackward", "Rücklauf", "Rewind"},
    {"#HintBtnForward", "Vorlauf", "Fast Forward"},
    {"#HintBtnNext", "Gehe zum Ende des Titels", "Goto end of track"},
    {"#HintBtnPlay", "Audio-Wiedergabe starten", "Play Audio"},
    {"#HintBtnPrev", "Gehe zum Anfang des Titels", "Rewind to start of track"},
    {"#HintBtnStop", "Stopp", "Stop"},
};

} // namespace

// The row count is taken from the array, so a new row needs no other change.
TWavOpenDialogTxtRsc::TWavOpenDialogTxtRsc(QObject *Owner) : TFixedTxtRsc(OpenDialogRows, int(std::size(OpenDialogRows)), Owner) {}
