#include "trust/admin_folder.h"

#include <aclapi.h>

#include "base/log.h"
#include "base/path.h"

namespace trust {

namespace {

// Everything that changes what the folder or a file in it contains, or who may change it.
// The generic rights count too: in an inherit-only entry they become the file rights of the
// files inside.
constexpr ACCESS_MASK kWriteRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD |
    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;
constexpr ACCESS_MASK kReadExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
constexpr BYTE kInheritToAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// A SID in a buffer of its own (the largest SID fits).
struct Sid {
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    PSID Get() { return bytes; }
};

bool MakeWellKnown(WELL_KNOWN_SID_TYPE type, Sid& sid) {
    DWORD size = sizeof(sid.bytes);
    return CreateWellKnownSid(type, nullptr, sid.Get(), &size) != FALSE;
}

// S-1-3-4, OWNER RIGHTS: when an entry names it, the owner gets exactly that entry's rights
// instead of the implicit right to read and rewrite the DACL. Built by hand: older systems (and
// Wine) do not know it as a well-known SID type.
bool MakeOwnerRights(Sid& sid) {
    SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
    if (!InitializeSid(sid.Get(), &creator, 1))
        return false;
    *GetSidSubAuthority(sid.Get(), 0) = 4;  // SECURITY_CREATOR_OWNER_RIGHTS_RID
    return true;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return sid && IsValidSid(sid) && IsWellKnownSid(sid, type);
}

bool IsAdminOrSystem(PSID sid) {
    return IsWellKnown(sid, WinBuiltinAdministratorsSid) || IsWellKnown(sid, WinLocalSystemSid);
}

AdminOnlyVerdict CheckEntries(PACL dacl) {
    ACL_SIZE_INFORMATION info = {};
    if (!GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation))
        return AdminOnlyVerdict::kUnreadable;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry))
            return AdminOnlyVerdict::kUnreadable;
        auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        // Conditional, object and callback entries may allow in ways a plain reading of the
        // mask does not show: the folder was made without any, so one is a change.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return AdminOnlyVerdict::kUnknownEntry;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID who = &allowed->SidStart;
        if ((allowed->Mask & kWriteRights) != 0 && !IsAdminOrSystem(who))
            return AdminOnlyVerdict::kWritableByOthers;
    }
    return AdminOnlyVerdict::kAdminOnly;
}

}  // namespace

bool CreateAdminOnlyFolder(const std::wstring& folder) {
    Sid admins, system, users, ownerRights;
    if (!MakeWellKnown(WinBuiltinAdministratorsSid, admins) ||
        !MakeWellKnown(WinLocalSystemSid, system) || !MakeWellKnown(WinBuiltinUsersSid, users) ||
        !MakeOwnerRights(ownerRights))
        return false;

    alignas(DWORD) BYTE aclBuffer[512] = {};
    auto* acl = reinterpret_cast<PACL>(aclBuffer);
    if (!InitializeAcl(acl, sizeof(aclBuffer), ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToAll, FILE_ALL_ACCESS, admins.Get()) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToAll, FILE_ALL_ACCESS, system.Get()) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToAll, kReadExecute, users.Get()) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToAll, kReadExecute, ownerRights.Get()))
        return false;

    SECURITY_DESCRIPTOR descriptor = {};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor, admins.Get(), FALSE) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), &descriptor, FALSE};
    if (!CreateDirectoryW(folder.c_str(), &attributes))
        return false;
    // Set once more on the new folder: some file systems (and Wine) drop a descriptor given at
    // creation, and a folder that silently kept its parent's rights would defeat the purpose.
    // The check before anything is loaded from it would refuse such a folder anyway.
    if (!SetFileSecurityW(folder.c_str(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &descriptor)) {
        DWORD error = GetLastError();
        RemoveDirectoryW(folder.c_str());
        SetLastError(error);
        return false;
    }
    return true;
}

