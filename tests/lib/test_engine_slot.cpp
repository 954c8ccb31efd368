/*
 * Tests PoisonMutex, which wraps a value and marks itself poisoned when a holder's scope ends by
 * an exception. Also tests OnceSlot, which keeps the first value set and hands each later offer
 * back to the caller. lock() returns a guard together with the poisoned flag, so a holder sees the
 * poison and can still reach the value. OnceSlot::set returns null only to the caller whose value
 * was stored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/engine_slot.h"

namespace {

using vonta::lib::OnceSlot;
using vonta::lib::PoisonMutex;

// The first holder ends normally, so there is no poison. The second holder writes 3 and then
// throws. That write stays visible to every later holder.
TEST(PoisonMutex, AnExceptionThatLeavesTheHolderPoisonsForGood) {
    PoisonMutex<int> mutex(1);
    {
        auto locked = mutex.lock();
        EXPECT_FALSE(locked.poisoned);
        *locked.guard = 2;
    }
    EXPECT_FALSE(mutex.is_poisoned());

    EXPECT_THROW(
        {
            auto locked = mutex.lock();
            *locked.guard = 3;
            throw std::runtime_error("fault inside");
        },
        std::runtime_error);
    EXPECT_TRUE(mutex.is_poisoned());

    // Still lockable (the guard of the failed holder let go), still poisoned,
    // and the value is reachable as the holder left it.
    for (int round = 0; round < 2; ++round) {
        auto locked = mutex.lock();
        EXPECT_TRUE(locked.poisoned);
        EXPECT_EQ(*locked.guard, 3);
    }
}

// Its destructor runs while an unrelated exception unwinds. This shows that poisoning depends on
// how the holder itself ends, not on whether any exception is in flight.
struct LocksWhileUnwinding {
    PoisonMutex<int>* mutex;
    ~LocksWhileUnwinding() {
        // Taken and released normally during another exception's unwinding:
        // that exception is not this holder's failure.
        auto locked = mutex->lock();
        *locked.guard += 1;
    }
};

TEST(PoisonMutex, AHolderThatReturnsNormallyDuringUnwindingDoesNotPoison) {
    PoisonMutex<int> mutex(0);
    try {
        LocksWhileUnwinding user{&mutex};
        throw std::runtime_error("elsewhere");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(mutex.is_poisoned());
    // The value 1 shows the destructor really took the lock and wrote.
    EXPECT_EQ(*mutex.lock().guard, 1);
}

TEST(OnceSlot, IsSetOnceAndHandsLaterOffersBack) {
    OnceSlot<int> slot;
    EXPECT_EQ(slot.get(), nullptr);
    EXPECT_EQ(slot.set(std::make_unique<int>(7)), nullptr);
    ASSERT_NE(slot.get(), nullptr);
    EXPECT_EQ(*slot.get(), 7);

    auto offered = std::make_unique<int>(8);
    int* const raw = offered.get();
    auto back = slot.set(std::move(offered));
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(*slot.get(), 7);
    // The slot does not free what it keeps, so the test deletes the stored value itself.
    delete slot.get();  // this slot is a test's, not the process's
}

// Sixteen threads race to set the slot. Counting null returns counts the winners. The values of
// the losers come back in their unique_ptrs and are freed when back goes out of scope.
TEST(OnceSlot, ExactlyOneOfManyConcurrentSettersWins) {
    OnceSlot<int> slot;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        threads.emplace_back([&, i] {
            auto back = slot.set(std::make_unique<int>(i));
            if (back == nullptr) ++winners;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_NE(slot.get(), nullptr);
    delete slot.get();
}

}  // namespace
