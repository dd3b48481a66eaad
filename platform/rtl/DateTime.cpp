// Calendar arithmetic (proleptic Gregorian, years 1..9999), time stamps,
// DOS file dates and the fixed text form of dates.
#include "platform/rtl/DateTime.h"

#include <windows.h>

#include <cmath>
#include <cstdio>

#include "platform/rtl/Exceptions.h"

namespace {

// Row 1 is for leap years. Entry m - 1 holds the days before month m and entry 12 the length of
// the year, so neighbouring entries differ by one month's length and a search by day of year stops
// within the row.
constexpr int kCumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Beyond 9999-12-31 and before 0001-01-01 by a margin: anything outside is
// no date at all (a NaN, an uninitialised value), not a far-away one.
constexpr double kMaxDateTime = 2958466.0 + 1;
// The extra day makes room for times on the first day, whose fraction is subtracted: -693593.75 is
// 0001-01-01 18:00. The bound itself is excluded.
constexpr double kMinDateTime = -693593.0 - 1;

[[noreturn]] void BadTimeStamp(const TTimeStamp& stamp) {
  throw EConvertError("'" + std::to_string(stamp.Time) + "." + std::to_string(stamp.Date) +
                      "' is not a valid timestamp");
}

// Both conversions from a stamp go through this check, so the arithmetic after it can rely on a
// time within one day and a positive date.
void Validate(const TTimeStamp& stamp) {
  if (stamp.Time < 0 || stamp.Time >= MSecsPerDay || stamp.Date <= 0) BadTimeStamp(stamp);
}

// Days and fraction as a TDateTime, with the fraction counting forward from
// midnight also before day 0.
TDateTime Compose(double days, double fraction) { return days < 0 ? days - fraction : days + fraction; }

} // namespace

TDateTime Now() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  // Date and time come from a single clock reading; two readings could fall on either side of
  // midnight and be a day apart.
  return Compose(EncodeDate(st.wYear, st.wMonth, st.wDay), EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  // The range check also keeps the two table reads below in bounds.
  if (month < 1 || month > 12) return 0;
  const int* table = kCumulativeDays[IsLeapYear(year)];
  return table[month] - table[month - 1];
}

// On failure date is left untouched, so callers must test the result before using it.
bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  int y = year - 1;
  // Counts the days of the full years before this one, leap days included, then the months before
  // this one, then the day. For 1899-12-30, y is 1898: 692770 + 474 - 18 + 4 + 334 + 30 = 693594,
  // which less DateDelta gives day 0.
  int days = y * 365 + y / 4 - y / 100 + y / 400 + kCumulativeDays[IsLeapYear(year)][month - 1] + day;
  date = days - DateDelta;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  // The floating-point constants make the whole sum and the division floating-point; an integer
  // division would give 0 for every valid time.
  time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

// Peels off whole 400-year, 100-year, 4-year and single-year blocks, then finds the month in the
// cumulative table. It works on the rounded stamp, as DecodeTime does, so a value that rounds up
// to midnight gives the next day here and 00:00 there.
void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  int t = DateTimeToTimeStamp(date).Date;
  if (t <= 0) {
    year = month = day = 0;
    return;
  }
  int d = t - 1; // whole days since 0001-01-01
  int y = 1 + d / 146097 * 400;
  d %= 146097;
  // A 400-year cycle has 146097 days, one more than four centuries of 36524. On its last day, d =
  // 146096, the division gives 4 with remainder 0; the correction makes that century 3, day 36524,
  // and the steps below arrive at 0400-12-31.
  int i = d / 36524; // the fourth century of a cycle ends on its leap day
  d %= 36524;
  if (i == 4) {
    i = 3;
    d += 36524;
  }
  y += i * 100;
  y += d / 1461 * 4;
  d %= 1461;
  i = d / 365;
  d %= 365;
  // The same correction for four years of 1461 days: day 1460 divides to year 4, day 0, and
  // becomes year 3, day 365, the 31 December of a leap year.
  if (i == 4) {
    i = 3;
    d += 365;
  }
  y += i;
  const int* table = kCumulativeDays[IsLeapYear(y)];
  int m = 1;
  while (d >= table[m]) ++m;
  year = y;
  month = m;
  day = d - table[m - 1] + 1;
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
  int ms = DateTimeToTimeStamp(time).Time;
  hour = ms / 3600000;
  min = ms / 60000 % 60;
  sec = ms / 1000 % 60;
  msec = ms % 1000;
}

// Day 1 of the stamp count is a Monday, so a remainder of 0 is Sunday. For 1899-12-30, 693594 % 7
// is 6, which gives 7, Saturday.
int DayOfWeek(TDateTime date) { return DateTimeToTimeStamp(date).Date % 7 + 1; }

