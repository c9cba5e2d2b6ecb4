#include "common/core/c/tests/Helper.h"
