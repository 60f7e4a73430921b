// The process-wide last error under several threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/ZarnError.h"

namespace {

TEST(LastError, ThreadsReportWhileOthersRead)
{
    // Four threads of 500 reports each run together, so the reads below happen while other threads
    // replace the stored text.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                ZarnError err;
                // The second call sets the error's code, here the thread's own number.
                err("Thread %d report %d!", t, i)(t);
                err.process();
                // The copy is this thread's own: whatever it holds is one
                // whole report.
                std::string text = zarn_get_last_error_string();
                // Both ends are checked because a cut text would lose its '!', the last character
                // of the format.
                EXPECT_EQ(text.rfind("ERROR\n    Thread ", 0), 0u) << text;
                EXPECT_EQ(text.back(), '!');
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

TEST(LastError, StringCopyStaysValidAfterOtherThreadReports)
{
    ZarnError mine;
    mine("Mine!");
    mine.process();
    // The pointer is taken before the other thread reports, and has to show this thread's text
    // even after that one has ended.
    const char* text = zarn_get_last_error_string();
    std::thread([] {
        ZarnError other;
        other("Other thread's much longer report text that reallocates!");
        other.process();
    }).join();
    EXPECT_STREQ(text, "ERROR\n    Mine!");
}

}  // namespace
