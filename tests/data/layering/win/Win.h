#pragma once
#include "mid/Mid.h"

#include <QWidget>
