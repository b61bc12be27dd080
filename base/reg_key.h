// A registry key owner with the few reads and writes the program makes.
#pragma once

#include <windows.h>

#include <string>

namespace base {

// Which registry view a key is opened in on 64-bit Windows. The product is a 32-bit program: its
// machine-wide places (and those it shares with its other components) are in the 32-bit view,
// so every HKEY_LOCAL_MACHINE access names k32 (or k64 where the 64-bit view is meant) and means
// the same in a 64-bit build of these sources. kDefault, the process's own view, is for keys that
// have no views (HKEY_CURRENT_USER\Software).
enum class RegView { kDefault = 0, k32 = KEY_WOW64_32KEY, k64 = KEY_WOW64_64KEY };

class RegKey {
  public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Both answer false and leave GetLastError set to the registry's error code on failure.
    bool Open(HKEY root, const wchar_t* subKey, REGSAM access, RegView view = RegView::kDefault);
    bool Create(HKEY root, const wchar_t* subKey, REGSAM access, RegView view = RegView::kDefault);
    void Close();
    HKEY Get() const { return key_; }
    bool IsOpen() const { return key_ != nullptr; }

    // Reads a REG_SZ (or REG_EXPAND_SZ, unexpanded) value that fits in maxChars characters,
    // terminator included. A value of another type, or one that does not fit, counts as absent.
    bool QueryString(const wchar_t* name, std::wstring& value, size_t maxChars = MAX_PATH) const;
    // The same, but only a text whose stored data ends with its terminator: for values written by
    // other programs whose text becomes part of a path or an identifier, where an unterminated
    // value is not to be guessed at.
    bool QueryTerminatedString(const wchar_t* name, std::wstring& value,
                               size_t maxChars = MAX_PATH) const;
    bool QueryDword(const wchar_t* name, DWORD& value) const;
    // Writes REG_SZ; the stored size is the character count times 2 plus the terminator unless
    // withTerminator is false.
    bool SetString(const wchar_t* name, const std::wstring& value, bool withTerminator = true);
    bool SetDword(const wchar_t* name, DWORD value);
    bool DeleteValue(const wchar_t* name);

  private:
    bool QueryText(const wchar_t* name, std::wstring& value, size_t maxChars,
                   bool requireTerminator) const;
    HKEY key_ = nullptr;
};

// Deletes `subKey` with everything below it in the given view (RegDeleteTreeW alone has no view
// argument). True when the key is gone, also when it was never there.
bool DeleteRegTree(HKEY root, const wchar_t* subKey, RegView view);

// One-call forms for a single value.
bool ReadRegString(HKEY root, const wchar_t* subKey, const wchar_t* name, std::wstring& value,
                   RegView view = RegView::kDefault, size_t maxChars = MAX_PATH);

}  // namespace base
