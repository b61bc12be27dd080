// Hardware facts behind the machine identifiers: processor, disk serial, network-card address.
// Every probe is best effort: a device that cannot be opened or queried is skipped.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <nb30.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cpuid.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/handle.h"
#include "base/reg_key.h"
#include "base/strings.h"
#include "base/system.h"
#include "sysinfo/machine_id.h"
#include "sysinfo/os_version.h"

namespace machine_id {

namespace {

// Used as the upper bound both for physical drive numbers and for SCSI port numbers.
constexpr int kMaxDrives = 16;
constexpr DWORD kIoctlScsiMiniportIdentify = 0x001B0501;
constexpr DWORD kIoctlNdisQueryGlobalStats = 0x00170002;
constexpr DWORD kOid8023PermanentAddress = 0x01010101;
constexpr size_t kIdentifySize = IDENTIFY_BUFFER_SIZE;
// The serial number of ATA identify data: words 10 to 19.
constexpr size_t kSerialOffset = 20;
constexpr size_t kSerialLength = 20;

constexpr wchar_t kNetworkCardsKey[] =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
constexpr wchar_t kNetworkClassKey[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Only the space character is trimmed, not tabs or other white space; a text of nothing but spaces
// gives an empty result.
std::string TrimSpaces(std::string text) {
    size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// Only printable ASCII survives: serials become part of texts that are hashed and logged.
std::string Printable(const char* bytes, size_t count) {
    std::string text;
    // Stops at the first NUL within count, so a zero-filled tail ends the text. Control bytes and
    // bytes from 0x7F up are dropped, not replaced.
    for (size_t i = 0; i < count && bytes[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F)
            text += static_cast<char>(c);
    }
    return text;
}

// With access 0 the handle can only be used for queries that need no read or write rights, which
// is how methods 3 and the adapter query open devices. Callers treat a handle that tests false as
// a device that could not be opened.
base::UniqueHandle OpenDevice(const std::wstring& name, DWORD access) {
    return base::UniqueHandle(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
}

std::wstring DriveName(int index) {
    return base::Format(64, L"\\\\.\\PhysicalDrive%d", index);
}

// SMART_RCV_DRIVE_DATA with the ATA identify command; the serial from the answer.
std::string IdentifyBySmart(HANDLE drive, BYTE driveNumber, BYTE command) {
    SENDCMDINPARAMS in = {};
    in.cBufferSize = kIdentifySize;
    in.irDriveRegs.bSectorCountReg = 1;
    in.irDriveRegs.bSectorNumberReg = 1;
    // Only the low bit of driveNumber reaches this register: drive 2 gives 0xA0 and drive 3 gives
    // 0xB0.
    in.irDriveRegs.bDriveHeadReg = static_cast<BYTE>(0xA0 | ((driveNumber & 1) << 4));
    in.irDriveRegs.bCommandReg = command;
    in.bDriveNumber = driveNumber;
    // SENDCMDOUTPARAMS ends in a one-byte bBuffer, hence the minus one before the whole identify
    // buffer is added. The input is likewise passed as sizeof(in) - 1.
    std::vector<BYTE> out(sizeof(SENDCMDOUTPARAMS) - 1 + kIdentifySize);
    DWORD returned = 0;
    // The answer must reach at least the end of the serial words, or no serial is read from it.
    if (!DeviceIoControl(drive, SMART_RCV_DRIVE_DATA, &in, sizeof(in) - 1, out.data(),
                         static_cast<DWORD>(out.size()), &returned, nullptr) ||
        returned < offsetof(SENDCMDOUTPARAMS, bBuffer) + kSerialOffset + kSerialLength)
        return {};
    const auto* answer = reinterpret_cast<const SENDCMDOUTPARAMS*>(out.data());
    return SerialFromIdentifyWords(reinterpret_cast<const char*>(answer->bBuffer) + kSerialOffset,
                                   kSerialLength);
}

// Method 1: SMART version query first, then the identify data of the drive it reports.
std::string SerialBySmartVersion() {
    // Each of the first kMaxDrives physical drives is tried in turn, and the first non-empty
    // serial ends the walk.
    for (int i = 0; i < kMaxDrives; ++i) {
        base::UniqueHandle drive = OpenDevice(DriveName(i), GENERIC_READ | GENERIC_WRITE);
        if (!drive)
            continue;
        GETVERSIONINPARAMS version = {};
        DWORD returned = 0;
        // A drive whose version query fails, or that reports no IDE devices in its map, is
        // skipped.
        if (!DeviceIoControl(drive.Get(), SMART_GET_VERSION, nullptr, 0, &version, sizeof(version),
                             &returned, nullptr) ||
            version.bIDEDeviceMap == 0)
            continue;
        // Bit 4 upward of the device map marks ATAPI devices, which answer the packet command.
        BYTE command = (version.bIDEDeviceMap >> i) & 0x10 ? ATAPI_ID_CMD : ID_CMD;
        std::string serial = IdentifyBySmart(drive.Get(), static_cast<BYTE>(i), command);
        if (!serial.empty())
            return serial;
    }
    return {};
}

// Method 2: the SCSI port with the miniport identify request, for IDE disks behind SCSI
// miniport drivers (works without administrator rights on old systems).
std::string SerialByScsiMiniport() {
    for (int port = 0; port < kMaxDrives; ++port) {
        base::UniqueHandle scsi =
            OpenDevice(base::Format(64, L"\\\\.\\Scsi%d:", port), GENERIC_READ | GENERIC_WRITE);
        if (!scsi)
            continue;
        for (BYTE driveNumber = 0; driveNumber < 2; ++driveNumber) {
            // Each attempt gets a fresh zeroed buffer laid out as the SRB_IO_CONTROL header
            // followed by the command parameters. The answer is written back into the same buffer
            // after the header.
            std::vector<BYTE> buffer(sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDOUTPARAMS) - 1 +
                                     kIdentifySize);
            auto* control = reinterpret_cast<SRB_IO_CONTROL*>(buffer.data());
            control->HeaderLength = sizeof(SRB_IO_CONTROL);
            control->Timeout = 10000;
            // Length counts only what follows the header, not the header itself.
            control->Length = static_cast<ULONG>(buffer.size() - sizeof(SRB_IO_CONTROL));
            control->ControlCode = kIoctlScsiMiniportIdentify;
            memcpy(control->Signature, "SCSIDISK", 8);
            auto* in = reinterpret_cast<SENDCMDINPARAMS*>(buffer.data() + sizeof(SRB_IO_CONTROL));
            in->cBufferSize = kIdentifySize;
            in->irDriveRegs.bSectorCountReg = 1;
            in->irDriveRegs.bSectorNumberReg = 1;
            // driveNumber is only 0 or 1 here, so the register gets 0xA0 or 0xB0.
            in->irDriveRegs.bDriveHeadReg = static_cast<BYTE>(0xA0 | (driveNumber << 4));
            in->irDriveRegs.bCommandReg = ID_CMD;
            in->bDriveNumber = driveNumber;
            DWORD returned = 0;
            // Only the header and the input parameters are sent in, but the whole buffer is
            // offered for the answer.
            if (!DeviceIoControl(
                    scsi.Get(), IOCTL_SCSI_MINIPORT, buffer.data(),
                    static_cast<DWORD>(sizeof(SRB_IO_CONTROL) + sizeof(SENDCMDINPARAMS) - 1),
                    buffer.data(), static_cast<DWORD>(buffer.size()), &returned, nullptr))
                continue;
            const auto* answer =
                reinterpret_cast<const SENDCMDOUTPARAMS*>(buffer.data() + sizeof(SRB_IO_CONTROL));
            std::string serial = SerialFromIdentifyWords(
                reinterpret_cast<const char*>(answer->bBuffer) + kSerialOffset, kSerialLength);
            if (!serial.empty())
                return serial;
        }
    }
    return {};
}

// Method 3: the storage property query, which needs no access rights to the disk.
std::string SerialByStorageQuery() {
    for (int i = 0; i < kMaxDrives; ++i) {
        base::UniqueHandle drive = OpenDevice(DriveName(i), 0);
        if (!drive)
            continue;
        STORAGE_PROPERTY_QUERY query = {};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        // 4096 bytes is the room given to the descriptor and the strings that follow it; returned
        // tells how much was filled.
        std::vector<char> buffer(4096);
        DWORD returned = 0;
        if (!DeviceIoControl(drive.Get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query),
                             buffer.data(), static_cast<DWORD>(buffer.size()), &returned,
                             nullptr) ||
            returned < sizeof(STORAGE_DEVICE_DESCRIPTOR))
            continue;
        const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(buffer.data());
        // SerialNumberOffset counts from the start of the buffer. Zero means the device reports no
        // serial, and an offset at or past returned would point outside the filled bytes.
        DWORD offset = descriptor->SerialNumberOffset;
        if (offset == 0 || offset >= returned)
            continue;
        // Printable stops at the serial's terminating NUL, so returned - offset is only an upper
        // bound on its length.
        std::string serial = TrimSpaces(Printable(&buffer[offset], returned - offset));
        if (!serial.empty())
            return serial;
    }
    return {};
}

// Method 4: the identify request straight away, for drivers that lack the version query.
std::string SerialBySmartIdentify() {
    // Walks the drives the same way as method 1, but skips SMART_GET_VERSION and always sends
    // ID_CMD.
    for (int i = 0; i < kMaxDrives; ++i) {
        base::UniqueHandle drive = OpenDevice(DriveName(i), GENERIC_READ | GENERIC_WRITE);
        if (!drive)
            continue;
        std::string serial = IdentifyBySmart(drive.Get(), static_cast<BYTE>(i), ID_CMD);
        if (!serial.empty())
            return serial;
    }
    return {};
}

// The permanent (burnt-in) address from the adapter's driver; the current address may be
// changed by the user, the permanent one identifies the card.
bool QueryPermanentAddress(const std::wstring& serviceName, std::string& mac) {
    // The adapter is opened by its service name under the device namespace, with no access rights,
    // only to send the query.
    base::UniqueHandle device = OpenDevice(L"\\\\.\\" + serviceName, 0);
    if (!device)
        return false;
    DWORD oid = kOid8023PermanentAddress;
    uint8_t address[64] = {};
    DWORD returned = 0;
    // Fewer than six returned bytes cannot hold an address; only the first six of the 64-byte
    // buffer are formatted.
    if (!DeviceIoControl(device.Get(), kIoctlNdisQueryGlobalStats, &oid, sizeof(oid), address,
                         sizeof(address), &returned, nullptr) ||
        returned < 6)
        return false;
    mac = FormatMac(address);
    return true;
}

// The "ServiceName" of every adapter under NetworkCards, properly terminated texts only.
std::vector<std::wstring> NetworkCardServiceNames() {
    std::vector<std::wstring> names;
    base::RegKey cards;
    if (!cards.Open(HKEY_LOCAL_MACHINE, kNetworkCardsKey, KEY_READ, base::RegView::k32))
        return names;
    for (DWORD index = 0;; ++index) {
        // A subkey name that does not fit in 256 characters fails to enumerate; the continue skips
        // it and the walk goes on to the next index.
        wchar_t subKey[256] = {};
        DWORD length = 256;
        LSTATUS status =
            RegEnumKeyExW(cards.Get(), index, subKey, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        base::RegKey card;
        std::wstring service;
        // Names with a slash or backslash are refused because the name is later joined onto the
        // device path in QueryPermanentAddress.
        if (card.Open(cards.Get(), subKey, KEY_READ) &&
            card.QueryTerminatedString(L"ServiceName", service) && !service.empty() &&
            service.find_first_of(L"\\/") == std::wstring::npos)
            names.push_back(service);
    }
    return names;
}

// BusType may be stored as a DWORD or as decimal text. "5" reads as 5, and trailing characters
// after the digits are ignored ("5x" also gives 5). Text with no leading digits fails.
bool ReadBusType(const base::RegKey& key, DWORD& busType) {
    if (key.QueryDword(L"BusType", busType))
        return true;
    std::wstring text;
    if (!key.QueryString(L"BusType", text))
        return false;
    wchar_t* end = nullptr;
    busType = wcstoul(text.c_str(), &end, 10);
    return end != text.c_str();
}

// Sends three NetBIOS requests in order: enumerate the LAN adapters, reset the first one, then ask
// it for its adapter status. Only the first adapter in the enumeration is ever asked.
std::string NetBiosAddress() {
    base::UniqueModule netapi(LoadLibraryW(L"netapi32.dll"));
    if (!netapi)
        return {};
    using NetbiosFn = UCHAR(APIENTRY*)(PNCB);
    auto netbios = base::GetProc<NetbiosFn>(netapi.Get(), "Netbios");
    if (!netbios)
        return {};
    LANA_ENUM lanas = {};
    NCB ncb = {};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
    ncb.ncb_length = sizeof(lanas);
    if (netbios(&ncb) != NRC_GOODRET || lanas.length == 0)
        return {};
    UCHAR lana = lanas.lana[0];
    ncb = {};
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = lana;
    if (netbios(&ncb) != NRC_GOODRET)
        return {};
    // Makes room for the status plus 30 name entries, which the adapter status answer places after
    // ADAPTER_STATUS.
    struct {
        ADAPTER_STATUS status;
        NAME_BUFFER names[30];
    } answer = {};
    ncb = {};
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = lana;
    // The call name "*" padded with spaces to NCBNAMSZ asks for the status of the local adapter.
    memset(ncb.ncb_callname, ' ', NCBNAMSZ);
    ncb.ncb_callname[0] = '*';
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&answer);
    ncb.ncb_length = sizeof(answer);
    if (netbios(&ncb) != NRC_GOODRET)
        return {};
    return FormatMac(answer.status.adapter_address);
}

// The adapter list of the IP helper, for systems whose NetworkCards list gives nothing.
std::string NetworkCardFromAdapterList() {
    ULONG size = 0;
    // The first call, made with no buffer, only learns the size, so ERROR_BUFFER_OVERFLOW is the
    // expected answer. Anything else, including having no adapters, ends the probe.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS)
        return {};
    base::RegKey classKey;
    bool haveClassKey =
        classKey.Open(HKEY_LOCAL_MACHINE, kNetworkClassKey, KEY_READ, base::RegView::k32);
    std::vector<FoundAdapter> found;
    for (const IP_ADAPTER_INFO* adapter = list; adapter; adapter = adapter->Next) {
        // Only six-byte addresses are kept, because FormatMac reads exactly six.
        if (adapter->AddressLength != 6)
            continue;
        if (adapter->Type != MIB_IF_TYPE_ETHERNET && adapter->Type != IF_TYPE_IEEE80211)
            continue;
        std::wstring name = base::FromAnsi(adapter->AdapterName);
        // Without the class key every adapter starts out as wired, and only the type and
        // description checks below can make it wireless.
        AdapterKind kind =
            haveClassKey ? ClassifyAdapter(classKey.Get(), name) : AdapterKind::kWired;
        if (kind == AdapterKind::kSkipped)
            continue;
        std::wstring description = base::FromAnsi(adapter->Description);
        // Any one of the class key's verdict, the wireless interface type or the words in the
        // description marks the adapter as wireless.
        bool wireless = kind == AdapterKind::kWireless || adapter->Type == IF_TYPE_IEEE80211 ||
                        base::ContainsNoCase(description, L"wifi") ||
                        base::ContainsNoCase(description, L"wireless");
        found.push_back({FormatMac(adapter->Address), wireless});
    }
    return ChooseNetworkCard(found);
}

}  // namespace

// Only the exact vendor text "GenuineIotel" is replaced by "GenuineIntel"; any other vendor passes
// through unchanged.
std::string NormalizeVendor(std::string vendor) {
    if (vendor == "GenuineIotel")
        vendor = "GenuineIntel";
    return vendor;
}

CpuFacts ReadCpuFacts() {
    CpuFacts facts;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 gives the highest standard leaf in eax and the vendor text in ebx, edx and ecx, in
    // that order. If the call fails, facts is returned as constructed.
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return facts;
    char vendor[13] = {};
    memcpy(vendor, &ebx, 4);
    memcpy(vendor + 4, &edx, 4);
    memcpy(vendor + 8, &ecx, 4);
    facts.vendor = NormalizeVendor(vendor);
    // Leaf 1 is read only when leaf 0 reports that it exists. The signature comes from eax and the
    // features from edx.
    if (eax >= 1 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        facts.signature = eax;
        facts.features = edx;
    }
    // The brand needs the extended leaves up to 0x80000004. The three leaves give 16 bytes each,
    // 48 in all, and brand[48] stays zero as the terminator.
    if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000004) {
        char brand[49] = {};
        for (unsigned int leaf = 0; leaf < 3; ++leaf) {
            __get_cpuid(0x80000002 + leaf, &eax, &ebx, &ecx, &edx);
            memcpy(brand + leaf * 16, &eax, 4);
            memcpy(brand + leaf * 16 + 4, &ebx, 4);
            memcpy(brand + leaf * 16 + 8, &ecx, 4);
            memcpy(brand + leaf * 16 + 12, &edx, 4);
        }
        facts.brand = TrimSpaces(Printable(brand, 48));
    }
    return facts;
}

std::string SerialFromIdentifyWords(const char* bytes, size_t count) {
    // Each pair of bytes is exchanged, so "bAcD" becomes "AbCd". With an odd count the last byte
    // stays in place. Non-printable bytes are then dropped and the spaces that pad the field are
    // trimmed.
    std::string swapped(bytes, count);
    for (size_t i = 0; i + 1 < count; i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    return TrimSpaces(Printable(swapped.data(), swapped.size()));
}

std::string FormatMac(const uint8_t* address) {
    char text[13] = {};
    // Gives upper-case hex with no separators: bytes 00 1A 2B 3C 4D 5E give "001A2B3C4D5E". The 12
    // characters plus the terminator fill the 13-byte buffer.
    snprintf(text, sizeof(text), "%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2],
             address[3], address[4], address[5]);
    return text;
}

std::string ReadDiskSerial() {
    // The four methods run in this fixed order and the first non-empty serial is returned; the
    // result is empty when all four fail.
    for (auto method : {SerialBySmartVersion, SerialByScsiMiniport, SerialByStorageQuery,
                        SerialBySmartIdentify}) {
        std::string serial = method();
        if (!serial.empty())
            return serial;
    }
    return {};
}

std::string ReadMidMacAddress() {
    std::string smallest;
    for (const std::wstring& service : NetworkCardServiceNames()) {
        std::string mac;
        // Every address is twelve upper-case hex digits, so comparing the texts picks the
        // numerically smallest address, whatever order the cards are listed in.
        if (QueryPermanentAddress(service, mac) && (smallest.empty() || mac < smallest))
            smallest = mac;
    }
    if (!smallest.empty())
        return smallest;
    // The NetBIOS address is used only when no card gave a permanent address.
    return NetBiosAddress();
}

AdapterKind ClassifyAdapter(HKEY networkClassKey, const std::wstring& serviceName) {
    // Walks the adapter subkeys of the network class key until one's NetCfgInstanceId matches
    // serviceName, ignoring case. The first match decides the result.
    for (DWORD index = 0;; ++index) {
        wchar_t subKey[256] = {};
        DWORD length = 256;
        LSTATUS status = RegEnumKeyExW(networkClassKey, index, subKey, &length, nullptr, nullptr,
                                       nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        base::RegKey adapter;
        if (!adapter.Open(networkClassKey, subKey, KEY_READ))
            continue;  // "Properties" is not readable, and need not be
        std::wstring instanceId;
        if (!adapter.QueryString(L"NetCfgInstanceId", instanceId) ||
            !base::EqualsNoCase(instanceId, serviceName))
            continue;
        DWORD busType = 0;
        if (!ReadBusType(adapter, busType) || busType != 5)
            return AdapterKind::kSkipped;  // not on the PCI bus: virtual, USB or software
        std::wstring description;
        if (adapter.QueryString(L"DriverDesc", description) &&
            base::ContainsNoCase(description, L"Wireless"))
            return AdapterKind::kWireless;
        base::RegKey interfaces;
        std::wstring lowerRange;
        // A LowerRange that contains "wlan" or "vwifi" also marks the card as wireless when
        // DriverDesc did not.
        if (interfaces.Open(adapter.Get(), L"Ndi\\Interfaces", KEY_READ) &&
            interfaces.QueryString(L"LowerRange", lowerRange) &&
            (base::ContainsNoCase(lowerRange, L"wlan") ||
             base::ContainsNoCase(lowerRange, L"vwifi")))
            return AdapterKind::kWireless;
        return AdapterKind::kWired;
    }
    // No subkey matched, so the card is skipped.
    return AdapterKind::kSkipped;
}

std::string ChooseNetworkCard(const std::vector<FoundAdapter>& adapters) {
    std::string wired, wireless;
    for (const FoundAdapter& adapter : adapters) {
        // Entries with an empty address are ignored.
        if (adapter.mac.empty())
            continue;
        // Wired and wireless cards keep separate minimums, and a wired card wins whenever there is
        // one: wired "B" and wireless "A" give "B".
        std::string& best = adapter.wireless ? wireless : wired;
        if (best.empty() || adapter.mac < best)
            best = adapter.mac;
    }
    return wired.empty() ? wireless : wired;
}

std::string ReadMid2NetworkCard() {
    base::RegKey classKey;
    bool haveClassKey =
        classKey.Open(HKEY_LOCAL_MACHINE, kNetworkClassKey, KEY_READ, base::RegView::k32);
    std::vector<FoundAdapter> found;
    for (const std::wstring& service : NetworkCardServiceNames()) {
        // Without the class key nothing tells physical from virtual; every card counts.
        AdapterKind kind =
            haveClassKey ? ClassifyAdapter(classKey.Get(), service) : AdapterKind::kWired;
        if (kind == AdapterKind::kSkipped)
            continue;
        std::string mac;
        if (QueryPermanentAddress(service, mac))
            found.push_back({mac, kind == AdapterKind::kWireless});
    }
    // The IP helper's adapter list is used only when the NetworkCards walk found no usable card.
    std::string chosen = ChooseNetworkCard(found);
    if (chosen.empty())
        chosen = NetworkCardFromAdapterList();
    return chosen;
}

std::string ReadMid2Disk() {
    return ReadDiskSerial();
}

bool IsProcessElevated() {
    if (COSVersionCheck::Instance().Version().dwMajorVersion < 6)
        return true;  // no split tokens before Vista: an administrator is an administrator
    HANDLE raw = nullptr;
    // When the token or its elevation cannot be read, the process is treated as elevated.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        return true;
    base::UniqueHandle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD returned = 0;
    if (!GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &returned))
        return true;
    return elevation.TokenIsElevated != 0;
}

}  // namespace machine_id
