/*
 * Tests the conversions between a TDateTime, which counts days from 1899-12-30 with the time of
 * day as its fraction, and calendar fields, TTimeStamp pairs, packed file dates and text. Valid
 * values are mostly sent one way and back, so an encoder and its decoder are held to the same
 * table. For bad input, the Try functions must return false and leave their output alone, while
 * the throwing forms raise EConvertError. The tests share no state and can run in any order, but
 * the clock test and the rows with short years depend on the system date.
 */
#include <gtest/gtest.h>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The last three columns hang together, which helps when adding a row: StampDate is Serial +
// 693594, and DayOfWeek is StampDate % 7 + 1. For 2024-02-29, 45351 + 693594 = 738945, whose
// remainder by 7 is 4, giving 5, a Thursday.
struct DateCase {
  int Y, M, D;
  double Serial;    // the TDateTime of the day
  int StampDate;    // days with 0001-01-01 as 1
  int DayOfWeek;    // 1 Sunday .. 7 Saturday
};

TEST(DateTime, CalendarRoundTripsOnATableOfDates) {
  const DateCase cases[] = {
      {1, 1, 1, -693593, 1, 2},          // the first day: a Monday
      {1, 12, 31, -693229, 365, 2},
      {4, 2, 29, -692439, 1155, 1},      // the first leap day
      {100, 3, 1, -657375, 36219, 2},    // 100 is no leap year
      {400, 2, 29, -547803, 145791, 3},  // 400 is
      {1600, 2, 29, -109512, 584082, 3},
      {1899, 12, 29, -1, 693593, 6},
      {1899, 12, 30, 0, 693594, 7},
      {1900, 3, 1, 61, 693655, 5},
      {2000, 2, 29, 36585, 730179, 3},
      {2024, 2, 29, 45351, 738945, 5},
      {9999, 12, 31, 2958465, 3652059, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Y) + "-" + std::to_string(c.M) + "-" + std::to_string(c.D));
    TDateTime dt = EncodeDate(c.Y, c.M, c.D);
    EXPECT_EQ(dt, c.Serial);
    int y, m, d;
    DecodeDate(dt, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.Y * 10000 + c.M * 100 + c.D);
    EXPECT_EQ(DayOfWeek(dt), c.DayOfWeek);
    // Noon is half a day away from zero on either side, because the fraction's size is the time of
    // day even when the serial is negative. For serial -1 noon is -1.5; adding 0.5 would give
    // -0.5, which is noon of day 0.
    TTimeStamp stamp = DateTimeToTimeStamp(dt + (dt < 0 ? -0.5 : 0.5));
    EXPECT_EQ(stamp.Date, c.StampDate);
    EXPECT_EQ(stamp.Time, MSecsPerDay / 2);
    EXPECT_EQ(TimeStampToDateTime(stamp), dt + (dt < 0 ? -0.5 : 0.5));
    // The cast widens before the multiplication: 25 days of milliseconds already exceed a signed
    // 32-bit int.
    EXPECT_EQ(TimeStampToMSecs(stamp), int64_t(c.StampDate) * MSecsPerDay + MSecsPerDay / 2);
    TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(stamp));
    EXPECT_EQ(back.Date, stamp.Date);
    EXPECT_EQ(back.Time, stamp.Time);
  }
}

TEST(DateTime, InvalidDatesAndTimesAreRefused) {
  // A recognisable start value, so that a write by any of the failing calls shows in the check
  // after them.
  TDateTime dt = 123;
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, dt));
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, dt));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, dt));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, dt));
  EXPECT_FALSE(TryEncodeDate(2000, 13, 1, dt));
  EXPECT_EQ(dt, 123); // untouched on failure
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_THROW(EncodeDate(2001, 4, 31), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  // Stamp dates start at 1, so date 0 names no day.
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
  EXPECT_THROW(TimeStampToMSecs(TTimeStamp{MSecsPerDay, 1}), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(1e300), EConvertError);
}