const wchar_t* AdminOnlyVerdictText(AdminOnlyVerdict verdict) {
    switch (verdict) {
        case AdminOnlyVerdict::kAdminOnly:
            return L"only administrators can write";
        case AdminOnlyVerdict::kUnreadable:
            return L"its security descriptor cannot be read";
        case AdminOnlyVerdict::kNotAFolder:
            return L"not a plain folder";
        case AdminOnlyVerdict::kNoDacl:
            return L"no access list, everyone may write";
        case AdminOnlyVerdict::kInherited:
            return L"its access list inherits from its parent";
        case AdminOnlyVerdict::kForeignOwner:
            return L"its owner is not Administrators or SYSTEM";
        case AdminOnlyVerdict::kWritableByOthers:
            return L"others than Administrators and SYSTEM may write";
        case AdminOnlyVerdict::kUnknownEntry:
            return L"its access list has an unexpected entry";
    }
    return L"unknown";
}

AdminOnlyVerdict CheckAdminOnlyDescriptor(PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!descriptor || !GetSecurityDescriptorControl(descriptor, &control, &revision))
        return AdminOnlyVerdict::kUnreadable;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted))
        return AdminOnlyVerdict::kUnreadable;
    if (!present || !dacl)
        return AdminOnlyVerdict::kNoDacl;
    if ((control & SE_DACL_PROTECTED) == 0)
        return AdminOnlyVerdict::kInherited;
    // The owner may always read and rewrite the DACL; a user who owns the folder could make it
    // writable again whatever the entries say.
    PSID owner = nullptr;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !IsAdminOrSystem(owner))
        return AdminOnlyVerdict::kForeignOwner;
    return CheckEntries(dacl);
}

bool HeldFolder::Open(const std::wstring& folder) {
    // Reading the listing is what makes the open count for sharing: an open for attributes or
    // the descriptor alone is not checked against, and would not stop a rename.
    handle_.Reset(CreateFileW(folder.c_str(),
                              FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return handle_.IsValid();
}

AdminOnlyVerdict HeldFolder::Check() const {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!handle_.IsValid() || !GetFileInformationByHandle(handle_.Get(), &info))
        return AdminOnlyVerdict::kUnreadable;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return AdminOnlyVerdict::kNotAFolder;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetSecurityInfo(handle_.Get(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return AdminOnlyVerdict::kUnreadable;
    AdminOnlyVerdict verdict = CheckAdminOnlyDescriptor(descriptor);
    LocalFree(descriptor);
    return verdict;
}

bool KeepsAccessRights(const std::wstring& parent) {
    std::wstring probe = path::FreeTempName(path::StripTrailingSlash(parent));
    if (probe.empty() || !CreateAdminOnlyFolder(probe))
        return true;  // cannot tell: assume it does, so that the caller's check stands
    AdminOnlyVerdict verdict;
    {
        HeldFolder held;
        verdict = held.Open(probe) ? held.Check() : AdminOnlyVerdict::kUnreadable;
    }
    RemoveDirectoryW(probe.c_str());
    return verdict == AdminOnlyVerdict::kAdminOnly;
}

bool CheckHeldFolder(const HeldFolder& held, const std::wstring& folder, const wchar_t* what) {
    AdminOnlyVerdict verdict = held.Check();
    if (verdict == AdminOnlyVerdict::kAdminOnly)
        return true;
    // Where no folder can be protected at all (a file system without access rights, or Wine,
    // which keeps none and runs every program as administrator), a refusal would only stop the
    // uninstall without protecting anything. Whether that is so is asked of the file system
    // itself, with a fresh folder of this process that nobody else can reach in time.
    static const bool keepsRights = KeepsAccessRights(path::DirName(folder));
    if (!keepsRights) {
        Log(L"%s: folder [%s] is not protected (%s); the file system there keeps no access "
            L"rights, so nothing can be: going on",
            what, folder.c_str(), AdminOnlyVerdictText(verdict));
        return true;
    }
    Log(L"%s: folder [%s] is not protected (%s)", what, folder.c_str(),
        AdminOnlyVerdictText(verdict));
    return false;
}

bool HoldAdminOnlyFolder(HeldFolder& held, const std::wstring& folder, const wchar_t* what) {
    if (!held.Open(folder)) {
        Log(L"%s: folder [%s] cannot be opened, error %lu", what, folder.c_str(), GetLastError());
        return false;
    }
    return CheckHeldFolder(held, folder, what);
}

}  // namespace trust
