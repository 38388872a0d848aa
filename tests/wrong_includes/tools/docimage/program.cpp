// Includes for the include rules to judge (tests/include_rules_check.cmake).
#include "image/document.h"
#include "local.h"
#include "viewer/core/viewer.h"
