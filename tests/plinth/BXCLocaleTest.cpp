// BXCLocaleTest.cpp - numbers read and print with "." whatever locale the process has set.
//
// A Java VM sets the user's locale, whose decimal separator may be a comma. The fixture builds a
// small locale with a comma separator and grouping (localedef, into a temporary folder) and
// switches the thread to it.
#include "plinth/Plinth.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>

// The C library keeps the search path it reads from LOCPATH for the rest of the process; the leak
// checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }

namespace {

class BXCLocaleTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bxlocale-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        _folder = pattern;
        std::ofstream(_folder / "comma.src") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                                "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                                "grouping 3\nEND LC_NUMERIC\n";
        std::string command = "localedef -c -i '" + (_folder / "comma.src").string() + "' -f ANSI_X3.4-1968 '" +
                              (_folder / "comma").string() + "' >/dev/null 2>&1";
        [[maybe_unused]] int status = std::system(command.c_str());
        setenv("LOCPATH", _folder.c_str(), 1);
        _comma = newlocale(LC_NUMERIC_MASK, "comma", static_cast<locale_t>(nullptr));
        unsetenv("LOCPATH");
        if (!_comma) GTEST_SKIP() << "localedef could not build a test locale (is the locales package installed?)";
        _previous = uselocale(_comma);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        ASSERT_STREQ(buffer, "1,5") << "the test locale is not in effect";
    }
    void TearDown() override {
        if (_comma) {
            uselocale(_previous);
            freelocale(_comma);
        }
        std::filesystem::remove_all(_folder);
    }

private:
    std::filesystem::path _folder;
    locale_t _comma = nullptr;
    locale_t _previous = nullptr;
};

TEST_F(BXCLocaleTest, NumbersUseAPointInAnyLocale) {
    EXPECT_EQ(BXFormat("%.1f %g %e", 1.5, 0.25, 2.0), "1.5 0.25 2.000000e+00");
    EXPECT_EQ(BXFormat("%'d", 1234567), "1234567");
    EXPECT_EQ(BXStr("2.75")->doubleValue(), 2.75);
    EXPECT_EQ(BXNumber::numberWithDouble(0.5)->stringValue()->utf8(), "0.5");
    EXPECT_EQ(BXNumber::numberWithDouble(0.5)->description()->utf8(), "0.5");
    EXPECT_TRUE(internal::numberWithString(BXStr("2.5"), 'd')->isEqual(BXNumber::numberWithDouble(2.5)));
}

}  // namespace
