// The plain entries zarn_err, zarn_warn, zarn_lasterr and
// wrap_array_report_error, and conversion_flags_text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ZarnIo/ZarnError.h"

namespace {

TEST(PlainEntries, ErrThrowsWithMessageAsPlainText)
{
    try {
        // As a printf format this text would read arguments that nobody passed. It has to come
        // back unchanged, percent signs included.
        zarn_err("50% done %s!", "grab", "cam.cpp", 77);
        FAIL() << "zarn_err returned";
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.get_msg(), "50% done %s!");
        // No code was given, so the id is -1, the same value a default-constructed error reports.
        EXPECT_EQ(e.get_id(), -1);
        EXPECT_EQ(e.get_line(), 77);
        EXPECT_STREQ(e.what(), "cam.cpp(77): ERROR\n    in function 'grab':\n    50% done %s!");
    }
}

TEST(PlainEntries, LastErrThrowsWithCodeOne)
{
    try {
        zarn_lasterr("Gone!", nullptr, nullptr, 0);
        FAIL() << "zarn_lasterr returned";
    } catch (const ZarnError& e) {
        // The error converts to int as its code. This entry sets 1, where zarn_err leaves -1.
        EXPECT_EQ(static_cast<int>(e), 1);
        EXPECT_STREQ(e.what(), "ERROR\n    Gone!");
        // Read after what(), because producing the report is what stores the code as the last
        // error.
        EXPECT_EQ(zarn_get_last_error(), 1);
    }
}

// The thrown error must not point into the caller's buffers.
TEST(PlainEntries, ThrownErrorOwnsFileAndFunctionTexts)
{
    using Entry = void (*)(const char*, const char*, const char*, int);
    // Both throwing entries share one signature, so a table of function pointers puts them through
    // the same checks.
    for (Entry entry : {Entry(&zarn_err), Entry(&zarn_lasterr)}) {
        char function[32];
        char file[32];
        std::strcpy(function, "acquire");
        std::strcpy(file, "scope.cpp");
        try {
            entry("Lost frame!", function, file, 5);
            FAIL() << "entry returned";
        } catch (const ZarnError& e) {
            // The caller's buffers are overwritten while the error is still alive. A getter that
            // returned a pointer into them would now show X or Y.
            std::memset(function, 'X', sizeof function - 1);
            std::memset(file, 'Y', sizeof file - 1);
            EXPECT_STREQ(e.get_func(), "acquire");
            EXPECT_STREQ(e.get_file(), "scope.cpp");
            // The first call of what() comes after the overwriting, so the report has to come from
            // the error's own texts too.
            EXPECT_EQ(std::string(e.what()), "scope.cpp(5): ERROR\n    in function 'acquire':\n    Lost frame!");
        }
    }
}

TEST(PlainEntries, WarnPrintsAndReturns)
{
    ::testing::internal::CaptureStderr();
    zarn_warn("Low light!", "expose", "cam.cpp", 3);
    // Standard error gets the report with a newline at its end, while the last error string below
    // holds the same text without one.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "cam.cpp(3): WARNING\n    in function 'expose':\n    Low light!\n");
    EXPECT_STREQ(zarn_get_last_error_string(),
                 "cam.cpp(3): WARNING\n    in function 'expose':\n    Low light!");
}

TEST(ConversionFlags, Text)
{
    // The names come out in a fixed order that is not the order of the bits: 15 is 8+1+2+4 in the
    // text. Bits without a name add nothing, so 256 gives an empty text and 0x109, which is
    // 256+8+1, gives the rank and minimum names.
    const struct {
        int flags;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, "[rng min]"},
        {2, "[rng max]"},
        {4, "[rounding]"},
        {8, "[rank]"},
        {15, "[rank][rng min][rng max][rounding]"},
        {256, ""},
        {0x109, "[rank][rng min]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conversion_flags_text(c.flags), c.text) << c.flags;
}

TEST(WrapArrayReportError, ThrowsCopyWithFlagsMessage)
{
    // The original carries a place, a code and a system error number, so the checks below can tell
    // what the thrown copy keeps from what it replaces.
    ZarnError original("cast", "cast.cpp", 40);
    original("Overflow!")(9);
    original.do_oserr(ENOSPC);
    try {
        // Flags 3 is 1+2, so both range names appear. The final false selects throwing, and the
        // message alone is replaced.
        wrap_array_report_error(original, 3, 0, false);
        FAIL() << "did not throw";
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.get_msg(), "Runtime error during type conversion: Flags: [rng min][rng max]");
        EXPECT_EQ(e.get_id(), 9);
        EXPECT_EQ(e.get_line(), 40);
        EXPECT_STREQ(e.get_file(), "cast.cpp");
        EXPECT_STREQ(e.get_func(), "cast");
        EXPECT_EQ(e.get_oserr_id(), ENOSPC);
    }
    // The new message went into a copy, so the caller's error still has its own.
    EXPECT_EQ(original.get_msg(), "Overflow!");
}

TEST(WrapArrayReportError, WarnsWithoutThrowing)
{
    ZarnError original;
    ::testing::internal::CaptureStderr();
    // With true as the last argument the call returns, and the warning has been printed by then.
    // Flags 8 names the rank.
    wrap_array_report_error(original, 8, 0, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "WARNING\n    Runtime error during type conversion: Flags: [rank]\n");
}

TEST(Clone, OwnsTextsAndCopiesKeepOwning)
{
    std::string function = "open";
    std::string file = "zbf.cpp";
    ZarnError err(function.c_str(), file.c_str(), 8);
    err("Bad magic!");

    ZarnError plain_copy(err);
    // These are const char pointers, so the macro compares addresses and not characters: an
    // ordinary copy of an error that borrows its texts borrows them as well.
    EXPECT_EQ(plain_copy.get_file(), file.c_str()) << "a copy shares the caller's texts";

    // The caller owns the clone and has to delete it.
    ZarnError* clone = err.clone();
    ZarnError copy_of_clone(*clone);
    EXPECT_NE(clone->get_file(), file.c_str());
    // A copy of an owning error duplicates the texts. Sharing them would leave this copy dangling
    // once the clone is deleted below.
    EXPECT_NE(copy_of_clone.get_file(), clone->get_file()) << "a copy of a clone owns its own text";
    delete clone;
    // Both sources are gone or changed before the last checks: the clone is deleted and the
    // caller's strings are overwritten.
    function.assign(20, 'Z');
    file.assign(20, 'Z');
    EXPECT_STREQ(copy_of_clone.get_file(), "zbf.cpp");
    EXPECT_STREQ(copy_of_clone.get_func(), "open");
    EXPECT_EQ(std::string(copy_of_clone.what()), "zbf.cpp(8): ERROR\n    in function 'open':\n    Bad magic!");
}

}  // namespace

#include "ZarnIo/error/raise.h"

namespace {

TEST(Raise, ThrowsLibraryCheckError)
{
    try {
        // Unlike zarn_err, this one formats its text, so %d becomes 4. It records no file and sets
        // no code.
        Zarn::raise_error("Invalid size %d!", 4);
    } catch (const ZarnError& e) {
        EXPECT_STREQ(e.what(), "ERROR\n    Invalid size 4!");
        EXPECT_EQ(e.get_id(), -1);
        EXPECT_EQ(e.get_file(), nullptr);
    }
    try {
        // The code comes before the message here and becomes the id in place of -1.
        Zarn::raise_error_code(-15, "Wrong number of labels!");
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.get_id(), -15);
        EXPECT_EQ(e.get_msg(), "Wrong number of labels!");
    }
}

}  // namespace
