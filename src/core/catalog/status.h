#pragma once
// The result of an operation on a catalog: the platform's Status (platform/status.h).
#include "platform/status.h"
