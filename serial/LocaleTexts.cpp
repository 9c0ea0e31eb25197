#include "serial/LocaleTexts.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace qx::serial {

listings::LocaleTexts currentLocaleTexts() {
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  // Qt's long time form carries the time zone; the reports show the clock time only.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\bt\\b")));
  listings::LocaleTexts texts;
  texts.date = locale.toString(now.date(), QLocale::ShortFormat).toStdString();
  texts.time = locale.toString(now.time(), timeFormat.trimmed()).toStdString();
  texts.decimalSeparator = locale.decimalPoint().toStdString();
  return texts;
}

}  // namespace qx::serial
