#pragma once
// The MP3 encoder's quality, in the order the save dialog's MP3 page lists
// it; stored as its number in the dialog's record and the ini.

#include <cstdint>

enum class TWavSaveMP3Quality : uint8_t { mp3NormalQuality, mp3LowQuality, mp3HighQuality, mp3BestQuality };
