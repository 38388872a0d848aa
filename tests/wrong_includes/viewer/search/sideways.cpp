// Includes for the include rules to judge (tests/include_rules_check.cmake).
#include "viewer/core/viewer.h"
#include "viewer/output/printing.h"
