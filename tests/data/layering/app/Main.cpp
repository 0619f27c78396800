// What the window library passes on PUBLIC reaches the program.
#include "low/Low.h"
#include "win/Win.h"
