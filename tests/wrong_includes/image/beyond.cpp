// Includes for the include rules to judge (tests/include_rules_check.cmake).
#include <sodium.h>
#include <string.h>
#include <vector>
#include "platform/files.h"
