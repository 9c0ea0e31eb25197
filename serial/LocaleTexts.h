#pragma once

// The user's locale as the reports, listings and read-outs show it: short date, long time,
// decimal separator. Any Qt shell reads it here.

#include "listings/Listings.h"

namespace qx::serial {

listings::LocaleTexts currentLocaleTexts();

}  // namespace qx::serial
