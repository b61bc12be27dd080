// Owners of Win32 handles: one template, a closer and a validity rule per kind. Each owner
// closes what it holds exactly once, can be moved and cannot be copied.
#pragma once

#include <windows.h>

#include <utility>

namespace base {

// Holds a `T` and closes it with `Closer`. With `invalidValueToo`, INVALID_HANDLE_VALUE counts
// as "no handle" besides null, since Win32 uses one or the other as the failure value depending
// on the call.
template <typename T, typename Closer, bool invalidValueToo = false>
class UniqueAny {
  public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : value_(value) {}
    ~UniqueAny() { Reset(); }
    UniqueAny(UniqueAny&& other) noexcept : value_(other.Release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    T Get() const { return value_; }
    bool IsValid() const {
        if constexpr (invalidValueToo) {
            if (value_ == INVALID_HANDLE_VALUE)
                return false;
        }
        return value_ != nullptr;
    }
    explicit operator bool() const { return IsValid(); }
    T Release() { return std::exchange(value_, nullptr); }
    void Reset(T value = nullptr) {
        if (IsValid())
            Closer()(value_);
        value_ = value;
    }

  private:
    T value_ = nullptr;
};

// The closers. Functors rather than function pointers: an imported function's address is no
// constant a template can take.
struct CloseHandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct FindCloseCloser {
    void operator()(HANDLE handle) const { FindClose(handle); }
};
struct FreeLibraryCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct ServiceHandleCloser {
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};

// Closed with CloseHandle.
using UniqueHandle = UniqueAny<HANDLE, CloseHandleCloser, true>;
// FindFirstFileW's handle, closed with FindClose.
using FindHandle = UniqueAny<HANDLE, FindCloseCloser, true>;
// A module from LoadLibrary, freed with FreeLibrary.
using UniqueModule = UniqueAny<HMODULE, FreeLibraryCloser>;
// A service control manager or service handle, closed with CloseServiceHandle.
using ServiceHandle = UniqueAny<SC_HANDLE, ServiceHandleCloser>;

}  // namespace base
