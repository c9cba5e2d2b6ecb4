#include "c/tests/Helper.h"
