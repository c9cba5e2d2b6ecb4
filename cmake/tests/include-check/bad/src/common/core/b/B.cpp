#include "common/base/a/A.h"
