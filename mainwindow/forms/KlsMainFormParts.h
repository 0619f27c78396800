#pragma once

// What the window can do today. A command whose window or engine comes with
// later work keeps its control-state rule and is disabled (or hidden) by its
// flag here until that work exists.
struct TMainFormParts {
    static constexpr bool Editor = true;        // wave editor and edit mode
    static constexpr bool NewDocument = true;   // New (a new document lives in an editor)
    static constexpr bool Saving = true;        // save and save as
    static constexpr bool PlayToFile = true;    // play into a file
    static constexpr bool Recording = true;    // recording and level monitoring
    static constexpr bool Mixer = true;         // master panel and mixer
    static constexpr bool SongLists = true;
    static constexpr bool CDPlayer = true;      // CD import
    static constexpr bool CDBurn = true;        // starting the CD burner programs
    static constexpr bool CDAudio = true;       // CD tracks as documents, the CD player
    static constexpr bool Streams = true;       // the internet radio streamer
    static constexpr bool Displays = false;     // the spectrum displays and the level meters' menus
    static constexpr bool EffectsRack = true;   // the real-time effects rack
    static constexpr bool PluginRack = true;    // the real-time plug-in rack
    static constexpr bool Racks = true;         // speed and pitch, the effect items of the Tools menu
    static constexpr bool Settings = true;      // settings dialog and its wizards
    static constexpr bool Help = true;          // help viewer
    static constexpr bool About = true;         // about box
    static constexpr bool Tools = true;         // track processor, timer
    static constexpr bool StartWizard = true;   // the start wizard and its chooser
    static constexpr bool Specials = true;      // the specials window (test signals)
    static constexpr bool SongInfo = true;      // tag editor
    static constexpr bool Layout = true;        // control-bar layout and default layout
    static constexpr bool AudioTimer = true;    // timer recording and its list editor
};
