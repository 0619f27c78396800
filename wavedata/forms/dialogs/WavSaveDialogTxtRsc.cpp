/*
 * Keeps the dialog texts in one constant table and hands it to the base class together with its
 * row count; the constructor does nothing beyond that.
 */
#include "wavedata/forms/dialogs/WavSaveDialogTxtRsc.h"

#include <iterator>

namespace {

// Each row holds the key, the German text and the English text, in this order. A text shown
// through the pages' LabelText must not end in a colon, because that helper appends one:
// "Frequenz" becomes "Frequenz:".
const TFixedTxtRow SaveDialogRows[] = {
    {"#Driver", "Treiber", "Driver"},
    {"#AudioFormat", "Audio-Format", "Audio Format"},
    {"#Folders", "Verzeichnisse", "Folders"},
    {"#Details", "Details", "Details"},
    {"#Frequency", "Frequenz", "Frequency"},
    {"#BitsPerSample", "Bits pro Sample", "Bits per sample"},
    {"#Channels", "Kanäle", "Channels"},
    {"#ExtensibleFormat", "Extensible Format", "Extensible Format"},
    {"#Bitrate", "Bitrate", "Bitrate"},
    {"#Quality", "Qualität", "Quality"},
    {"#CBR", "Konstante Bitrate", "Constant Bitrate"},
    {"#VBR", "Variable Bitrate", "Variable Bitrate"},
    {"#mp3NormalQuality", "Normale Qualität", "Normal Quality"},
    {"#mp3NormalQualityHint", "Standard Kodierung", "standard encoding"},
    {"#mp3LowQuality", "Geringe Qualität", "Low Quality"},
    {"#mp3LowQualityHint", "schnelle Kodierung aber geringe Qualität", "fast encoding but poor quality"},
    {"#mp3HighQuality", "Hohe Qualität", "High Quality"},
    {"#mp3HighQualityHint", "langsame Kodierung aber gute Qualität", "slow encoding but good quality"},
    {"#mp3BestQuality", "Beste Qualität", "Best Quality"},
    {"#mp3BestQualityHint", "sehr langsame Kodierung aber bestmögliche Qualität",
     "very slow encoding but best possible encoding"},
    {"#CRC", "CRC Checksumme", "CRC Checksum"},
    {"#Options", "Optionen", "Options"},
    {"#Mono", "Mono", "Mono"},
    {"#Stereo", "Stereo", "Stereo"},
    {"#JointStereo", "Joint Stereo", "Joint Stereo"},
    {"#AutoFrequency", "Zielfrequenz automatisch", "Auto Target Frequency"},
    {"#Error", "Fehler", "Error"},
    {"#ErrMsgAcmFormat",
     "Bitte wählen Sie vor dem Speichern ein gültiges Format für den Audio Compression Manager aus.",
     "Please select a valid Audio Format for the Audio Compression Manager first."},
};

} // namespace

// The row count comes from the array itself, so a row added to the table counts without a change
// here. The table has static storage, so the pointer handed over stays valid until the program
// ends.
TWavSaveDialogTxtRsc::TWavSaveDialogTxtRsc(QObject *Owner) : TFixedTxtRsc(SaveDialogRows, int(std::size(SaveDialogRows)), Owner) {}
