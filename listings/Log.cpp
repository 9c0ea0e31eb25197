#include "listings/Log.h"
