// Dates and times. A TDateTime counts days since 1899-12-30 in its integral
// part and the time of day in its fraction; before that day the fraction
// still counts forward from midnight (-1.25 is 1899-12-29 06:00). Local time
// throughout. Text forms use one fixed format, "yyyy-mm-dd hh:nn:ss",
// whatever the machine's locale.
#pragma once

#include <cstdint>
#include <string>

using TDateTime = double;

// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr int DateDelta = 693594;
constexpr int MSecsPerDay = 86400000;

struct TTimeStamp {
  int32_t Time = 0; // milliseconds since midnight
  int32_t Date = 0; // days, 0001-01-01 being 1
};

TDateTime Now();
TDateTime Date();
TDateTime Time();

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Years 1..9999. EncodeDate and EncodeTime raise EConvertError
// "Invalid argument to date encode" / "Invalid argument to time encode".
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime date); // 1 Sunday .. 7 Saturday

// Rounded to the millisecond. TimeStampToDateTime and TimeStampToMSecs raise
// EConvertError "'<time>.<date>' is not a valid timestamp" for a negative
// time, a time of a whole day or more, or a date below 1.
TTimeStamp DateTimeToTimeStamp(TDateTime dateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
int64_t TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(int64_t msecs);

// Packed DOS date and time (date in the high 16 bits: years since 1980 << 9,
// month << 5, day; time in the low: hour << 11, minute << 5, seconds / 2).
// FileDateToDateTime raises EConvertError for a value that is no date;
// DateTimeToFileDate gives 0 outside 1980..2107.
TDateTime FileDateToDateTime(int32_t fileDate);
int32_t DateTimeToFileDate(TDateTime dateTime);

// "yyyy-mm-dd hh:nn:ss" (seconds truncated).
std::string DateTimeToStr(TDateTime dateTime);
// Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn", "yyyy-mm-dd hh:nn:ss" (optionally
// ".zzz"), or a time alone; blanks around are ignored. Anything else raises
// EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTime(const std::string& text);
bool TryStrToDateTime(const std::string& text, TDateTime& dateTime);

// The short date form of a locale: the order of day, month and year, and the
// one character between them ("M/d/yyyy" is MDY with '/').
enum class TDateOrder { MDY, DMY, YMD };
struct TShortDateForm {
  TDateOrder Order = TDateOrder::MDY;
  char Separator = '/';
};
// The form of the user's locale.
TShortDateForm UserShortDateForm();
// The form read from a short date pattern such as "dd.MM.yyyy"; a pattern
// that names no order gives month, day, year with '/'.
TShortDateForm ShortDateFormOf(const std::string& pattern);
// Dates as a user types them: a date in the given short form ("1/1/2020";
// one or two digits of the year are years of the current century; day and
// month alone are in the current year), optionally followed by a time
// "h:nn", "h:nn:ss" or "h:nn:ss.zzz" with an optional "AM" or "PM"; a time
// alone; or the fixed form that StrToDateTime reads.
bool TryStrToLocalDateTime(const std::string& text, const TShortDateForm& form, TDateTime& dateTime);
// In the user's short date form; EConvertError "'<text>' is not a valid
// date and time" for anything else.
TDateTime StrToLocalDateTime(const std::string& text);

// The system's millisecond tick count, which wraps after 49.7 days: use it
// only for differences.
extern "C" __declspec(dllimport) unsigned long __stdcall GetTickCount(void);
// Milliseconds since the system started; never wraps or goes back.
uint64_t MonotonicMSecs();
