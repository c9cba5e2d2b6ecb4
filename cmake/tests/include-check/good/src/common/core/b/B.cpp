#include "common/base/a/A.h"
#include "B.h"
