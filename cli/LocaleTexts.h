#pragma once

// The user's locale as the reports and listings show it: short date, long time, decimal
// separator.

#include "listings/Listings.h"

namespace qx::cli {

listings::LocaleTexts currentLocaleTexts();

}  // namespace qx::cli
