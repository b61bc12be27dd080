// Folders that only administrators can write to, for code that runs elevated.
//
// The first stage copies the uninstaller and the modules it loads into a folder under the user's
// temporary folder and starts the copy elevated. That temporary folder belongs to the user: any
// program the user runs, without elevation, may write in it. Had the copy's folder inherited the
// temporary folder's rights, such a program could put its own 7z.dll or ZemNetUL.dll beside the
// copy (or replace the copy itself) and have it run with administrator rights. So the folder is
// made with a security descriptor of its own, and whoever loads from it first checks that the
// descriptor is still what was set.
#pragma once

#include <windows.h>

#include <string>

#include "base/handle.h"

namespace trust {

// Creates `folder` (its parent must exist, the folder must not) with a protected DACL, nothing
// inherited from the parent: Administrators and SYSTEM full control; Users, and the owner as
// such (OWNER RIGHTS), read and execute only. Every entry is inherited by what is created inside.
// The owner is Administrators. False when the folder could not be made so (GetLastError tells).
bool CreateAdminOnlyFolder(const std::wstring& folder);

enum class AdminOnlyVerdict {
    kAdminOnly,
    kUnreadable,        // the folder could not be opened or its descriptor not read
    kNotAFolder,        // a file, or a junction or symbolic link
    kNoDacl,            // a null DACL lets everyone do everything
    kInherited,         // the DACL is not protected: the parent's rights flow in
    kForeignOwner,      // the owner is neither Administrators nor SYSTEM
    kWritableByOthers,  // an entry lets someone else write, delete or change rights
    kUnknownEntry,      // an entry of a kind this check does not understand
};

// English text for the log.
const wchar_t* AdminOnlyVerdictText(AdminOnlyVerdict verdict);

// Judges a descriptor as CreateAdminOnlyFolder makes it: owner Administrators or SYSTEM; a DACL
// that is present and protected; no allowing entry (inherit-only ones included, they reach the
// files inside) that grants anyone but Administrators and SYSTEM a right to write, append,
// create, delete, change attributes, rights or owner. Denying entries only take rights away.
AdminOnlyVerdict CheckAdminOnlyDescriptor(PSECURITY_DESCRIPTOR descriptor);

// A folder held open while something is run or loaded from it. It is opened without delete
// sharing, so while it is held nobody can rename it or put another folder in its place: the
// path names the folder that was checked. Its descriptor is read through the handle, never by
// path again.
class HeldFolder {
  public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Opens `folder` (a link itself, never what it points to). False when it cannot be opened.
    bool Open(const std::wstring& folder);
    // Reads the descriptor now and judges it.
    AdminOnlyVerdict Check() const;
    void Close() { handle_.Reset(); }
    bool IsOpen() const { return handle_.IsValid(); }

  private:
    base::UniqueHandle handle_;
};

// Whether the file system under `parent` keeps the descriptor CreateAdminOnlyFolder sets:
// makes, reads back and removes a fresh folder there. FAT volumes keep none; neither does Wine,
// which makes up a descriptor from the Unix mode bits. True when it cannot tell.
bool KeepsAccessRights(const std::wstring& parent);

// Checks a held folder: true when only administrators can write in it. Otherwise writes
// "<what>: folder [<folder>] is not protected (<reason>)" to the log and answers false, except
// where the file system keeps no access rights at all (KeepsAccessRights, asked once per
// process): there nothing can be protected, the line says so, and the answer is true.
bool CheckHeldFolder(const HeldFolder& held, const std::wstring& folder, const wchar_t* what);
// Opens and holds `folder`, then CheckHeldFolder.
bool HoldAdminOnlyFolder(HeldFolder& held, const std::wstring& folder, const wchar_t* what);

}  // namespace trust
