#pragma once
// Codec plug-ins: further file types read and written by outside shared
// objects, each described by a ".plu" descriptor below the program folder's
// "plugins/codecs/". The manager finds the descriptors once and keeps one
// info per plug-in with the descriptor's data, the user's settings and
// whether the user has it enabled; the choice of loader and saver asks it
// for the plug-in of an extension or a file type.
//
// The user's settings live in a per-user copy of the descriptor; a plug-in
// is disabled while a file named like that copy with ".off" appended exists.

#include "foundation/core/config/WavFileKind.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class TWavLoadKlsPlugin;
class TWavSaveKlsPlugin;

// Encoder settings as a descriptor's [Default] or [Config], or a user copy, holds them.
struct TKlsPluginSettings {
    int Bitrate = 128;
    int BitrateMin = 128;
    int BitrateMax = 128;
    bool VBR = false;
    int VBRQuality = 50;
};

class TKlsPluginManagerInfo : public QObject {
public:
    explicit TKlsPluginManagerInfo(QObject *AOwner = nullptr);

    // Reads the descriptor, the user copy and the configuration companion.
    void LoadFromDescriptor(const QString &Descriptor);

    bool Enabled() const;
    // Creates the user copy's folder, then removes or creates the marker.
    void SetEnabled(bool Value);
    // Writes the user settings into [Config] of the user copy.
    void SaveConfig();

    // A new loader or saver bound to this plug-in (not opened), owned by Owner.
    TWavLoadKlsPlugin *CreateLoader(QObject *Owner) const;
    TWavSaveKlsPlugin *CreateSaver(QObject *Owner) const;

    QString Description;
    QString Splash;
    QString Descriptor;      // full path of the ".plu" file
    QString UserCopy;        // the per-user ini with the user's settings
    QString FileExtension;   // lower case, without the dot
    QString FileDescription; // file type text of the open and save filters
    TWavFileType FileType = TWavFileType::None; // PluginFileTypeAt(list index)
    int OpenFilterIndex = 0; // set by the main window
    int SaveFilterIndex = 0; // set by the main window
    QString Decoder;         // library names as the descriptor gives them
    QString Encoder;
    // What the encoder's settings page offers.
    bool FlagBitrate = false;
    bool FlagBitrateMin = false;
    bool FlagBitrateMax = false;
    bool FlagVBR = false;
    bool FlagSongInfo = false; // the plug-in reads and writes tags
    TKlsPluginSettings Settings;     // the descriptor's
    TKlsPluginSettings UserSettings; // the user's
    QString ConfigDescription;       // of the configuration companion
    QString ConfigProgram;           // full path of its configuration program

private:
    QString MarkerFile() const { return UserCopy + QStringLiteral(".off"); }
};

class TKlsPluginManager : public QObject {
public:
    explicit TKlsPluginManager(QObject *AOwner = nullptr);

    // Adds every descriptor in Folder (ending in "/") and its subfolders.
    void ScanCodecPlugins(const QString &Folder);

    int GetCount() const { return int(FInfos.size()); }
    TKlsPluginManagerInfo *GetInfo(int Index) const;
    // Lookups among the enabled plug-ins: the first match, -1 when none.
    // Ext is trimmed, lower-cased and may start with ".".
    int IndexOfExtension(const QString &Ext) const;
    int IndexOfFileType(TWavFileType FileType) const;
    int IndexOfSaveFilterIndex(int FilterIndex) const;
    int SaveFilterIndexOfFileType(TWavFileType FileType) const;
    // None when no enabled plug-in has the filter.
    TWavFileType FileTypeOfSaveFilterIndex(int FilterIndex) const;

private:
    void ScanFolder(const QString &Folder, QStringList &Visited);

    std::vector<TKlsPluginManagerInfo *> FInfos; // owned as children
};

// The one manager, made on first use from ProgramFolder() + "plugins/codecs/".
TKlsPluginManager *GetPluginManager();
// Frees the manager; the next GetPluginManager scans again.
void FreePluginManager();
