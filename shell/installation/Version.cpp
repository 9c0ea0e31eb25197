/*
 * Replaces every dot of QX_VERSION, so under a comma locale 1.2.3 reads 1,2,3.
 */
#include "shell/installation/Version.h"

#include <QLocale>

namespace qx::shell {

QString localeVersionText() {
  QString version = QStringLiteral(QX_VERSION);
  version.replace(u'.', QLocale().decimalPoint());
  return version;
}

}  // namespace qx::shell
