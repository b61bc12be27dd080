"""Links to files inside the install folder, pointing at the user's documents: the settings file
that the autorun step switches off, a file the registered file list names, files inside removable
folders and a ".tmp" file. The uninstall never writes, truncates or deletes through them: the
files behind the links keep their bytes, and no link is moved aside or left to a pending deletion
(which, carried out at the next start, would delete the target). A link that cannot be removed
without touching its target (Wine follows a Unix link even when asked to open the link itself) is
left where it is and logged."""
import os

from harness import InstalledProductSuite, main


SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"

# Link in the install folder -> the user's file it points to (in Documents), and its bytes.
LINKS = {
    "config.set": ("settings.ini", b"[auto_run]\r\nopen=1\r\n[mine]\r\nkeep=yes\r\n"),
    r"log\fixture.log": ("diary.txt", b"the user's diary\r\n"),
    r"Config\linked.dat": ("photo.jpg", b"the user's photo\r\n"),
    r"update\linked.tmp": ("draft.tmp", b"the user's draft\r\n"),
    "kestiupdate.exe": ("tool.exe", b"MZ the user's own program\r\n"),
}


class FileLinks(InstalledProductSuite):
    PREFIX = "file-links"

    @classmethod
    def prepare(cls):
        documents = cls.wp.unix(rf"C:\users\{cls.wp.user}\Documents")
        cls.targets = {}
        for relative, (name, data) in LINKS.items():
            target = documents / name
            target.write_bytes(data)
            cls.targets[relative] = target
            link = cls.wp.unix(cls.product.path(relative))
            link.parent.mkdir(parents=True, exist_ok=True)
            if link.exists() or link.is_symlink():
                link.unlink()
            os.symlink(os.path.relpath(target, link.parent), link)
        cls.wp.run_silent_uninstall(cls.product.path(""))
        cls.log = cls.wp.log_text()
        _, cls.pending = cls.wp.reg("query", SESSION_MANAGER, "/v",
                                    "PendingFileRenameOperations", view=64)

    def test_the_files_behind_the_links_are_untouched(self):
        for relative, (name, data) in LINKS.items():
            with self.subTest(relative):
                target = self.targets[relative]
                self.assertTrue(target.exists(), self.log)
                self.assertEqual(target.read_bytes(), data, self.log)

    def test_no_link_is_moved_aside_or_left_to_a_pending_deletion(self):
        pending = self.pending.lower()
        for relative in LINKS:
            with self.subTest(relative):
                path = self.product.path(relative)
                self.assertNotIn(path.lower(), pending)
                self.assertNotIn(f"cut {path} to", self.log)
                # Removed as a link where the system can, else left in place and logged.
                if self.wp.exists(path):
                    told = [line for line in self.log.splitlines()
                            if path in line and ("left in place" in line or "not changed" in line)]
                    self.assertTrue(told, self.log)

    def test_the_settings_link_is_not_written_through(self):
        self.assertIn(self.product.path("config.set") + " is a link or has other names, not changed",
                      self.log)

    def test_the_rest_of_the_product_is_removed(self):
        for relative in ("kestiwp.exe", "Uninstall.exe", "Zembase.dll", r"DynWp\wp1.jpg",
                         r"Config\readonly.dat", r"lpi\KsSvc.dll"):
            with self.subTest(relative):
                self.assertFalse(self.wp.exists(self.product.path(relative)), self.log)


if __name__ == "__main__":
    main()
