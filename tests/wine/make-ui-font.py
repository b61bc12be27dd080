#!/usr/bin/env python3
"""Makes the user-interface font of the test prefix:  make-ui-font.py <source .ttc/.ttf> <output .ttf>

The screens choose their face by the full name that font enumeration reports ("Microsoft YaHei"
and its Chinese name among others); a Wine prefix has none of them. This writes a copy of a free
CJK font (WenQuanYi Micro Hei) whose name table carries that face's names: family, full name and
typographic family in English and in Chinese, and the PostScript name. The glyphs are
the source's own.
"""
import sys

from fontTools.ttLib import TTCollection, TTFont

ENGLISH = "Microsoft YaHei"
CHINESE = "\u5fae\u8f6f\u96c5\u9ed1"
TRADITIONAL = "\u5fae\u8edf\u96c5\u9ed1"
POSTSCRIPT = "MicrosoftYaHei"
# Windows platform language ids: Simplified Chinese (PRC, Singapore), Traditional (Taiwan, Hong
# Kong, Macao).
LOCAL_NAMES = {0x0804: CHINESE, 0x1004: CHINESE, 0x0404: TRADITIONAL, 0x0C04: TRADITIONAL,
               0x1404: TRADITIONAL}


def load(path):
    with open(path, "rb") as f:
        is_collection = f.read(4) == b"ttcf"
    return TTCollection(path).fonts[0] if is_collection else TTFont(path)


def rename(font):
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 4, 16, 18):
            local = LOCAL_NAMES.get(record.langID) if record.platformID == 3 else None
            names.setName(local or ENGLISH, record.nameID, record.platformID, record.platEncID,
                          record.langID)
        elif record.nameID == 6:
            names.setName(POSTSCRIPT, 6, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 3:
            names.setName(f"{ENGLISH} (test copy of WenQuanYi Micro Hei)", 3, record.platformID,
                          record.platEncID, record.langID)
    # The Windows names every system reads, whatever the source carried.
    for name_id, value in ((1, ENGLISH), (4, ENGLISH), (6, POSTSCRIPT)):
        names.setName(value, name_id, 3, 1, 0x0409)
    for name_id in (1, 4):
        names.setName(CHINESE, name_id, 3, 1, 0x0804)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    font = load(sys.argv[1])
    rename(font)
    font.save(sys.argv[2])


if __name__ == "__main__":
    main()
