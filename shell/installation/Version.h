#pragma once

// The program's version as the build states it.

#include <QString>

namespace qx::shell {

// The version with the locale's decimal separator, e.g. "1,17".
QString localeVersionText();

}  // namespace qx::shell
