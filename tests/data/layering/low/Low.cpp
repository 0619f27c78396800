#include "low/Low.h"

#include <QtCore/qstring.h>
