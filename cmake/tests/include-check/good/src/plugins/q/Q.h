#include "client/h/H.h"
