#include "common/core/b/B.h"
#include "plugins/p/sub/S.h"
