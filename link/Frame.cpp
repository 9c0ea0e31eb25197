#include "link/Frame.h"
