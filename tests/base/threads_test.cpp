/*
 * Exercises three things: the calls that carry bound member functions to the thread owning the
 * UI-thread window, the worker thread wrapper, and the timer-based delayed calls. A sent bind runs
 * before the send returns and stays owned by the sender. A posted bind is heap-allocated, runs
 * only once this thread pumps messages, and is deleted on the receiving side. Tests pump with
 * PumpUntil on the test thread, and that pumping is what lets both the worker's send and the
 * timers make progress.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "base/threads.h"
#include "tests/support/message_pump.h"

namespace {

using test_support::PumpUntil;

// Records every call and the thread it ran on, so a test can check which thread executed a bind.
class Counter {
  public:
    void Hit() {
        ++hits;
        threadIds.push_back(GetCurrentThreadId());
    }
    void Add(int amount) {
        hits += amount;
        threadIds.push_back(GetCurrentThreadId());
    }
    int hits = 0;
    std::vector<DWORD> threadIds;
};

// Counts its own destruction, to see who frees a bind.
class TrackedBind : public mf_bind_t<Counter, Counter*, void> {
  public:
    TrackedBind(Counter* counter, int* destroyed)
        : mf_bind_t(&Counter::Hit, counter), destroyed_(destroyed) {}
    // The count of destructions shows whether the UI side or the sender freed the bind.
    ~TrackedBind() override { ++*destroyed_; }

  private:
    int* destroyed_;
};

TEST(UIThreadWindow, CallsBeforeTheWindowExistsDoNothing) {
    // Destroys any window left from another test, so the send finds none and the bound call never
    // runs.
    DestroyUIThreadWindow();
    Counter counter;
    auto bind = Bind(&Counter::Hit, &counter);
    SendToUIThread(&bind);
    EXPECT_EQ(counter.hits, 0);
}

class UIThreadCalls : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(CreateUIThreadWindow()); }
    void TearDown() override { DestroyUIThreadWindow(); }
};

TEST_F(UIThreadCalls, SecondCreateAnswersTrueAtOnce) {
    EXPECT_TRUE(CreateUIThreadWindow());
}

TEST_F(UIThreadCalls, PostedBindRunsOnTheUIThreadAndIsFreedThere) {
    Counter counter;
    int destroyed = 0;
    // The bind is allocated here and the test never deletes it; destroyed reaching 1 proves the
    // receiving side deleted it after running it.
    PostToUIThread(new TrackedBind(&counter, &destroyed));
    EXPECT_EQ(counter.hits, 0);  // not before the loop runs
    ASSERT_TRUE(PumpUntil([&] { return destroyed == 1; }));
    EXPECT_EQ(counter.hits, 1);
}

TEST_F(UIThreadCalls, SentBindStaysWithTheSender) {
    Counter counter;
    int destroyed = 0;
    {
        TrackedBind bind(&counter, &destroyed);
        SendToUIThread(&bind);
        EXPECT_EQ(counter.hits, 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

// A worker thread that sends a bound call with an argument and records that it came back.
class SendingWorker : public IThreadCallback {
  public:
    explicit SendingWorker(Counter* counter) : counter_(counter) {}
    void Run(void*) override {
        auto bind = Bind(&Counter::Add, counter_, 5);
        SendToUIThread(&bind);
        returned = 1;
    }
    volatile LONG returned = 0;

  private:
    Counter* counter_;
};

// The worker's send blocks until this thread pumps, so the one recorded thread id belongs to the
// test thread and Add(5) gives 5 hits.
TEST_F(UIThreadCalls, WorkerWaitsWhileTheUIThreadRunsItsCall) {
    Counter counter;
    SendingWorker worker(&counter);
    CXThread thread;
    ASSERT_TRUE(thread.Start(&worker, nullptr));
    ASSERT_TRUE(PumpUntil([&] { return worker.returned != 0; }));
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(counter.hits, 5);
    ASSERT_EQ(counter.threadIds.size(), 1u);
    EXPECT_EQ(counter.threadIds[0], GetCurrentThreadId());
}

class ComProbe : public IThreadCallback {
  public:
    void Run(void* parameter) override {
        // S_FALSE: COM was already initialised on this thread by the worker.
        comAlreadyInitialised = CoInitialize(nullptr) == S_FALSE;
        CoUninitialize();
        seenParameter = parameter;
    }
    bool comAlreadyInitialised = false;
    void* seenParameter = nullptr;
};

TEST(XThread, RunsTheCallbackOnceWithComAndItsParameter) {
    ComProbe probe;
    int parameter = 0;
    CXThread thread;
    ASSERT_TRUE(thread.Start(&probe, &parameter));
    // A second Start on the same object is refused, even before Stop.
    EXPECT_FALSE(thread.Start(&probe, &parameter));  // one start per thread object
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(probe.comAlreadyInitialised);
    EXPECT_EQ(probe.seenParameter, &parameter);
    EXPECT_FALSE(thread.IsBusy());
}

struct TimerLog {
    int calls = 0;
    UINT_PTR lastId = 0;
};

void CountCall(void* context, UINT_PTR id) {
    auto* log = static_cast<TimerLog*>(context);
    ++log->calls;
    log->lastId = id;
}

TEST(DelayCall, OneShotRunsOnceAndIsForgotten) {
    TimerLog log;
    CDelayCall& calls = CDelayCall::Instance();
    // The last argument 0 asks for a single run; the repeating test below passes 1.
    UINT_PTR id = calls.SetDelayCall(10, CountCall, &log, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil([&] { return log.calls > 0; }));
    PumpUntil([] { return false; }, 150);  // time for a wrong second run
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.lastId, id);
    EXPECT_FALSE(calls.IsPending(id));
}

TEST(DelayCall, RepeatingRunsUntilKilled) {
    TimerLog log;
    CDelayCall& calls = CDelayCall::Instance();
    UINT_PTR id = calls.SetDelayCall(10, CountCall, &log, 1);
    ASSERT_TRUE(PumpUntil([&] { return log.calls >= 3; }));
    calls.KillDelayCall(id);
    // KillDelayCall takes the id by reference and clears it to zero.
    EXPECT_EQ(id, 0u);
    int seen = log.calls;
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(log.calls, seen);
}

}  // namespace
