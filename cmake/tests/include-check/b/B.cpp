#include "a/A.h"
#include "B.h"
