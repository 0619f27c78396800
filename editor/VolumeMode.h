#pragma once
// How amplitudes are shown and entered in the editor: as a percentage of full
// scale or in decibels.

enum TVolumeMode { volPercent, volDB };
