// A structured-exception frame for mingw, where GCC has no __try/__except: one for 32-bit
// Windows (the shipped build) and one for 64-bit Windows (the test build of machines that cannot
// run 32-bit code).
//
// On x86 the structured-exception handlers of a thread form a list of records that live on the
// stack and are chained from fs:[0] (NT_TIB::ExceptionList). RunGuarded pushes one record of its
// own for the time of the call. When an exception that nothing inside the call has handled
// reaches that record, the handler does what the compiler's __except(EXCEPTION_EXECUTE_HANDLER)
// does: RtlUnwind runs the unwind handlers of every frame between the fault and ours (system code
// inside the call may have frames of its own) and leaves our record at the head of the list;
// then a jump resumes RunGuarded at its recovery point, which unlinks the record and answers
// false. A vectored handler would not do: it sees every first-chance exception of the process,
// including the ones that the code inside the call raises and handles itself.
//
// Windows lets a handler run only when its image allows it: an image with a SafeSEH table must
// list the handler there, an image marked IMAGE_DLLCHARACTERISTICS_NO_SEH allows none. GNU ld
// writes neither (no load configuration at all), so the loader accepts any handler inside the
// image, as it does for every mingw program that installs frames this way. A build that adds a
// load configuration with a SafeSEH table would have to list GuardHandler in it.
//
// __builtin_setjmp/__builtin_longjmp are used rather than the C library's setjmp because their
// behaviour does not depend on the run-time library: they restore only the frame and stack
// pointers and the compiler reloads everything else at the recovery point, while the exception
// list is restored explicitly here.
//
// x64 has no handler list: a function's handler is named in the unwind information of the image
// (.pdata/.xdata), and the dispatcher finds it by looking up the return address of each frame on
// the stack. There RunGuarded calls body through a small assembly function whose unwind
// information names GuardHandler as its exception handler; the handler resumes the function at
// its recovery label through RtlUnwindEx, which runs the unwind handlers of the frames in between
// and restores the function's own stack pointer, exactly as __C_specific_handler does for
// __except. A `nop` follows the call: the return address must not point at the epilogue, or the
// unwinder takes the frame for one that is already being torn down and never asks its handler.
#include "trust/signature_check.h"

#include <windows.h>

namespace trust {

#if defined(__i386__)

namespace {

struct GuardFrame {
    // First member: the dispatcher hands the handler this record's address as its establisher
    // frame, which is how the handler finds the resume buffer.
    EXCEPTION_REGISTRATION_RECORD record;
    void* resume[5];
};

// NT_TIB::Self (fs:[0x18]) gives the block's ordinary address, through which the list head is
// read and written like any other memory.
NT_TIB* ThreadInformationBlock() {
    NT_TIB* tib;
    __asm__("movl %%fs:0x18, %0" : "=r"(tib));
    return tib;
}

EXCEPTION_DISPOSITION NTAPI GuardHandler(EXCEPTION_RECORD* exception, void* establisher, CONTEXT*,
                                         void*) {
    // The second pass (an outer handler unwinding through us) needs nothing: the guarded call is
    // already abandoned by whoever unwinds.
    if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    auto* frame = static_cast<GuardFrame*>(establisher);
    RtlUnwind(establisher, nullptr, exception, nullptr);
    __builtin_longjmp(frame->resume, 1);
}

}  // namespace

bool RunGuarded(bool (*body)(void* context), void* context) {
    GuardFrame frame;
    frame.record.Next = ThreadInformationBlock()->ExceptionList;
    frame.record.Handler = &GuardHandler;
    if (__builtin_setjmp(frame.resume) != 0) {
        // Back from the handler: the unwind left our record at the head of the list.
        ThreadInformationBlock()->ExceptionList = frame.record.Next;
        return false;
    }
    ThreadInformationBlock()->ExceptionList = &frame.record;
    bool answer = body(context);
    ThreadInformationBlock()->ExceptionList = frame.record.Next;
    return answer;
}

#elif defined(__x86_64__)

// C names, so that the assembly can name them.
extern "C" {
// The assembly below: calls body(context) and answers its result, or false after GuardHandler
// resumed it at trust_GuardResume.
bool trust_GuardedCall(bool (*body)(void*), void* context);
extern char trust_GuardResume[];

EXCEPTION_DISPOSITION trust_GuardHandler(EXCEPTION_RECORD* exception, void* establisher, CONTEXT*,
                                         DISPATCHER_CONTEXT* dispatch) {
    // The unwind pass (ours, or an outer handler's through us) needs nothing.
    if (exception->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    // Does not come back: the context is restored at the recovery label with rax = 0 and the
    // stack pointer of the frame that `establisher` names.
    RtlUnwindEx(establisher, trust_GuardResume, exception, nullptr, dispatch->ContextRecord,
                dispatch->HistoryTable);
    return ExceptionContinueSearch;
}
}

// 40 bytes of stack: the 32-byte home area of the call plus 8 that align the stack pointer to
// 16 bytes at the call. The establisher frame is the stack pointer after the prologue, which is
// what RtlUnwindEx restores before jumping to trust_GuardResume.
__asm__(R"(
    .text
    .globl trust_GuardedCall
    .def trust_GuardedCall; .scl 2; .type 32; .endef
    .seh_proc trust_GuardedCall
trust_GuardedCall:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .seh_handler trust_GuardHandler, @except
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    nop
    addq $40, %rsp
    ret
    .globl trust_GuardResume
trust_GuardResume:
    xorl %eax, %eax
    addq $40, %rsp
    ret
    .seh_endproc
)");

bool RunGuarded(bool (*body)(void* context), void* context) {
    return trust_GuardedCall(body, context);
}

#else
#error "RunGuarded has an exception frame for x86 and x64 only"
#endif

}  // namespace trust
