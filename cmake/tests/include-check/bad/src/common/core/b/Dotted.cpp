#include "../c/C.h"
