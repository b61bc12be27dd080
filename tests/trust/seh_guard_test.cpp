#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/handle.h"
#include "trust/signature_check.h"

namespace {

// On x86 the guard's record must be off the thread's handler list again once the call is over,
// or the next exception would be dispatched into a dead stack frame. x64 keeps no such list (the
// handler is found through the return addresses on the stack), so there is nothing to compare;
// ReturnsThenFaults below checks the same promise by behaviour on both.
void* ExceptionListHead() {
#if defined(__i386__)
    NT_TIB* tib;
    __asm__ volatile("movl %%fs:0x18, %0" : "=r"(tib));
    return tib->ExceptionList;
#else
    return nullptr;
#endif
}

bool ReturnsTrue(void*) {
    return true;
}
bool ReturnsFalse(void*) {
    return false;
}
bool ReadsNullPointer(void*) {
    volatile int* nowhere = nullptr;
    return *nowhere == 0;
}
bool RaisesError(void*) {
    RaiseException(0xE0001234, 0, 0, nullptr);
    return true;
}
// An exception that system code raises and handles inside the call never reaches the guard.
bool ProbesBadPointer(void*) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return IsBadReadPtr(reinterpret_cast<void*>(16), 4) != FALSE;
#pragma GCC diagnostic pop
}
// A fault inside a system module rather than in our own code.
bool FaultsInsideNtdll(void*) {
    using MoveMemoryFn = void(WINAPI*)(void*, const void*, SIZE_T);
    auto move = reinterpret_cast<MoveMemoryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlMoveMemory")));
    if (!move)
        return true;  // makes the case fail rather than fault for another reason
    char target[16];
    move(target, reinterpret_cast<const void*>(16), sizeof(target));
    return true;
}
// A guard whose call has returned must not catch what happens afterwards: the fault here belongs
// to the outer guard. Were the inner handler still in place, the fault would resume the finished
// inner call (a dead frame) and come through here a second time, or crash.
bool ReturnsThenFaults(void* context) {
    int& passes = *static_cast<int*>(context);
    bool inner = trust::RunGuarded(&ReturnsTrue, nullptr);
    ++passes;
    if (!inner || passes > 1)
        return true;
    return ReadsNullPointer(nullptr);
}
bool FaultsInNestedGuard(void* context) {
    *static_cast<bool*>(context) = trust::RunGuarded(&ReadsNullPointer, nullptr);
    return true;
}

struct Case {
    const char* name;
    bool (*body)(void*);
    bool expected;
};

TEST(RunGuarded, AnswersTheBodyOrFalseOnAStructuredException) {
    const Case cases[] = {
        {"returns true", &ReturnsTrue, true},
        {"returns false", &ReturnsFalse, false},
        {"access violation", &ReadsNullPointer, false},
        {"raised error", &RaisesError, false},
        {"fault inside ntdll", &FaultsInsideNtdll, false},
        {"exception handled inside", &ProbesBadPointer, true},
    };
    for (const Case& c : cases) {
        void* before = ExceptionListHead();
        EXPECT_EQ(trust::RunGuarded(c.body, nullptr), c.expected) << c.name;
        EXPECT_EQ(ExceptionListHead(), before) << c.name;
    }
}

TEST(RunGuarded, InnerGuardCatchesBeforeOuter) {
    bool inner = true;
    EXPECT_TRUE(trust::RunGuarded(&FaultsInNestedGuard, &inner));
    EXPECT_FALSE(inner);
}

TEST(RunGuarded, AFinishedGuardNoLongerCatches) {
    int passes = 0;
    EXPECT_FALSE(trust::RunGuarded(&ReturnsThenFaults, &passes));
    EXPECT_EQ(passes, 1);
}

TEST(RunGuarded, ManyFaultsInARowLeaveTheThreadSound) {
    void* before = ExceptionListHead();
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE(trust::RunGuarded(&ReadsNullPointer, nullptr)) << i;
    EXPECT_EQ(ExceptionListHead(), before);
    // C++ exceptions still unwind normally afterwards.
    EXPECT_THROW(throw std::runtime_error("after faults"), std::runtime_error);
}

DWORD WINAPI GuardOnWorker(void* result) {
    *static_cast<int*>(result) = trust::RunGuarded(&ReadsNullPointer, nullptr) ? 1 : 0;
    return 0;
}

TEST(RunGuarded, WorksOnAnyThread) {
    int result = -1;
    base::UniqueHandle thread(CreateThread(nullptr, 0, &GuardOnWorker, &result, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(result, 0);
}

}  // namespace