TEST(DateTime, TimeFractionCountsForwardAlsoBeforeDayZero) {
  // -1.25 is 1899-12-29 06:00, not 18:00.
  TTimeStamp s = DateTimeToTimeStamp(-1.25);
  // The whole part, -1, picks the day and the size of the fraction, 0.25, picks 06:00, a quarter
  // of the day's milliseconds.
  EXPECT_EQ(s.Date, DateDelta - 1);
  EXPECT_EQ(s.Time, MSecsPerDay / 4);
  EXPECT_EQ(DateTimeToStr(-1.25), "1899-12-29 06:00:00");
  EXPECT_EQ(StrToDateTime("1899-12-29 06:00"), -1.25);
  // Rounding up to midnight lands on the next calendar day on both sides.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 28) + 0.9999999999), "2024-02-29 00:00:00");
  // The time, some 9 microseconds short of midnight, rounds up to a full day, and the carry must
  // move from day -1 to day 0, not to -2.
  EXPECT_EQ(DateTimeToStr(-1.9999999999), "1899-12-30 00:00:00");
  int h, n, sec, ms;
  DecodeTime(EncodeTime(23, 59, 58, 999), h, n, sec, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + sec * 1000 + ms, 235958999);
}

TEST(DateTime, FileDatesRoundTrip) {
  TDateTime dt = EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 58, 0);
  int32_t packed = DateTimeToFileDate(dt);
  // From the top bit down: years since 1980, month, day, hour, minute, and seconds halved, so 58
  // is stored as 29. Year 127 sets the sign bit, hence the comparison as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(packed), (127u << 25 | 12u << 21 | 31u << 16) | (23u << 11 | 59u << 5 | 29u));
  EXPECT_EQ(FileDateToDateTime(packed), dt);
  // Odd seconds fall to the even second below; years outside the DOS range give 0.
  EXPECT_EQ(FileDateToDateTime(DateTimeToFileDate(EncodeDate(1980, 1, 1) + EncodeTime(0, 0, 7, 0))),
            EncodeDate(1980, 1, 1) + EncodeTime(0, 0, 6, 0));
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(2108, 1, 1)), 0);
  EXPECT_THROW(FileDateToDateTime(0), EConvertError); // month 0 is no date
  // 0x00210000 is month 1, day 1 of 1980, a valid date, so only the seconds field, 30 * 2 = 60,
  // can cause the refusal.
  EXPECT_THROW(FileDateToDateTime(int32_t(0x00210000 | 30)), EConvertError); // 60 seconds
}

TEST(DateTime, TextFormIsFixedAndStrict) {
  struct {
    const char* Text;
    TDateTime Value;
  } good[] = {
      {"2024-02-29 13:45:30", EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0)},
      {"  2024-02-29  ", EncodeDate(2024, 2, 29)},
      {"1-1-1 0:0", EncodeDate(1, 1, 1)},
      {"2000-01-02 03:04", EncodeDate(2000, 1, 2) + EncodeTime(3, 4, 0, 0)},
      {"2000-01-02 03:04:05.5", EncodeDate(2000, 1, 2) + EncodeTime(3, 4, 5, 500)},
      {"12:30", EncodeTime(12, 30, 0, 0)},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.Text);
    EXPECT_EQ(StrToDateTime(g.Text), g.Value);
  }
  // Near misses of the fixed form: wrong separators or field order, an hour without minutes, a
  // five-digit year, trailing text, and days or hours out of range.
  const char* bad[] = {"", "  ", "2024-02-30", "2024-2-29x", "2024/02/29", "29.02.2024", "2024-02-29 24:00",
                       "2024-02-29T10:00", "2024-02-29 10", "10:00 2024-02-29", "12345-01-01"};
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    TDateTime dt = 7;
    EXPECT_FALSE(TryStrToDateTime(b, dt));
    EXPECT_EQ(dt, 7);
  }
  // Caught by hand rather than with EXPECT_THROW, so that the message can be compared too;
  // ADD_FAILURE covers the case of no throw.
  try {
    StrToDateTime("soon");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'soon' is not a valid date and time");
  }
  TDateTime t = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999);
  EXPECT_EQ(DateTimeToStr(t), "1999-12-31 23:59:59"); // seconds are truncated, not rounded
  EXPECT_EQ(DateTimeToStr(StrToDateTime("0001-01-01 00:00:00")), "0001-01-01 00:00:00");
}

TEST(DateTime, ClockReadings) {
  TDateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LE(Date(), now);
  EXPECT_GE(Time(), 0);
  EXPECT_LT(Time(), 1);
  uint64_t a = MonotonicMSecs();
  // Equality is allowed, as the clock may not tick between two readings.
  EXPECT_GE(MonotonicMSecs(), a);
  EXPECT_GT(GetTickCount(), 0u);
}

} // namespace

