#include "c/C.h"
