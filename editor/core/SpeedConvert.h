#pragma once
// The figures of the speed page: record speeds, the speed percentage and its
// track bar, the pitch ratio. Pure arithmetic.

#include <cstdint>

// The record speeds of the vinyl groups' items 0..3 (16, 33⅓, 45, 78 rpm) in
// thirds of a thousandth turn per minute, so 33⅓ stays exact; any other
// index counts as 78.
int32_t VinylSpeedThirds(int Index);
// The record speeds the speed page converts with for items 0..3: 16000,
// 33333, 45000, 78000 (any other index counts as 78000).
int32_t VinylRecordSpeed(int Index);
// The value kept in the ini for an item (16, 33, 45, 78), and back (an
// unknown value gives -1).
int VinylIniValue(int Index);
int VinylIndexOfIniValue(int Value);

// Percent that a document of Rate plays as fast when taken as recorded at
// Source: Rate ÷ Source × 100 (0 for a source of 0 or less).
double SpeedPercent(int32_t Rate, int32_t Source);
// The track bar (0..200) for a percentage: above 100 itself (at most 200),
// below it 50..100 spread over 0..100.
int SpeedTrackBarPosition(double Percent);
// The percentage a track bar position stands for.
double SpeedPercentOfTrackBar(int Position);
// The source rate that plays Rate at Percent.
int32_t SpeedSourceOfPercent(int32_t Rate, double Percent);

// 2^(Cents ÷ 1200).
double PitchRatio(int Semitones, int Cents);