// The order comes from the sequence of the day, month and year letters, however often each
// repeats. Without a usable separator the result is '/', and an empty pattern gives MDY.
TEST(DateTime, ShortDateFormsFollowTheirPattern) {
  struct {
    const char* Pattern;
    TDateOrder Order;
    char Separator;
  } cases[] = {
      {"M/d/yyyy", TDateOrder::MDY, '/'},   {"dd.MM.yyyy", TDateOrder::DMY, '.'},
      {"yyyy-MM-dd", TDateOrder::YMD, '-'}, {"d/M/yy", TDateOrder::DMY, '/'},
      {"yyyy'年'M'月'd'日'", TDateOrder::YMD, '/'}, // quoted text is no separator
      {"", TDateOrder::MDY, '/'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pattern);
    const TShortDateForm form = ShortDateFormOf(c.Pattern);
    EXPECT_EQ(form.Order, c.Order);
    EXPECT_EQ(form.Separator, c.Separator);
  }
}

TEST(DateTime, DatesAsTheUserWritesThem) {
  const TShortDateForm us{TDateOrder::MDY, '/'}, de{TDateOrder::DMY, '.'}, iso{TDateOrder::YMD, '/'};
  int thisYear, m, d;
  DecodeDate(Date(), thisYear, m, d);
  // Two-digit years are expected in the current century: in 2031 this is 2000, so "3/4/20" means
  // 2020. A date without a year takes thisYear.
  const int century = thisYear - thisYear % 100;
  struct {
    const char* Text;
    TShortDateForm Form;
    bool Valid;
    // Y = 0 marks a row with a time only. Rows that are not valid leave these fields out, and they
    // become zero.
    int Y, M, D, H, N, S, Ms;
  } cases[] = {
      {"1/1/2020", us, true, 2020, 1, 1, 0, 0, 0, 0},
      {"12/31/1999", us, true, 1999, 12, 31, 0, 0, 0, 0},
      {" 02/29/2024 ", us, true, 2024, 2, 29, 0, 0, 0, 0},
      {"31.12.2020", de, true, 2020, 12, 31, 0, 0, 0, 0},
      {"2020/12/31", iso, true, 2020, 12, 31, 0, 0, 0, 0},
      {"3/4/20", us, true, century + 20, 3, 4, 0, 0, 0, 0},
      {"3/4", us, true, thisYear, 3, 4, 0, 0, 0, 0},
      {"4.3", de, true, thisYear, 3, 4, 0, 0, 0, 0},
      {"1/1/2020 13:45", us, true, 2020, 1, 1, 13, 45, 0, 0},
      {"1/1/2020 1:45:30 PM", us, true, 2020, 1, 1, 13, 45, 30, 0},
      {"1/1/2020 12:05 am", us, true, 2020, 1, 1, 0, 5, 0, 0},
      {"1/1/2020 12:05PM", us, true, 2020, 1, 1, 12, 5, 0, 0},
      {"7:30:15.25", us, true, 0, 0, 0, 7, 30, 15, 250},
      {"2020-01-02 03:04", de, true, 2020, 1, 2, 3, 4, 0, 0}, // the fixed form is always read
      {"13/1/2020", us, false},
      {"2/30/2020", us, false},
      {"1/1/2020 24:00", us, false},
      {"1/1/2020 13:00 PM", us, false},
      {"1/1/2020 0:30 AM", us, false},
      {"1/1/2020x", us, false},
      {"1.1.2020", us, false},
      {"1/1/12020", us, false},
      {"1/", us, false},
      {"soon", us, false},
      {"", us, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TDateTime value = -7;
    ASSERT_EQ(TryStrToLocalDateTime(c.Text, c.Form, value), c.Valid);
    if (!c.Valid) {
      EXPECT_EQ(value, -7); // untouched
      continue;
    }
    // A time alone belongs to day 0, so its value is just the fraction.
    const TDateTime date = c.Y ? EncodeDate(c.Y, c.M, c.D) : 0;
    EXPECT_DOUBLE_EQ(value, date + EncodeTime(c.H, c.N, c.S, c.Ms));
  }
  try {
    StrToLocalDateTime("1/1/2020x");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1/1/2020x' is not a valid date and time");
  }
}