TTimeStamp DateTimeToTimeStamp(TDateTime dateTime) {
  // The range test is negated as a whole because a NaN fails every comparison and must raise too,
  // before the casts to integer below.
  if (!(dateTime > kMinDateTime && dateTime < kMaxDateTime)) throw EConvertError("Invalid date and time value");
  double days = std::trunc(dateTime);
  // Truncation goes towards zero, so the distance from the whole day is the time of day on both
  // sides of day 0: -1.25 gives day -1 and 21600000 ms, 06:00.
  double ms = std::round(std::fabs(dateTime - days) * MSecsPerDay);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(days) + DateDelta;
  stamp.Time = static_cast<int32_t>(ms);
  // A fraction of 0.999999999 is 86399999.9136 ms and rounds to 86400000, a time that Validate
  // would reject.
  if (stamp.Time >= MSecsPerDay) { // rounded up to the next midnight, calendar-forward
    stamp.Time = 0;
    ++stamp.Date;
  }
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  Validate(stamp);
  return Compose(stamp.Date - DateDelta, static_cast<double>(stamp.Time) / MSecsPerDay);
}

int64_t TimeStampToMSecs(const TTimeStamp& stamp) {
  Validate(stamp);
  // Widened before multiplying, since the product for present-day dates is far beyond 32 bits.
  return int64_t(stamp.Date) * MSecsPerDay + stamp.Time;
}

// Splits without checking: -1 gives date 0 and time -1, which Validate rejects when the stamp is
// converted back.
TTimeStamp MSecsToTimeStamp(int64_t msecs) {
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(msecs / MSecsPerDay);
  stamp.Time = static_cast<int32_t>(msecs % MSecsPerDay);
  return stamp;
}

TDateTime FileDateToDateTime(int32_t fileDate) {
  // Unsigned, so that the shift brings in no sign bits: years from 2044 on set the top bit. A
  // value of 0 has month 0 and makes EncodeDate raise.
  uint32_t v = static_cast<uint32_t>(fileDate);
  uint32_t d = v >> 16, t = v & 0xFFFF;
  TDateTime date = EncodeDate(static_cast<int>((d >> 9) + 1980), static_cast<int>((d >> 5) & 15), static_cast<int>(d & 31));
  TDateTime time = EncodeTime(static_cast<int>(t >> 11), static_cast<int>((t >> 5) & 63), static_cast<int>((t & 31) * 2), 0);
  return Compose(date, time);
}

int32_t DateTimeToFileDate(TDateTime dateTime) {
  int y, m, d, h, n, s, ms;
  DecodeDate(dateTime, y, m, d);
  // The year has seven bits, so 1980 + 127 is the last that fits.
  if (y < 1980 || y > 2107) return 0;
  DecodeTime(dateTime, h, n, s, ms);
  uint32_t date = uint32_t(y - 1980) << 9 | uint32_t(m) << 5 | uint32_t(d);
  // Seconds are stored in steps of two, so an odd second is lost: 59 comes back as 58.
  uint32_t time = uint32_t(h) << 11 | uint32_t(n) << 5 | uint32_t(s / 2);
  return static_cast<int32_t>(date << 16 | time);
}

std::string DateTimeToStr(TDateTime dateTime) {
  int y, m, d, h, n, s, ms;
  DecodeDate(dateTime, y, m, d);
  DecodeTime(dateTime, h, n, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s);
  return buf;
}

namespace {

// Reads 1..maxDigits digits at pos into value.
bool Number(const std::string& s, size_t& pos, int maxDigits, int& value) {
  size_t start = pos;
  value = 0;
  while (pos < s.size() && pos - start < static_cast<size_t>(maxDigits) && s[pos] >= '0' && s[pos] <= '9')
    value = value * 10 + (s[pos++] - '0');
  // False when no digit was found. Digits beyond maxDigits stay unread, for the caller's next
  // check to meet.
  return pos > start;
}

bool Expect(const std::string& s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool ParseTime(const std::string& s, size_t& pos, TDateTime& time) {
  int h, n, sec = 0, ms = 0;
  if (!Number(s, pos, 2, h) || !Expect(s, pos, ':') || !Number(s, pos, 2, n)) return false;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    if (!Number(s, pos, 2, sec)) return false;
    if (pos < s.size() && s[pos] == '.') {
      ++pos;
      size_t start = pos;
      if (!Number(s, pos, 3, ms)) return false;
      // Scales a short fraction to milliseconds: ".5" reads as 5 and becomes 500, ".05" becomes
      // 50.
      for (size_t digits = pos - start; digits < 3; ++digits) ms *= 10;
    }
  }
  return TryEncodeTime(h, n, sec, ms, time);
}

} // namespace

bool TryStrToDateTime(const std::string& text, TDateTime& dateTime) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  std::string s = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  size_t pos = 0;
  TDateTime date = 0, time = 0;
  // A hyphen anywhere selects the date form; without one the text must be a time alone, which
  // keeps date at day 0.
  if (s.find('-') != std::string::npos) {
    int y, m, d;
    if (!Number(s, pos, 4, y) || !Expect(s, pos, '-') || !Number(s, pos, 2, m) || !Expect(s, pos, '-') ||
        !Number(s, pos, 2, d) || !TryEncodeDate(y, m, d, date))
      return false;
    if (pos < s.size()) {
      if (s[pos] != ' ') return false;
      while (pos < s.size() && s[pos] == ' ') ++pos;
      if (!ParseTime(s, pos, time)) return false;
    }
  } else if (!ParseTime(s, pos, time)) {
    return false;
  }
  // Leftover text fails the whole parse, and dateTime is written only after this test.
  if (pos != s.size()) return false;
  dateTime = Compose(date, time);
  return true;
}

