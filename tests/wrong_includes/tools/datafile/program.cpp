// Includes for the include rules to judge (tests/include_rules_check.cmake).
#include "datafile/law_file.h"
#include "launcher/record_file.h"
