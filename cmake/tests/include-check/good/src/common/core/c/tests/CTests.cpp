#include "common/core/c/C.h"
#include "common/core/c/tests/Helper.h"
