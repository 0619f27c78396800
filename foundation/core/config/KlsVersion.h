#pragma once
// The program's version: 6.50.

constexpr int KlsVersionMajor = 6;
constexpr int KlsVersionMinor = 50;
// major × 100 + minor, the number stored configurations are compared with.
constexpr int KlsVersionNumber = KlsVersionMajor * 100 + KlsVersionMinor;
