#pragma once
// The file in which a lookup program hands a disc to the main program: its
// folder below the suite's per-user folder, its name, and its sections and
// keys; and the class of the lookup window, by which the track processors
// find a running lookup tool. The lookup tool writes the file and listens as
// that window, the track processors read the file and look for the window;
// both include this one header, so neither can drift from the other.

namespace klslookup {

inline constexpr char WindowClass[] = "KlarisonicProSpurix";

// Below the suite's per-user folder ("Klarisonic/" in the data folder).
inline constexpr char ResultFolder[] = "CDDB/Spurix/";
inline constexpr char ResultFileName[] = "KlarisonicProSpurix.out";

// [info]: the disc; [track] and [track.length]: a title and a length
// ("mm:ss") per track, keyed by the two-digit track number.
inline constexpr char InfoSection[] = "info";
inline constexpr char TitleSection[] = "track";
inline constexpr char LengthSection[] = "track.length";
inline constexpr char AlbumKey[] = "album"; // artist, a slash and the title
inline constexpr char LabelKey[] = "label";
inline constexpr char YearKey[] = "year";
inline constexpr char GenreKey[] = "genre";
inline constexpr char ID3GenreKey[] = "id3g";

// A file holds at most this many tracks.
inline constexpr int MaxTracks = 99;

} // namespace klslookup
