// SPDX-License-Identifier: MIT
// The local date and time that names snapshots and recordings and stamps the command log's lines, in time
// zones set by the test so that the texts do not depend on the machine's.
#include "platform/LocalTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;

// The process's time zone for the life of the object; the one before is put back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* before = std::getenv("TZ"))
            m_before = before;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_before)
            setenv("TZ", m_before->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> m_before;
};

std::chrono::system_clock::time_point Utc(std::chrono::year_month_day date, std::chrono::seconds timeOfDay,
                                          std::chrono::milliseconds millisecond) {
    return std::chrono::sys_days(date) + timeOfDay + millisecond;
}

struct TimeCase {
    const char* name;
    const char* zone; // POSIX form: "IST-5:30" is 5 h 30 ahead of UTC, with no files needed
    std::chrono::system_clock::time_point time;
    const char* fileName;
    const char* fileNameWithMilliseconds;
    const char* clock;
};

void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.name;
}

class LocalTimeTexts : public testing::TestWithParam<TimeCase> {};

} // namespace

TEST_P(LocalTimeTexts, NameFilesAndStampLines) {
    const ScopedTimeZone zone(GetParam().zone);
    const LocalDateTime local = ToLocalDateTime(GetParam().time);
    EXPECT_EQ(FileNameDateTime(local), GetParam().fileName);
    EXPECT_EQ(FileNameDateTimeWithMilliseconds(local), GetParam().fileNameWithMilliseconds);
    EXPECT_EQ(std::string(ClockTimeWithMilliseconds(local).data()), GetParam().clock);
}

INSTANTIATE_TEST_SUITE_P(
    LocalTime, LocalTimeTexts,
    testing::Values(TimeCase{"Afternoon", "UTC", Utc(2026y / 12 / 16, 14h + 3min + 27s, 512ms),
                             "2026-12-16_14-03-27", "2026-12-16_14-03-27.512", "14:03:27.512"},
                    TimeCase{"SingleDigitsPaddedAndNoMilliseconds", "UTC",
                             Utc(2024y / 5 / 6, 7h + 8min + 9s, 0ms), "2024-05-06_07-08-09",
                             "2024-05-06_07-08-09.000", "07:08:09.000"},
                    TimeCase{"LastMillisecondOfADay", "UTC", Utc(2026y / 1 / 9, 23h + 59min + 59s, 999ms),
                             "2026-01-09_23-59-59", "2026-01-09_23-59-59.999", "23:59:59.999"},
                    TimeCase{"AheadOfUtcTheNextDay", "IST-5:30", Utc(2026y / 1 / 9, 23h + 59min + 59s, 999ms),
                             "2026-01-10_05-29-59", "2026-01-10_05-29-59.999", "05:29:59.999"},
                    TimeCase{"BehindUtcTheDayBefore", "EST5", Utc(2026y / 3 / 1, 1h, 1ms),
                             "2026-02-28_20-00-00", "2026-02-28_20-00-00.001", "20:00:00.001"},
                    TimeCase{"MillisecondsBefore1970CountForward", "UTC", Utc(1970y / 1 / 1, 0s, -500ms),
                             "1969-12-31_23-59-59", "1969-12-31_23-59-59.500", "23:59:59.500"}),
    [](const testing::TestParamInfo<TimeCase>& info) { return std::string(info.param.name); });
