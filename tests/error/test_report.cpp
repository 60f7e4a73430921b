// The report text of ZarnError in each of its forms, and what producing a
// report does (debug sink, last error, warnings on standard error).
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "ZarnIo/ZarnError.h"
#include "tests/support/debug_capture.h"

namespace {

// One row holds the constructor's arguments, whether the error is made a warning, and the whole
// report expected from them.
struct ReportCase {
    const char* name;
    const char* function;
    const char* file;
    int line;
    bool warn;
    const char* expected;
};

// The place appears when there is both a file and a line other than 0, and the function is shown
// only along with it. The last three rows each lack a part of the place, so they all fall back to
// the bare level word.
const ReportCase report_cases[] = {
    {"level word alone", nullptr, nullptr, 0, false, "ERROR\n    Bad value 7!"},
    {"warning level word", nullptr, nullptr, 0, true, "WARNING\n    Bad value 7!"},
    {"file and line", nullptr, "io.cpp", 12, false, "io.cpp(12): ERROR\n    Bad value 7!"},
    {"file, line, function", "read", "io.cpp", 12, false,
     "io.cpp(12): ERROR\n    in function 'read':\n    Bad value 7!"},
    {"file without line", "read", "io.cpp", 0, false, "ERROR\n    Bad value 7!"},
    {"line without file", "read", nullptr, 12, false, "ERROR\n    Bad value 7!"},
    {"function alone", "read", nullptr, 0, false, "ERROR\n    Bad value 7!"},
};

class ReportText : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportText, HasItsForm)
{
    const ReportCase& c = GetParam();
    ::testing::internal::CaptureStderr();  // a warning prints when destroyed
    {
        // The inner block destroys the error while standard error is still captured, so the
        // warning row does not print into the test output.
        ZarnError err(c.function, c.file, c.line);
        err("Bad value %d!", 7);
        // The flag is set before what() is called, because it decides the level word in the text.
        if (c.warn)
            err.do_warn();
        EXPECT_STREQ(err.what(), c.expected);
    }
    ::testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(Forms, ReportText, ::testing::ValuesIn(report_cases),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "file, line, function" becomes "file__line__function". Two rows
                             // must not end up with the same name.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(Report, DefaultErrorReportsLevelWordAndCodeMinusOne)
{
    ZarnError err;
    // An empty message still leaves the line break and the four spaces of its indent.
    EXPECT_STREQ(err.what(), "ERROR\n    ");
    // The code and text are stored by what() itself; process() is not needed for that.
    EXPECT_EQ(zarn_get_last_error(), -1);
    EXPECT_STREQ(zarn_get_last_error_string(), "ERROR\n    ");
}

TEST(Report, MessageIsCutAt4095Characters)
{
    // Of the 5000 characters 905 are dropped without an error.
    std::string long_text(5000, 'x');
    ZarnError err;
    err("%s", long_text.c_str());
    EXPECT_EQ(err.get_msg(), std::string(4095, 'x'));
}

TEST(Report, LongFileNameIsCutInItsPiece)
{
    // The limit holds for each piece and not for the whole report. The long name pushes "(3):
    // ERROR" out of the first piece, yet the message still follows, which makes 4096 characters.
    std::string file(5000, 'f');
    ZarnError err(nullptr, file.c_str(), 3);
    err("m");
    // The piece "<file>(3): ERROR\n    " is cut to 4,095 characters.
    EXPECT_EQ(std::string(err.what()), std::string(4095, 'f') + "m");
}

TEST(Report, OsErrorLine)
{
    ZarnError err;
    err("Cannot open file!");
    err.do_oserr(ENOENT);
    EXPECT_EQ(err.get_oserr_id(), ENOENT);
    EXPECT_EQ(err.get_oserr(), std::strerror(ENOENT));
    // The system error gets its own indented line after the message, with the number and the
    // system's text for it. The 2 is the value of ENOENT on Linux.
    EXPECT_EQ(std::string(err.what()),
              std::string("ERROR\n    Cannot open file!\n    os_error(2): ") + std::strerror(ENOENT));
}

TEST(Report, OsErrorReadsErrnoAndNoPositiveNumberShowsNoLine)
{
    // errno is set before the error is constructed, so the constructor must leave it alone for
    // do_oserr() to find it.
    errno = EACCES;
    ZarnError denied;
    denied.do_oserr();
    EXPECT_EQ(denied.get_oserr_id(), EACCES);

    // The number is kept as given, but zero and negative values add no line to the report. INT_MIN
    // is included because it has no positive counterpart in an int.
    for (int number : {0, -5, INT_MIN}) {
        ZarnError none;
        none("Nothing wrong!");
        none.do_oserr(number);
        EXPECT_EQ(none.get_oserr_id(), number);
        EXPECT_STREQ(none.what(), "ERROR\n    Nothing wrong!") << number;
    }
}

TEST(Report, UnknownOsErrorNumberHasSystemText)
{
    ZarnError err;
    err.do_oserr(987654);
    // This is the wording of the GNU C library for a number it does not know.
    EXPECT_EQ(err.get_oserr(), "Unknown error 987654");
}

TEST(Report, ProducingWritesDebugSinkAndLastError)
{
    DebugCapture capture;
    ZarnError err;
    err("Disk full!")(42);
    // process() makes the report at once and returns the error's code.
    EXPECT_EQ(err.process(), 42);
    // An assertion that ends the test, since the next line reads the first element.
    ASSERT_EQ(capture.lines().size(), 1u);
    // The debug sink receives the newline after the report, which the last error string leaves
    // out.
    EXPECT_EQ(capture.lines()[0], "ERROR\n    Disk full!\n");
    EXPECT_EQ(zarn_get_last_error(), 42);
    EXPECT_STREQ(zarn_get_last_error_string(), "ERROR\n    Disk full!");
}

TEST(Report, WhatOfOneErrorSurvivesAnotherReport)
{
    ZarnError first;
    first("First!");
    ZarnError second;
    second("Second!");
    // Both pointers are taken before either is compared. If the two errors shared one text buffer,
    // the first pointer would now show the second report.
    const char* first_text = first.what();
    const char* second_text = second.what();
    EXPECT_STREQ(first_text, "ERROR\n    First!");
    EXPECT_STREQ(second_text, "ERROR\n    Second!");
    // The later of the two what() calls decides the last error.
    EXPECT_STREQ(zarn_get_last_error_string(), "ERROR\n    Second!");
}

TEST(Report, WarningGoesToStandardError)
{
    DebugCapture capture;
    ::testing::internal::CaptureStderr();
    {
        ZarnError warning(nullptr, "cal.cpp", 9);
        warning("Old calibration!");
        // This sets a flag and the report follows in the destructor, so the block has to end
        // before the captured text is read.
        warning.do_warn();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cal.cpp(9): WARNING\n    Old calibration!\n");
    EXPECT_EQ(capture.lines().size(), 1u);
    EXPECT_STREQ(zarn_get_last_error_string(), "cal.cpp(9): WARNING\n    Old calibration!");
}

TEST(Report, BothFlagsReportOnceAsWarning)
{
    DebugCapture capture;
    ::testing::internal::CaptureStderr();
    {
        ZarnError err;
        err("Twice?");
        // The setters return the error and can be chained. With both flags set, the destructor
        // makes a single report, and the warning form wins.
        err.do_warn().do_process();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING\n    Twice?\n");
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST(Report, ProcessFlagReportsOnDestructionOncePerCopy)
{
    DebugCapture capture;
    {
        ZarnError err;
        err("Flagged!").do_process();
        // The copy takes over the flag as well, so both objects report when the block ends, which
        // gives two lines.
        ZarnError copy(err);
    }
    EXPECT_EQ(capture.lines().size(), 2u);
    EXPECT_STREQ(zarn_get_last_error_string(), "ERROR\n    Flagged!");
}

TEST(Report, UnflaggedErrorReportsNothingOnDestruction)
{
    DebugCapture capture;
    {
        ZarnError err;
        err("Quiet");
    }
    // Without a flag, and with neither what() nor process() called, the error disappears silently.
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Report, CaughtAsStdException)
{
    try {
        ZarnError err;
        err("Invalid size %u!", 3u)(5);
        // The thrown object is a copy, and the local error is destroyed before the handler runs.
        throw ZarnError(err);
    } catch (const std::exception& e) {
        // The call goes through the std::exception base and still gives the full report, storing
        // code 5 as the last error.
        EXPECT_STREQ(e.what(), "ERROR\n    Invalid size 3!");
        EXPECT_EQ(zarn_get_last_error(), 5);
    }
}

}  // namespace
