#pragma once
#include "high/top.h"
#include "host/api.h"
#include "low/base.h"
