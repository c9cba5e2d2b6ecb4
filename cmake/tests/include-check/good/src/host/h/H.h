#include "common/core/b/B.h"
