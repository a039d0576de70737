#include "window/system_locale.h"

namespace termplace {

namespace {

bool IsPatternLetter(QChar c) {
  return c == u'h' || c == u'H' || c == u'm' || c == u's' || c == u'z' || c == u'a' || c == u'A' ||
         c == u'p' || c == u'P' || c == u't';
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
  QString between;
  bool quoted = false;
  while (i < n && (quoted || !IsPatternLetter(timeFormat[i]))) {
    if (timeFormat[i] == u'\'') {
      quoted = !quoted;
    } else if (!timeFormat[i].isSpace()) {
      between += timeFormat[i];
    }
    ++i;
  }
  // The separator is one punctuation character; words between the parts ("h", "min")
  // are not a separator, and such locales read times with ':'.
  if (i >= n || timeFormat[i] != u'm' || between.size() != 1 || between[0].isLetterOrNumber())
    return QStringLiteral(":");
  return between;
}

LocaleFormat LocaleFormatFrom(const QLocale& locale) {
  LocaleFormat format;
  format.decimalSeparator = locale.decimalPoint().toStdString();
  const QString longTime = locale.timeFormat(QLocale::LongFormat);
  // The short format is the plainer one (a Korean long format spells the units out).
  format.timeSeparator = TimeSeparatorOf(locale.timeFormat(QLocale::ShortFormat)).toStdString();
  format.longTimeFormat = WithoutTimeZone(longTime).toStdString();
  return format;
}

LocaleFormat SystemLocaleFormat() { return LocaleFormatFrom(QLocale::system()); }

}  // namespace termplace
