// COM owned for one scope: the thread's apartment, a BSTR, a VARIANT. Each releases what it
// holds when it goes. A failed string allocation raises std::bad_alloc, the program's one
// exception for running out of memory.
#pragma once

#include <objbase.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <utility>

namespace base {

// Balances a successful CoInitializeEx (S_FALSE included: it still counts as a reference). A
// thread already in the multithreaded apartment answers RPC_E_CHANGED_MODE: COM works there as
// it is, and there is nothing to balance.
class ComScope {
  public:
    ComScope() {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        initialized_ = SUCCEEDED(hr);
        usable_ = initialized_ || hr == RPC_E_CHANGED_MODE;
    }
    ~ComScope() {
        if (initialized_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Ok() const { return usable_; }

  private:
    bool initialized_ = false;
    bool usable_ = false;
};

class Bstr {
  public:
    explicit Bstr(const wchar_t* text = L"") : value_(Allocate(text ? text : L"")) {}
    explicit Bstr(const std::wstring& text) : Bstr(text.c_str()) {}
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return value_; }
    // For out-parameters: frees the current text first.
    BSTR* Put() {
        SysFreeString(value_);
        value_ = nullptr;
        return &value_;
    }
    std::wstring Text() const { return value_ ? std::wstring(value_, SysStringLen(value_)) : L""; }

  private:
    static BSTR Allocate(const wchar_t* text) {
        BSTR value = SysAllocString(text);
        if (!value)
            throw std::bad_alloc();
        return value;
    }

    BSTR value_;
};

class Variant {
  public:
    Variant() { VariantInit(&value_); }
    // A string; with `emptyMeansNone`, an empty text leaves the variant empty (the "not given"
    // of the interfaces that take optional values).
    explicit Variant(const std::wstring& text, bool emptyMeansNone = false) : Variant() {
        if (text.empty() && emptyMeansNone)
            return;
        value_.vt = VT_BSTR;
        value_.bstrVal = SysAllocString(text.c_str());
        if (!value_.bstrVal)
            throw std::bad_alloc();
    }
    ~Variant() { VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* Put() {
        VariantClear(&value_);
        return &value_;
    }
    const VARIANT& Get() const { return value_; }

  private:
    VARIANT value_;
};

}  // namespace base
