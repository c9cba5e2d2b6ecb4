#include "host/h/H.h"
