/*
 * Covers small platform services: code-page conversion between the device's single-byte text and
 * UTF-8 or UTF-16, and calendar and file-time conversion. It also covers an installable clock
 * behind the tick count and local time, and message boxes answered without a window. The
 * environment variable set by the default-answer test is unset again at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.hpp"
#include "platform/codepage.hpp"
#include "platform/message_box.hpp"

namespace {

using namespace platform;

TEST(CodePage, HungarianTextRoundTripsThroughUtf8AndUtf16) {
  std::string const text = "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p \x8A\x9E";  // ...Šž
  // With the default code page, both the UTF-8 and the UTF-16 round trip must return the original
  // bytes unchanged.
  std::string const utf8 = ToUtf8(text);
  EXPECT_EQ(utf8, "\u00C1rv\u00EDzt\u0171r\u0151 t\u00FCk\u00F6rf\u00FAr\u00F3g\u00E9p \u0160\u017E");
  EXPECT_EQ(FromUtf8(utf8), text);
  EXPECT_EQ(FromUtf16(ToUtf16(text)), text);
}

TEST(CodePage, UnmappableAndInvalidCharactersBecomeDots) {
  // Characters outside the code page become one dot each, including one outside the BMP that takes
  // a surrogate pair; stray or truncated UTF-8 bytes also become dots. Other code pages can be
  // named explicitly.
  EXPECT_EQ(FromUtf16(u"a\u4E2Db\U0001F600c"), "a.b.c");
  EXPECT_EQ(FromUtf8("x\xFFy\xC3"), "x.y.");
  EXPECT_EQ(FromUtf8("\u0416", CodePage::Iso8859_5), "\xB6");  // Cyrillic Zhe
  EXPECT_EQ(ToUtf8("\xC1", CodePage::Iso8859_7), "\u0391");     // Greek Alpha
}

TEST(Clock, BrokenDownTimeAndFileTimeAgree) {
  struct Case {
    std::int64_t unixMs;
    SystemTime expected;
  };
  // SystemTime fields run year, month, day of week, day, hour, minute, second, millisecond. The
  // epoch was a Thursday (4), and -1000 ms must fall into the previous day rather than round
  // toward zero.
  Case const cases[] = {
      {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {951782400123, {2000, 2, 2, 29, 0, 0, 0, 123}},   // leap day
      {-1000, {1969, 12, 3, 31, 23, 59, 59, 0}},
      {4102444799999, {2099, 12, 4, 31, 23, 59, 59, 999}},
  };
  for (auto const & c : cases) {
    EXPECT_EQ(UnixMsToSystemTime(c.unixMs), c.expected) << c.unixMs;
    std::int64_t back = 0;
    ASSERT_TRUE(SystemTimeToUnixMs(c.expected, back));
    EXPECT_EQ(back, c.unixMs);
    EXPECT_EQ(FileTimeToUnixMs(UnixMsToFileTime(c.unixMs)), c.unixMs);
  }
  // File time counts 100 ns intervals from 1601, so the Unix epoch sits 11644473600 s * 10^7
  // later.
  EXPECT_EQ(UnixMsToFileTime(0), 116444736000000000ull);
  std::int64_t ignored = 0;
  // A day that does not exist (29 February of a non-leap year) and month 13 are both rejected.
  EXPECT_FALSE(SystemTimeToUnixMs({2001, 2, 0, 29, 0, 0, 0, 0}, ignored));
  EXPECT_FALSE(SystemTimeToUnixMs({2001, 13, 0, 1, 0, 0, 0, 0}, ignored));
}

TEST(Clock, AnInstalledClockDrivesTicksAndLocalTime) {
  // The tick count starts 256 ms before the 32-bit wrap, so a 512 ms sleep leaves it at 0x100; the
  // 60-minute local offset turns UTC hour 0 into local hour 1.
  ManualClock manual(0xFFFFFF00u, 946684800000);  // 2000-01-01 00:00 UTC
  manual.SetLocalOffsetMinutes(60);
  ScopedClock scope(manual);
  EXPECT_EQ(TickCount(), 0xFFFFFF00u);
  Sleep(std::chrono::milliseconds(0x200));
  EXPECT_EQ(TickCount(), 0x100u);  // wrapped like the device's counter
  EXPECT_EQ(UtcTime().hour, 0);
  EXPECT_EQ(LocalTime().hour, 1);
}

TEST(MessageBox, DefaultAnswersFollowTheDefaultButtonOrTheEnvironment) {
  struct Case {
    unsigned style;
    char const * env;
    int expected;
  };
  // Without the variable the default button decides, the first unless DefaultButton2 or 3 is set.
  // The variable names an answer that applies only when the box has that button.
  Case const cases[] = {
      {mb::kOk | mb::kIconInformation, nullptr, kIdOk},
      {mb::kYesNo, nullptr, kIdYes},
      {mb::kYesNo | mb::kDefaultButton2, nullptr, kIdNo},
      {mb::kYesNoCancel | mb::kDefaultButton3, nullptr, kIdCancel},
      {mb::kOkCancel | mb::kDefaultButton2, nullptr, kIdCancel},
      {mb::kYesNo, "no", kIdNo},
      {mb::kOkCancel, "cancel", kIdCancel},
      {mb::kOk, "no", kIdOk},  // a box without that button keeps its default
  };
  for (auto const & c : cases) {
    if (c.env != nullptr) setenv("QK7_MSGBOX_ANSWER", c.env, 1);
    else unsetenv("QK7_MSGBOX_ANSWER");
    EXPECT_EQ(DefaultAnswer(c.style), c.expected) << c.style << " " << (c.env ? c.env : "");
  }
  unsetenv("QK7_MSGBOX_ANSWER");
}

TEST(MessageBox, CaptureRecordsBoxesAndAnswers) {
  // While the capture object lives, every box is recorded and answered with the given id.
  MessageBoxCapture capture(kIdNo);
  EXPECT_EQ(ShowMessageBox("text", "caption", mb::kYesNo), kIdNo);
  ASSERT_EQ(capture.Count(), 1u);
  EXPECT_EQ(capture.Boxes()[0].caption, "caption");
}

TEST(MessageBox, WithoutAWindowBoxesGoToStandardError) {
  // Without a window, the box prints its caption, a space and the text as one line on standard
  // error, and answers OK.
  testing::internal::CaptureStderr();
  int const answer = ShowMessageBox("Nincs hely", "warning:", mb::kIconInformation);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: Nincs hely\n");
  EXPECT_EQ(answer, kIdOk);
}

}  // namespace