TDateTime StrToDateTime(const std::string& text) {
  TDateTime result;
  if (!TryStrToDateTime(text, result)) throw EConvertError("'" + text + "' is not a valid date and time");
  return result;
}

TShortDateForm ShortDateFormOf(const std::string& pattern) {
  TShortDateForm form;
  std::string order;
  bool quoted = false;
  for (char c : pattern) {
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    const char k = c == 'd' || c == 'D' ? 'D' : (c == 'M' ? 'M' : (c == 'y' || c == 'Y' ? 'Y' : '\0'));
    if (k) {
      // Only the first appearance of each letter counts, so "dd.MM.yyyy" gives "DMY".
      if (order.find(k) == std::string::npos) order += k;
    } else if (!order.empty() && order.size() < 3 && c != ' ') {
      // Taken only between the first and third field, the last such character winning. Blanks are
      // skipped, so "yyyy. MM. dd." gives '.'.
      form.Separator = c;
    }
  }
  if (order == "DMY") form.Order = TDateOrder::DMY;
  else if (order == "YMD") form.Order = TDateOrder::YMD;
  else form.Order = TDateOrder::MDY;
  return form;
}

TShortDateForm UserShortDateForm() {
  char pattern[80] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, pattern, sizeof pattern) <= 0) return {};
  return ShortDateFormOf(pattern);
}

bool TryStrToLocalDateTime(const std::string& text, const TShortDateForm& form, TDateTime& dateTime) {
  if (TryStrToDateTime(text, dateTime)) return true;
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string s = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  size_t pos = 0;
  TDateTime date = 0, time = 0;
  bool hasTime = true;
  const size_t colon = s.find(':');
  // A separator ahead of any colon means a date comes first. With no colon the search gives npos,
  // so a date alone passes this test too.
  if (s.find(form.Separator) < colon) {
    int part[3] = {0, 0, 0}, digits[3] = {0, 0, 0}, count = 0;
    for (;;) {
      const size_t start = pos;
      if (!Number(s, pos, 4, part[count])) return false;
      digits[count++] = static_cast<int>(pos - start);
      // Stops after three parts or at the first missing separator. A separator that was consumed
      // must be followed by another number.
      if (count == 3 || !Expect(s, pos, form.Separator)) break;
    }
    if (count < 2) return false;
    int y, m, d;
    int year, unused;
    DecodeDate(Date(), year, unused, unused);
    const bool yearFirst = form.Order == TDateOrder::YMD && count == 3;
    if (count == 2) { // day and month of this year
      y = year;
      m = form.Order == TDateOrder::DMY ? part[1] : part[0];
      d = form.Order == TDateOrder::DMY ? part[0] : part[1];
    } else {
      const int yi = yearFirst ? 0 : 2;
      y = part[yi];
      // Counts digits, not value: in 2025, "20" becomes 20 + 2025 - 25 = 2020, while "0020" stays
      // year 20.
      if (digits[yi] <= 2) y += year - year % 100;
      m = form.Order == TDateOrder::DMY ? part[1] : (yearFirst ? part[1] : part[0]);
      d = form.Order == TDateOrder::DMY ? part[0] : (yearFirst ? part[2] : part[1]);
    }
    if (!TryEncodeDate(y, m, d, date)) return false;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    hasTime = pos < s.size();
  }
  if (hasTime) {
    if (!ParseTime(s, pos, time)) return false;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (pos + 2 == s.size()) { // a 12-hour clock
      const char a = static_cast<char>(s[pos] & ~0x20), b = static_cast<char>(s[pos + 1] & ~0x20);
      // The small addition keeps a full hour from truncating to the one before when the fraction
      // is stored slightly low.
      const int hour = static_cast<int>(time * 24 + 1e-9);
      if ((a != 'A' && a != 'P') || b != 'M' || hour < 1 || hour > 12) return false;
      // 1:30 PM is 0.0625 + 0.5 = 13:30. Twelve is the exception: 12:15 PM stays as it is, and
      // 12:15 AM loses half a day to become 00:15.
      if (a == 'P' && hour < 12) time += 0.5;
      if (a == 'A' && hour == 12) time -= 0.5;
      pos += 2;
    }
  }
  if (pos != s.size()) return false;
  dateTime = Compose(date, time);
  return true;
}

TDateTime StrToLocalDateTime(const std::string& text) {
  TDateTime result;
  if (!TryStrToLocalDateTime(text, UserShortDateForm(), result))
    throw EConvertError("'" + text + "' is not a valid date and time");
  return result;
}

uint64_t MonotonicMSecs() { return GetTickCount64(); }
