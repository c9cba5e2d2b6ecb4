#include "common/core/c/C.h"
