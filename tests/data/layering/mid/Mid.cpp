#include "Mid.h"

// A private link may be included by the sources.
#include "base/Base.h"
#include <vector>
