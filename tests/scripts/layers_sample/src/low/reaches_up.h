#pragma once
#include "mid/middle.h"
