#include "link/Driver.h"
