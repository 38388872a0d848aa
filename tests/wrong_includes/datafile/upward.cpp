// Includes for the include rules to judge (tests/include_rules_check.cmake).
#include "launcher/launcher.h"
#include "platform/files.h"
