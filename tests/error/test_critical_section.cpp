// ZCriticalSection nests in one thread and excludes others.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ZarnIo/ZCriticalSection.h"

namespace {

// Makes lock and unlock publicly callable, so the tests can check that a section entered twice by
// one thread opens to another only after two unlocks.
class Guarded : public ZCriticalSection {
public:
    using ZCriticalSection::lock;
    using ZCriticalSection::unlock;
};

TEST(CriticalSection, NestsAndThenFreesForAnotherThread)
{
    Guarded section;
    section.lock();
    section.lock();
    section.unlock();
    section.unlock();
    std::atomic<bool> entered{false};
    // A section still held here would make join() hang rather than fail the check below.
    std::thread([&] {
        section.lock();
        entered = true;
        section.unlock();
    }).join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSection, SecondThreadWaitsUntilEveryEntryIsLeft)
{
    Guarded section;
    std::atomic<bool> entered{false};
    section.lock();
    section.lock();
    std::thread other([&] {
        section.lock();
        entered = true;
        section.unlock();
    });
    // Gives the other thread time to reach lock(); if it starts late, entered is still false and
    // the check holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
    section.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered) << "still held once";
    section.unlock();
    other.join();
    EXPECT_TRUE(entered);
}

}  // namespace
