#include "window/system_locale.h"

namespace termplace {

namespace {

bool IsPatternLetter(QChar c) {
  return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u'z' || c == u'a' ||
         c == u'A' || c == u'p' || c == u'P' || c == u't';
}

}  // namespace

QString WithoutTimeZone(const QString& timeFormat) {
  QString out;
  bool quoted = false;
  for (QChar c : timeFormat) {
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  // Blanks that stood next to the removed zone collapse to one, and none at the ends.
  return out.simplified();
}

QString TimeSeparatorOf(const QString& timeFormat) {
  qsizetype i = 0;
  const qsizetype n = timeFormat.size();
  while (i < n && timeFormat[i] != u'h' && timeFormat[i] != u'H') ++i;
  while (i < n && (timeFormat[i] == u'h' || timeFormat[i] == u'H')) ++i;
  QString sep;
  while (i < n && !IsPatternLetter(timeFormat[i])) {
    if (timeFormat[i] != u'\'') sep += timeFormat[i];
    ++i;
  }
  if (sep.isEmpty() || i >= n || timeFormat[i] != u'm') return QStringLiteral(":");
  return sep;
}

LocaleFormat LocaleFormatFrom(const QLocale& locale) {
  LocaleFormat format;
  format.decimalSeparator = locale.decimalPoint().toStdString();
  const QString longTime = locale.timeFormat(QLocale::LongFormat);
  format.timeSeparator = TimeSeparatorOf(longTime).toStdString();
  format.longTimeFormat = WithoutTimeZone(longTime).toStdString();
  return format;
}

LocaleFormat SystemLocaleFormat() { return LocaleFormatFrom(QLocale::system()); }

}  // namespace termplace
