// Includes for the include rules to judge (tests/include_rules_check.cmake).
#include <sodium.h>
#include "datafile/law_file.h"
#include "launcher/keys.h"
#include "platform/terminal/session.h"
