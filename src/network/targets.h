#pragma once

// Every request target of the REST API.
#include "network/targets/auth_targets.h"
#include "network/targets/chat_targets.h"
#include "network/targets/conversation_targets.h"
