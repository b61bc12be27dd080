/*
 * Computes and stores two machine identifiers in HKLM under the 32-bit registry view. The first,
 * "mid", is MidHash of processor, disk-serial and MAC text. It is stored with MidHash of itself
 * appended, so a damaged value fails CheckStoredMid and is computed again, and GetMid keeps a
 * computed value for the whole process under a lock. The second, "m2", is an identity followed by
 * a flags byte and a Crc8 byte, all in hex. DecideMid2 chooses between the stored and a fresh
 * value through an IMid2Environment, and StoreMid2 writes it, in a registry transaction when it
 * can. Both stores first copy a differing previous value to a "_old" name.
 */
#include "sysinfo/machine_id.h"

#include <objbase.h>

#include <cstdio>
#include <vector>

#include "base/crypto.h"
#include "base/handle.h"
#include "base/locker.h"
#include "base/log.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "base/system.h"
#include "sysinfo/new_mid.h"

namespace machine_id {

namespace {

// A stored mid is this many characters followed by MidHash of them, 64 characters in all.
constexpr size_t kMidLength = 32;
// Identity of 40 characters, plus two hex characters of flags and two of the check byte.
constexpr size_t kMid2Length = 44;
// Upper bound on the combined hardware text that BuildMidText hands to the hash.
constexpr size_t kMaxMidText = 4096;
// Hashed instead of the hardware text when no facts could be read; MidFromText then tells the
// caller not to store the result.
constexpr char kMidFallbackText[] = "Mid2Failed";
// Marks a mid2 identity made from a random GUID; such an identity is never given the provisional
// prefix.
constexpr char kRandomPrefix[] = "ffffffff";
// Overwrites the first 8 identity characters when a non-elevated process computes a mid2.
constexpr char kProvisionalPrefix[] = "eeeeeeee";

// Compares ASCII text without regard to case, so hex written in upper or lower case still matches;
// texts of different length never match.
bool EqualsNoCaseA(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string HexByte(uint8_t value) {
    return crypto::ToHex(&value, 1);
}

// Accepts exactly two hex digits in either case, e.g. "3F" gives 0x3F; any other input returns
// false and leaves value untouched.
bool ParseHexByte(std::string_view text, uint8_t& value) {
    if (text.size() != 2)
        return false;
    unsigned result = 0;
    for (char c : text) {
        result <<= 4;
        if (c >= '0' && c <= '9')
            result |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            result |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            result |= static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    value = static_cast<uint8_t>(result);
    return true;
}

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The processor part of the `mid` text does not change while the process runs.
std::string CachedMidProcessorText() {
    // Lock and cache are heap objects created on first call and never deleted.
    static _BaseModule::CCriticalSection* lock = new _BaseModule::CCriticalSection();
    static std::string* cached = nullptr;
    // The lock covers the first-call initialisation, so concurrent callers read the CPU facts only
    // once.
    _BaseModule::CAutoLocker guard(*lock);
    if (!cached)
        cached = new std::string(MidProcessorText(ReadCpuFacts()));
    return *cached;
}

// Reads an ANSI REG_SZ value of at most 1023 characters; other types count as absent.
bool ReadAnsiValue(HKEY key, const char* name, std::string& value) {
    // Zeroed, and one byte less is offered to the query, so data stored without a terminator still
    // ends in a NUL.
    char buffer[1024] = {};
    DWORD type = 0;
    DWORD bytes = sizeof(buffer) - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // Stops at the first NUL within the returned byte count, which drops the stored terminator.
    value.assign(buffer, strnlen(buffer, bytes));
    return true;
}

bool WriteAnsiValue(HKEY key, const char* name, const std::string& value) {
    // The size includes the terminating NUL.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool WriteWideValue(HKEY key, const wchar_t* name, const std::wstring& value) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

// Any previous content of "m2", valid or not, so that it can be kept as "m2_old".
std::wstring ReadRawMid2(HKEY key) {
    // 1023 characters plus a guaranteed terminator; a longer value fails the query and reads as
    // empty.
    std::vector<wchar_t> buffer(1024, L'\0');
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (RegQueryValueExW(key, L"m2", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return L"";
    return std::wstring(buffer.data(), wcsnlen(buffer.data(), bytes / sizeof(wchar_t)));
}

bool WriteMid2Values(HKEY key, const std::wstring& value) {
    // Only a non-empty previous value that differs is saved as "m2_old", so rewriting the same
    // value keeps the earlier backup. A failure to save it returns before "m2" is touched.
    std::wstring old = ReadRawMid2(key);
    if (!old.empty() && old != value && !WriteWideValue(key, L"m2_old", old))
        return false;
    return WriteWideValue(key, L"m2", value);
}

// Writes "m2" (and "m2_old") inside a registry transaction, so that another program reading
// the pair never sees the new value without the old one saved. False when the system has no
// transactions (looked up by name: Vista and later) or any step fails; nothing is committed
// then and the caller writes without a transaction.
bool StoreMid2Transacted(const std::wstring& value) {
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    using RegCreateKeyTransactedFn =
        LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, const SECURITY_ATTRIBUTES*,
                         PHKEY, LPDWORD, HANDLE, PVOID);
    auto createTransacted =
        base::GetProc<RegCreateKeyTransactedFn>(advapi, "RegCreateKeyTransactedW");
    if (!createTransacted)
        return false;
    // Loaded for this call only and released when ktm goes out of scope.
    base::UniqueModule ktm(LoadLibraryW(L"ktmw32.dll"));
    if (!ktm)
        return false;
    using CreateTransactionFn =
        HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPGUID, DWORD, DWORD, DWORD, DWORD, LPWSTR);
    using CommitTransactionFn = BOOL(WINAPI*)(HANDLE);
    auto createTransaction = base::GetProc<CreateTransactionFn>(ktm.Get(), "CreateTransaction");
    auto commitTransaction = base::GetProc<CommitTransactionFn>(ktm.Get(), "CommitTransaction");
    if (!createTransaction || !commitTransaction)
        return false;
    base::UniqueHandle transaction(createTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr));
    if (!transaction)
        return false;
    HKEY raw = nullptr;
    // Same key and 32-bit view as the non-transacted write in StoreMid2.
    if (createTransacted(HKEY_LOCAL_MACHINE, kMid2Key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_READ | KEY_WRITE | KEY_WOW64_32KEY, nullptr, &raw, nullptr,
                         transaction.Get(), nullptr) != ERROR_SUCCESS)
        return false;
    // Both values go through the transacted key, so they appear together only on commit.
    bool written = WriteMid2Values(raw, value);
    RegCloseKey(raw);
    // Closing the transaction handle without a commit rolls everything back.
    return written && commitTransaction(transaction.Get());
}

// Mid computed by this process when the stored one was missing or invalid; set under MidLock and
// never freed.
std::string* g_cachedComputedMid = nullptr;
_BaseModule::CCriticalSection& MidLock() {
    static _BaseModule::CCriticalSection* lock = new _BaseModule::CCriticalSection();
    return *lock;
}

class SystemEnvironment : public IMid2Environment {
  public:
    bool IsElevated() override { return IsProcessElevated(); }
    // Fills only the components that are still empty, so a second call after Wait keeps what the
    // first found and looks again only for the rest.
    void Collect(Mid2Components& have) override {
        if (have.networkCard.empty())
            have.networkCard = ReadMid2NetworkCard();
        if (have.disk.empty())
            have.disk = ReadMid2Disk();
        if (have.processor.empty())
            have.processor = Mid2ProcessorComponent(ReadCpuFacts());
    }
    // The 16 GUID bytes as 32 hex characters; empty on failure, which ComputeMid2 handles by using
    // zeros.
    std::string NewGuidHex() override {
        GUID guid = {};
        if (FAILED(CoCreateGuid(&guid)))
            return {};
        return crypto::ToHex(reinterpret_cast<const uint8_t*>(&guid), sizeof(guid));
    }
    void Wait(DWORD milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

// Normalised vendor, a colon, then the features as 8 hex digits, e.g. vendor "V" and features 0x1f
// give "V:0000001f".
std::string MidProcessorText(const CpuFacts& cpu) {
    char text[64] = {};
    snprintf(text, sizeof(text), "%s:%08x", NormalizeVendor(cpu.vendor).c_str(),
             static_cast<unsigned>(cpu.features));
    return text;
}

std::string Mid2ProcessorComponent(const CpuFacts& cpu) {
    // Strips only leading and trailing spaces; for "  ab " begin is 2 and the last non-space is at
    // 3, giving substr(2, 2) = "ab". Empty or all-space text gives "".
    auto trim = [](const std::string& text) {
        size_t begin = text.find_first_not_of(' ');
        if (begin == std::string::npos)
            return std::string();
        return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
    };
    char signature[16] = {};
    snprintf(signature, sizeof(signature), "%x", static_cast<unsigned>(cpu.signature));
    // E.g. vendor "V", signature 0x906ea and brand " B " give "V,906ea,B"; the commas stay even
    // when a part is empty.
    return trim(NormalizeVendor(cpu.vendor)) + "," + signature + "," + trim(cpu.brand);
}

// Accepts only 64 characters whose second half equals, ignoring case, MidHash of the first half,
// and returns that first half.
bool CheckStoredMid(std::string_view stored, std::string& mid) {
    if (stored.size() != 2 * kMidLength)
        return false;
    std::string first(stored.substr(0, kMidLength));
    if (!EqualsNoCaseA(crypto::MidHash(first), stored.substr(kMidLength)))
        return false;
    mid = first;
    return true;
}

std::string MakeStoredMid(const std::string& mid) {
    return mid + crypto::MidHash(mid);
}

std::string BuildMidText(const std::string& processor, const std::string& diskSerial,
                         const std::string& mac) {
    // Trailing spaces of the serial are dropped so that padding does not change the hash; leading
    // spaces are kept.
    std::string disk = diskSerial;
    while (!disk.empty() && disk.back() == ' ')
        disk.pop_back();
    std::string text = processor + disk + mac;
    if (text.size() > kMaxMidText)
        text.resize(kMaxMidText);
    return text;
}

std::string MidFromText(const std::string& text, bool& store) {
    // Empty text means no hardware facts: the fallback text is hashed and store is false.
    store = !text.empty();
    return crypto::MidHash(text.empty() ? std::string(kMidFallbackText) : text);
}

// True only when the key opens and "mid" is a string; validation is left to CheckStoredMid.
bool ReadStoredMid(std::string& value) {
    base::RegKey key;
    if (!key.Open(HKEY_LOCAL_MACHINE, kMidKey, KEY_READ, base::RegView::k32))
        return false;
    return ReadAnsiValue(key.Get(), "mid", value);
}

bool StoreMid(const std::string& mid) {
    base::RegKey key;
    if (!key.Create(HKEY_LOCAL_MACHINE, kMidKey, KEY_READ | KEY_WRITE, base::RegView::k32)) {
        Log(L"mid: cannot open the registry key for writing, error %u", GetLastError());
        return false;
    }
    std::string stored = MakeStoredMid(mid);
    std::string old;
    // Same rule as for "m2": a differing non-empty old value goes to "mid_old" first, and if that
    // write fails "mid" is left unchanged.
    if (ReadAnsiValue(key.Get(), "mid", old) && !old.empty() && old != stored &&
        !WriteAnsiValue(key.Get(), "mid_old", old))
        return false;
    return WriteAnsiValue(key.Get(), "mid", stored);
}

bool IsValidMid2(std::string_view value) {
    if (value.size() != kMid2Length)
        return false;
    uint8_t check = 0;
    // The last two characters must parse as hex and equal Crc8 of the first 42, which are the
    // identity and flags.
    return ParseHexByte(value.substr(42), check) && check == crypto::Crc8(value.substr(0, 42));
}

std::string FinishMid2(const std::string& identity, uint8_t flags) {
    // The check byte covers identity and flags, so a 40-character identity yields exactly
    // kMid2Length characters.
    std::string value = identity + HexByte(flags);
    return value + HexByte(crypto::Crc8(value));
}

std::string ComputeMid2(const Mid2Components& components, bool elevated,
                        IMid2Environment& environment, bool& ok) {
    // Flags record which components were present, whichever identity path is taken below.
    uint8_t flags = 0;
    if (!components.networkCard.empty())
        flags |= kFlagNetworkCard;
    if (!components.disk.empty())
        flags |= kFlagDisk;
    if (!components.processor.empty())
        flags |= kFlagProcessor;
    std::string identity;
    ok = false;
    // A hashed identity needs a network card or disk; a processor alone is not enough. Only this
    // path sets ok.
    if (!components.networkCard.empty() || !components.disk.empty()) {
        identity = crypto::Sha1(components.networkCard + components.disk + components.processor);
        flags |= kFlagHashed;
        ok = true;
    } else {
        std::string random = environment.NewGuidHex();
        // 8 prefix characters plus a 32-character GUID make 40. Without a GUID the identity is 40
        // zeros, with neither Hashed nor Random set.
        if (random.size() == 32) {
            identity = kRandomPrefix + random;
            flags |= kFlagRandom;
        } else {
            identity = std::string(40, '0');
        }
    }
    // A non-elevated process cannot read every disk and card an elevated one can; its answer
    // is marked provisional so that the next elevated run replaces it.
    if (!elevated && !StartsWith(identity, kRandomPrefix))
        identity.replace(0, 8, kProvisionalPrefix);
    // A non-elevated hashed or zero identity has become "eeeeeeee" plus its last 32 characters;
    // the flags and the check byte are computed on that text.
    return FinishMid2(identity, flags);
}

Mid2Decision DecideMid2(const std::string& stored, IMid2Environment& environment) {
    bool elevated = environment.IsElevated();
    bool haveStored = !stored.empty();
    bool storedRandom = haveStored && StartsWith(stored, kRandomPrefix);
    // A non-elevated process never replaces a stored value.
    if (haveStored && !elevated)
        return {stored, false};

    Mid2Components components;
    environment.Collect(components);
    auto hardware = [&] { return !components.networkCard.empty() || !components.disk.empty(); };
    // Without hardware, a stored random identity is kept rather than replaced by another GUID.
    if (!hardware() && haveStored && storedRandom)
        return {stored, false};

    std::string confirmed;
    if (hardware() && haveStored) {
        bool ok = false;
        // Hardware is present here, so ComputeMid2 takes its hashing path; when the result matches
        // the stored value, nothing is written.
        std::string computed = ComputeMid2(components, elevated, environment, ok);
        confirmed = ok ? computed : stored;
        if (EqualsNoCaseA(confirmed, stored))
            return {stored, false};
    }

    bool both = !components.networkCard.empty() && !components.disk.empty();
    bool foundNew = false;
    if (!both) {
        // Network and disk drivers may still be starting (early autostart); one more look.
        environment.Wait(500);
        // Collect on a copy only fills gaps, so foundNew is true only when a component missing
        // before appears after the wait.
        Mid2Components again = components;
        environment.Collect(again);
        foundNew = (components.networkCard.empty() && !again.networkCard.empty()) ||
                   (components.disk.empty() && !again.disk.empty());
        components = again;
        both = !components.networkCard.empty() && !components.disk.empty();
    }
    // Confirmed is non-empty only when a stored value existed and hardware was seen. It is kept
    // when both components are now present or the second look found nothing new.
    if ((both || !foundNew) && !confirmed.empty())
        return {confirmed, true};

    bool ok = false;
    std::string computed = ComputeMid2(components, elevated, environment, ok);
    // Computes again with what the second look found. The new value is stored unless hashing
    // failed and the stored value is random; in that case the stored value is kept.
    if (ok || !haveStored || !storedRandom)
        return {computed, true};
    return {stored, false};
}

bool ReadStoredMid2(std::string& value) {
    base::RegKey key;
    std::wstring text;
    // 64 is passed to QueryString as the length limit.
    if (!key.Open(HKEY_LOCAL_MACHINE, kMid2Key, KEY_READ, base::RegView::k32) ||
        !key.QueryString(L"m2", text, 64))
        return false;
    std::string narrow = base::ToUtf8(text);
    // An invalid value reads as absent, so the caller computes and stores a fresh one.
    if (!IsValidMid2(narrow)) {
        Log(L"mid2: the stored value (%u characters) fails its check, computing it again",
            static_cast<unsigned>(text.size()));
        return false;
    }
    value = narrow;
    return true;
}

bool StoreMid2(const std::string& value) {
    std::wstring wide = base::FromUtf8(value);
    // The fallback below writes the same pair, but not as one atomic step.
    if (StoreMid2Transacted(wide))
        return true;
    base::RegKey key;
    if (!key.Create(HKEY_LOCAL_MACHINE, kMid2Key, KEY_READ | KEY_WRITE, base::RegView::k32)) {
        Log(L"mid2: cannot open the registry key for writing, error %u", GetLastError());
        return false;
    }
    return WriteMid2Values(key.Get(), wide);
}

IMid2Environment& SystemMid2Environment() {
    // One environment for the whole process, never destroyed.
    static SystemEnvironment* environment = new SystemEnvironment();
    return *environment;
}

std::string ComputeAndStoreMid2() {
    return ComputeAndStoreMid2(SystemMid2Environment());
}

// A missing or invalid stored value reaches DecideMid2 as empty, meaning none. The decided value
// is returned even if storing it fails.
std::string ComputeAndStoreMid2(IMid2Environment& environment) {
    std::string stored;
    if (!ReadStoredMid2(stored))
        stored.clear();
    Mid2Decision decision = DecideMid2(stored, environment);
    if (decision.store)
        StoreMid2(decision.value);
    return decision.value;
}

}  // namespace machine_id

std::wstring GetMid() {
    using namespace machine_id;
    std::string stored, mid;
    bool haveStored = ReadStoredMid(stored);
    // A valid stored mid is returned without taking the lock.
    if (haveStored && CheckStoredMid(stored, mid))
        return base::FromUtf8(mid);
    // The cache is checked under the lock, so concurrent callers on the slow path compute the mid
    // only once.
    _BaseModule::CAutoLocker guard(MidLock());
    // Without rights to store the value (a non-elevated caller), the hardware is probed once
    // per process, not once per request.
    if (g_cachedComputedMid)
        return base::FromUtf8(*g_cachedComputedMid);
    // Logged only when a value existed but failed CheckStoredMid.
    if (haveStored && !stored.empty())
        Log(L"mid: the stored value fails its check, computing it again");
    std::string text =
        BuildMidText(CachedMidProcessorText(), ReadDiskSerial(), ReadMidMacAddress());
    bool store = false;
    mid = MidFromText(text, store);
    if (store)
        StoreMid(mid);
    else
        Log(L"mid: no hardware facts, using the fallback text");
    // Cached even when storing failed or the fallback text was used, so later calls in this
    // process return the same value.
    g_cachedComputedMid = new std::string(mid);
    return base::FromUtf8(mid);
}

std::wstring GetMid2() {
    wchar_t buffer[50] = {};
    // On failure an empty string is returned.
    if (FAILED(CVrnMID2::Instance().GetMID2(buffer)))
        return L"";
    return buffer;
}

void GetMID(char* buffer, size_t size) {
    // 33 allows 32 mid characters plus the terminator; smaller buffers are left untouched, and
    // snprintf keeps at most size - 1 characters.
    if (!buffer || size < 33)
        return;
    std::string mid = base::ToUtf8(GetMid());
    snprintf(buffer, size, "%s", mid.c_str());
}

void GetMID(wchar_t* buffer, size_t count) {
    if (!buffer || count < 33)
        return;
    std::wstring mid = GetMid();
    // wcsncpy leaves no terminator when the source fills the limit, so the last slot is set
    // explicitly.
    wcsncpy(buffer, mid.c_str(), count - 1);
    buffer[count - 1] = L'\0';
}
