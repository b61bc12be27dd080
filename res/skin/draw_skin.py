#!/usr/bin/env python3
"""Draws the skin of Uninstall.exe: every PNG image resource, as SVG rendered by rsvg-convert.

    draw_skin.py <output folder>

writes <output folder>/skin_<id>.png for every image of the table below, and skin.rc, the
resource script that puts them into the executable as resources of type PNG under their ids.
A strip image of n frames holds n equal frames side by side, one per state: normal, hover,
pressed, disabled (buttons; three-frame strips stop at pressed), and for checkboxes and option
cards the four states unchecked, then the four states checked. The frame width is the image width
divided by the frame count, rounded down (the drawing code does the same), so a strip whose width
is not a multiple of its frames keeps a transparent column or two on its right.

The look: white rounded cards on a transparent margin with a soft shadow (the layered windows),
one calm blue accent, grey secondary elements. Text is Simplified Chinese in WenQuanYi Micro Hei.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ACCENT = "#2f7bf5"
ACCENT_HOVER = "#4a8ff7"
ACCENT_PRESSED = "#1f63d6"
ACCENT_LIGHT = "#eaf2ff"
ACCENT_DEEP = "#1d5fd0"
LINK = "#19abff"  # the link colour the screens use over the bean picture
GREY_BORDER = "#d5d9e0"
GREY_TEXT = "#8a9099"
DARK_TEXT = "#333333"
DISABLED_FILL = "#c9cdd4"
DISABLED_TEXT = "#f4f5f7"
FONT = "WenQuanYi Micro Hei"

BUTTON_STATES = ("normal", "hover", "pressed", "disabled")


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def text(x, y, s, size, fill, anchor="middle", weight="normal", extra=""):
    """One line of text whose vertical centre is y: the alphabetic baseline sits 0.36 of the size
    below it, which centres the ideographs of the face (rsvg's "central" baseline sits too high)."""
    return (f'<text x="{x}" y="{y + size * 0.36:.1f}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="{anchor}" {extra}>{esc(s)}</text>')


def rrect(x, y, w, h, r, fill="none", stroke="none", sw=1, extra=""):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" ry="{r}" fill="{fill}" '
            f'stroke="{stroke}" stroke-width="{sw}" {extra}/>')


SHADOW_FILTER = ('<filter id="shadow" x="-10%" y="-10%" width="120%" height="120%">'
                 '<feGaussianBlur stdDeviation="2.6"/></filter>')


def card(w, h, margin=8, radius=10, fill="#ffffff"):
    """A rounded card on a transparent margin with a soft shadow around it."""
    cw, ch = w - 2 * margin, h - 2 * margin
    return (rrect(margin, margin + 1, cw, ch, radius, fill="#1b2a44", extra='opacity="0.28" filter="url(#shadow)"')
            + rrect(margin, margin, cw, ch, radius, fill=fill))


def header_band(w, h, margin, radius, band):
    """The accent header of a card: the card's top, down to y = band, clipped to the card."""
    cw, ch = w - 2 * margin, h - 2 * margin
    return (f'<clipPath id="cardclip">{rrect(margin, margin, cw, ch, radius, fill="#fff")}</clipPath>'
            '<linearGradient id="band" x1="0" y1="0" x2="1" y2="1">'
            f'<stop offset="0" stop-color="{ACCENT_HOVER}"/><stop offset="1" stop-color="{ACCENT_DEEP}"/>'
            '</linearGradient>'
            f'<g clip-path="url(#cardclip)"><rect x="0" y="0" width="{w}" height="{band}" fill="url(#band)"/>'
            # Two soft rings in the band's corner: decoration that stays calm.
            f'<circle cx="{w - margin - 40}" cy="{margin + 10}" r="70" fill="#ffffff" opacity="0.07"/>'
            f'<circle cx="{w - margin - 110}" cy="{band - 10}" r="46" fill="#ffffff" opacity="0.06"/></g>')


def window_title(margin, s="卸载程序"):
    return text(margin + 20, margin + 18, s, 13, "#ffffff", anchor="start", extra='opacity="0.9"')


# --- whole-window backgrounds -------------------------------------------------------------------

def layered_background(w, h, band):
    """Main window (305, 306) and progress (300): transparent margin, shadow, card with a header."""
    m, r = 8, 10
    return card(w, h, m, r) + header_band(w, h, m, r, band) + window_title(m)


def plain_page(w, h, band, title):
    """Pages of windows that are not layered (questionnaire, message box): opaque all over."""
    return (f'<rect x="0" y="0" width="{w}" height="{h}" fill="#ffffff" stroke="{GREY_BORDER}" stroke-width="2"/>'
            '<linearGradient id="band" x1="0" y1="0" x2="1" y2="1">'
            f'<stop offset="0" stop-color="{ACCENT_HOVER}"/><stop offset="1" stop-color="{ACCENT_DEEP}"/>'
            f'</linearGradient><rect x="0" y="0" width="{w}" height="{band}" fill="url(#band)"/>'
            + text(20, band / 2, title, 15, "#ffffff", anchor="start"))


# --- strips --------------------------------------------------------------------------------------

def button_frame(fw, h, state, style, caption=None, font_size=14):
    """One frame of a push button. style: primary (accent fill), secondary (outlined), grey."""
    inset = 0.5
    r = min(h / 2 - 1, 6)
    if style == "primary":
        fill = {"normal": ACCENT, "hover": ACCENT_HOVER, "pressed": ACCENT_PRESSED, "disabled": DISABLED_FILL}[state]
        stroke, fg = "none", "#ffffff"
    elif style == "grey":
        fill = {"normal": "#aab1bc", "hover": "#b9c0ca", "pressed": "#939aa6", "disabled": "#dde0e5"}[state]
        stroke, fg = "none", "#ffffff"
    else:
        fill = {"normal": "#ffffff", "hover": ACCENT_LIGHT, "pressed": "#d6e6ff", "disabled": "#f4f5f7"}[state]
        stroke = {"normal": ACCENT, "hover": ACCENT_HOVER, "pressed": ACCENT_PRESSED, "disabled": DISABLED_FILL}[state]
        fg = stroke
    out = rrect(inset, inset, fw - 2 * inset, h - 2 * inset, r, fill=fill, stroke=stroke)
    if caption:
        out += text(fw / 2, h / 2 + (1 if state == "pressed" else 0), caption, font_size, fg)
    return out


def close_frame(fw, h, state, colour):
    """A close cross; dark variant for light backgrounds."""
    c = fw / 2
    d = fw * 0.27
    opacity = {"normal": 0.85, "hover": 1.0, "pressed": 0.65, "disabled": 0.35}[state]
    back = ""
    if state in ("hover", "pressed"):
        back = f'<circle cx="{c}" cy="{h / 2}" r="{fw / 2 - 0.5}" fill="{colour}" opacity="{0.18 if state == "hover" else 0.28}"/>'
    return (back + f'<path d="M{c - d},{h / 2 - d} L{c + d},{h / 2 + d} M{c + d},{h / 2 - d} L{c - d},{h / 2 + d}" '
            f'stroke="{colour}" stroke-width="1.8" stroke-linecap="round" opacity="{opacity}"/>')


def minimise_frame(fw, h, state):
    opacity = {"normal": 0.85, "hover": 1.0, "pressed": 0.6, "disabled": 0.35}[state]
    width = {"normal": 12, "hover": 14, "pressed": 12, "disabled": 12}[state]
    return rrect((fw - width) / 2, h / 2 - 1, width, 2, 1, fill="#ffffff", extra=f'opacity="{opacity}"')


def checkbox_frame(fw, h, index):
    """Frame index 0..7: the four states unchecked, then checked."""
    state, checked = BUTTON_STATES[index % 4], index >= 4
    size = min(fw, h) - 2
    x, y = (fw - size) / 2, (h - size) / 2
    r = max(2, size / 6)
    if state == "disabled":
        border, fill = DISABLED_FILL, ("#dde0e5" if checked else "#f4f5f7")
    elif checked:
        border = {"normal": ACCENT, "hover": ACCENT_HOVER, "pressed": ACCENT_PRESSED}[state]
        fill = border
    else:
        border = {"normal": "#b3b9c3", "hover": ACCENT_HOVER, "pressed": ACCENT_PRESSED}[state]
        fill = {"normal": "#ffffff", "hover": ACCENT_LIGHT, "pressed": "#d6e6ff"}[state]
    out = rrect(x + 0.5, y + 0.5, size - 1, size - 1, r, fill=fill, stroke=border)
    if checked:
        tick = "#ffffff" if state != "disabled" else "#9aa1ab"
        out += (f'<path d="M{x + size * 0.24},{y + size * 0.52} L{x + size * 0.43},{y + size * 0.70} '
                f'L{x + size * 0.77},{y + size * 0.32}" fill="none" stroke="{tick}" '
                f'stroke-width="{max(1.5, size / 9):.2f}" stroke-linecap="round" stroke-linejoin="round"/>')
    return out


def option_card_frame(fw, h, index, title, subtitle, icon):
    """A selectable card of the main window (frames as a checkbox's)."""
    state, checked = BUTTON_STATES[index % 4], index >= 4
    if state == "disabled":
        border, fill, sw = GREY_BORDER, "#f4f5f7", 1
    elif checked:
        border = {"normal": ACCENT, "hover": ACCENT_HOVER, "pressed": ACCENT_PRESSED}[state]
        fill, sw = ACCENT_LIGHT, 2
    else:
        border = {"normal": GREY_BORDER, "hover": ACCENT_HOVER, "pressed": ACCENT_PRESSED}[state]
        fill = {"normal": "#ffffff", "hover": "#f7faff", "pressed": ACCENT_LIGHT}[state]
        sw = 1
    ink = DARK_TEXT if state != "disabled" else "#b0b5bd"
    sub = GREY_TEXT if state != "disabled" else "#c3c7cd"
    icon_fill = ACCENT if state != "disabled" else DISABLED_FILL
    out = rrect(sw / 2 + 0.5, sw / 2 + 0.5, fw - sw - 1, h - sw - 1, 8, fill=fill, stroke=border, sw=sw)
    # The icon disc on the left, the texts right of it, the selection mark in the top-right corner.
    out += f'<circle cx="36" cy="{h / 2}" r="20" fill="{icon_fill}" opacity="0.12"/>'
    out += text(36, h / 2, icon, 17, icon_fill, weight="bold")
    out += text(66, h / 2 - 12, title, 15, ink, anchor="start", weight="bold")
    out += text(66, h / 2 + 13, subtitle, 12, sub, anchor="start")
    cx, cy = fw - 16, 16
    if checked:
        out += f'<circle cx="{cx}" cy="{cy}" r="8" fill="{icon_fill}"/>'
        out += (f'<path d="M{cx - 4},{cy} L{cx - 1},{cy + 3} L{cx + 4},{cy - 3}" fill="none" '
                'stroke="#ffffff" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>')
    else:
        out += f'<circle cx="{cx}" cy="{cy}" r="7.5" fill="#ffffff" stroke="{border}" stroke-width="1"/>'
    return out


# --- single pictures -----------------------------------------------------------------------------

def message_box_background(w, h):
    return plain_page(w, h, 50, "提示")


def edit_frame(w, h):
    # Nine-grid source: the corners hold the rounded border, the centre is plain white.
    return rrect(0.5, 0.5, w - 1, h - 1, 3, fill="#ffffff", stroke=GREY_BORDER)


def progress_track(w, h):
    return rrect(0, 0, w, h, h / 2, fill="#e6e9ef")


def progress_bar(w, h):
    return ('<linearGradient id="bar" x1="0" y1="0" x2="1" y2="0">'
            f'<stop offset="0" stop-color="{ACCENT_HOVER}"/><stop offset="1" stop-color="{ACCENT}"/></linearGradient>'
            + rrect(0, 0, w, h, h / 2, fill="url(#bar)"))


def survey_icon(w, h):
    return (f'<circle cx="{w / 2}" cy="{h / 2}" r="{w / 2 - 1}" fill="{ACCENT_LIGHT}"/>'
            + rrect(18, 13, 24, 32, 3, fill="#ffffff", stroke=ACCENT, sw=2)
            + rrect(24, 10, 12, 6, 2, fill=ACCENT)
            + f'<path d="M23,24 H37 M23,30 H37 M23,36 H32" stroke="{ACCENT}" stroke-width="2" stroke-linecap="round"/>'
            + f'<circle cx="44" cy="44" r="8" fill="{ACCENT}"/>'
            + text(44, 44, "问", 11, "#ffffff", weight="bold"))


def no_ads_picture(w, h):
    # A shield with the word for advertising struck through.
    return ('<linearGradient id="sh" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{ACCENT_HOVER}"/><stop offset="1" stop-color="{ACCENT_DEEP}"/></linearGradient>'
            f'<path d="M{w / 2},3 L{w - 6},15 Q{w - 6},{h - 22} {w / 2},{h - 3} Q6,{h - 22} 6,15 Z" fill="url(#sh)"/>'
            + text(w / 2, h / 2 - 2, "广告", 20, "#ffffff", weight="bold")
            + f'<path d="M17,{h / 2 + 14} L{w - 17},{h / 2 - 18}" stroke="#ffffff" stroke-width="3" stroke-linecap="round"/>'
            + text(w / 2, h - 20, "已关闭", 10, "#ffffff", extra='opacity="0.9"'))


def bean_picture(w, h):
    return ('<radialGradient id="coin" cx="0.4" cy="0.35" r="0.7">'
            '<stop offset="0" stop-color="#ffe08a"/><stop offset="1" stop-color="#f5a623"/></radialGradient>'
            f'<circle cx="{w / 2}" cy="{h / 2}" r="{w / 2 - 4}" fill="url(#coin)" stroke="#e08e0b" stroke-width="2"/>'
            f'<circle cx="{w / 2}" cy="{h / 2}" r="{w / 2 - 12}" fill="none" stroke="#ffffff" stroke-width="1.5" opacity="0.7"/>'
            + text(w / 2, h / 2 - 6, "豆", 30, "#ffffff", weight="bold")
            + text(w / 2, h / 2 + 22, "+200", 12, "#ffffff", weight="bold"))


def service_picture(w, h):
    # Success of the contact form: a round check mark with a small headset.
    return (f'<circle cx="{w / 2}" cy="{h / 2 - 6}" r="32" fill="{ACCENT}"/>'
            f'<path d="M{w / 2 - 15},{h / 2 - 6} L{w / 2 - 4},{h / 2 + 5} L{w / 2 + 16},{h / 2 - 16}" fill="none" '
            'stroke="#ffffff" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>'
            + text(w / 2, h - 6, "客服已收到", 11, ACCENT))


def lost_beans_picture(w, h):
    """Page one of the lost-beans window; the hot spot (150, 80, 70, 30) of the picture is a link."""
    out = rrect(0.5, 0.5, w - 1, h - 1, 10, fill="#f7f9fc", stroke="#e3e7ee")
    out += text(w / 2, 32, "壁纸豆不见了？", 18, DARK_TEXT, weight="bold")
    out += text(w / 2, 62, "多数情况是登录了另一个账号。", 13, GREY_TEXT)
    out += text(150, 95, "第一步：", 14, DARK_TEXT, anchor="end")
    out += text(185, 95, "绑定手机", 14, LINK, weight="bold")
    out += f'<path d="M157,106 H213" stroke="{LINK}" stroke-width="1.2"/>'
    out += text(220, 95, "，用手机号登录", 14, DARK_TEXT, anchor="start")
    out += text(150, 130, "第二步：", 14, DARK_TEXT, anchor="end")
    out += text(157, 130, "退出后重新登录，壁纸豆自动找回", 14, DARK_TEXT, anchor="start")
    # A small coin beside the steps.
    out += (f'<circle cx="{w - 70}" cy="175" r="24" fill="#ffc94d" stroke="#e08e0b" stroke-width="1.5"/>'
            + text(w - 70, 175, "豆", 18, "#ffffff", weight="bold"))
    out += text(w / 2 - 40, 185, "找回后的壁纸豆可继续购买付费壁纸", 12, GREY_TEXT)
    return out


def dialog_card(w, h):
    """Page two's card of the lost-beans window, under its texts."""
    return (card(w, h, 6, 10)
            + f'<clipPath id="c"><rect x="6" y="6" width="{w - 12}" height="{h - 12}" rx="10"/></clipPath>'
            + f'<rect x="6" y="6" width="{w - 12}" height="4" fill="{ACCENT}" clip-path="url(#c)"/>')


def page_background(w, h):
    """Page two of the lost-beans window covers page one: an opaque light card."""
    return card(w, h, 8, 10, fill="#f2f5fa")


# The forms' text boxes. Each form window draws its picture unscaled and centred in its client
# area, so a client point (x, y) is the picture's (x + dx, y + dy). The real edit boxes are hidden
# until the user clicks into their field; the picture prints each field's hint exactly where the
# edit then shows its text (its left margin and first line), so that opening or leaving an empty
# field does not move the words. The edits take the user-interface font (12 px "微软雅黑", on the
# test machines WenQuanYi Micro Hei under that name): the hint has that face and size, its baseline
# EDIT_BASELINE below the edit's top and its start EDIT_TEXT_LEFT right of the edit's left edge,
# as measured on screen with the test fonts (tests/ui_screens/screen_gallery_screens.py checks it).
EDIT_FONT_SIZE = 12
EDIT_BASELINE = 11
EDIT_TEXT_LEFT = 1
HINT_GREY = "#b0b5bd"


def edit_line_centre(edit):
    """The vertical centre of an edit's line of text (client coordinates), for its caption."""
    return edit[1] + EDIT_BASELINE - EDIT_FONT_SIZE * 0.36


def form_field(origin, frame, edit, hint, caption=None, separator=None):
    """A field: its frame (x, y, w, h), which encloses the edit (left, top, right, bottom) so that
    the opened edit covers no line of it; the hint where the edit's text goes; optionally a caption
    left of the edit with a thin separator at x = separator. All in client coordinates."""
    dx, dy = origin
    x, y, w, h = frame
    left, top = edit[0], edit[1]
    out = rrect(x + dx + 0.5, y + dy + 0.5, w - 1, h - 1, 6, fill="#ffffff", stroke=GREY_BORDER)
    centre = edit_line_centre(edit) + dy
    if caption:
        out += text(x + dx + 14, centre, caption, 13, DARK_TEXT, anchor="start")
        out += f'<path d="M{separator + dx + 0.5},{centre - 9} V{centre + 9}" stroke="{GREY_BORDER}"/>'
    out += (f'<text x="{left + dx + EDIT_TEXT_LEFT}" y="{top + dy + EDIT_BASELINE}" font-family="{FONT}" '
            f'font-size="{EDIT_FONT_SIZE}" fill="{HINT_GREY}">{esc(hint)}</text>')
    return out


# The phone form (PhoneInputWnd, client 534 x 330, picture 540 x 341): the edits and the code
# button as the window places them.
PHONE_EDIT = (155, 142, 400, 167)
CODE_EDIT = (155, 198, 335, 225)
CODE_BUTTON = (335, 188, 75, 41)


def phone_form(w, h):
    origin = ((w - 534) // 2, (h - 330) // 2)  # (3, 5): the picture centred, halves cut down
    dx, dy = origin
    out = rrect(0, 0, w, h, 10, fill="#ffffff")
    out += text(w / 2, dy + 52, "绑定手机号，免费领取200壁纸豆", 18, DARK_TEXT, weight="bold")
    out += text(w / 2, dy + 86, "壁纸豆可用于购买付费动态壁纸", 13, GREY_TEXT)
    # The phone field is its clickable box (130, 130, 278, 40), which holds its edit. The code
    # field's box is (130, 190, 278, 40) with the code button (335, 188, 75, 41) over its right
    # end; its edit reaches down to 225 and right to the button: the frame takes the button's
    # height, one pixel higher, and ends where the button begins, and the button's face beside it
    # is as tall (the window draws the caption, centred on the button).
    out += form_field(origin, (130, 130, 278, 40), PHONE_EDIT, "请输入手机号")
    bx, by, bw, bh = CODE_BUTTON
    out += form_field(origin, (130, by - 1, bx + 1 - 130, bh), CODE_EDIT, "请输入验证码")
    face_left, face_right = bx + 3, 130 + 278  # a small gap after the field, then to the box's end
    out += rrect(face_left + dx + 0.5, by - 1 + dy + 0.5, face_right - face_left - 1, bh - 1, 6,
                 fill=ACCENT_LIGHT, stroke=ACCENT_LIGHT)
    return out


# The contact form (QuestionInputWnd, client 536 x 468, picture 542 x 468): its four edits.
CONTACT_EDITS = ((180, 183, 365, 205), (180, 236, 365, 263), (180, 290, 365, 309), (180, 342, 365, 365))


def contact_form(w, h):
    m, r = 8, 10
    origin = ((w - 536) // 2, 0)  # (3, 0): the picture centred
    out = card(w, h, m, r) + header_band(w, h, m, r, 120) + window_title(m, "联系客服")
    out += text(w / 2, 66, "留下您的联系方式", 20, "#ffffff", weight="bold")
    out += text(w / 2, 96, "客服专员将尽快与您联系，帮您解决问题", 13, "#ffffff", extra='opacity="0.9"')
    rows = (("手机", "请输入手机号码"), ("微信", "请输入微信号"), ("邮箱", "请输入邮箱地址"), ("QQ", "请输入QQ号码"))
    # The clickable boxes are (130, 155 + 55 i, 278, 40), but the edits sit 22 to 28 px below their
    # tops and reach past their bottoms: each frame is 44 px tall around its edit's line, with the
    # box's width, so that it holds the whole edit.
    for (caption, hint), edit in zip(rows, CONTACT_EDITS):
        frame = (130, edit[1] - 16, 278, 44)
        out += form_field(origin, frame, edit, hint, caption, separator=edit[0] - 4)
    return out


# --- the table -----------------------------------------------------------------------------------

def strip(frames_drawer):
    return ("strip", frames_drawer)


def picture(drawer):
    return ("picture", drawer)


def buttons(style, caption=None, font_size=14):
    return strip(lambda fw, h, i: button_frame(fw, h, BUTTON_STATES[i], style, caption, font_size))


def option_card(title, subtitle, icon):
    return strip(lambda fw, h, i: option_card_frame(fw, h, i, title, subtitle, icon))


CHECKBOX = strip(checkbox_frame)

# id: (width, height, frames, what)
IMAGES = {
    237: (319, 40, 3, buttons("primary")),                      # message box, right button
    238: (54, 18, 3, strip(lambda fw, h, i: close_frame(fw, h, BUTTON_STATES[i], "#ffffff"))),
    239: (144, 18, 8, CHECKBOX),
    240: (112, 14, 8, CHECKBOX),
    241: (319, 40, 3, buttons("secondary")),                    # message box, left button
    242: (288, 32, 3, buttons("secondary")),
    244: (542, 255, 1, picture(message_box_background)),
    245: (160, 20, 8, CHECKBOX),                                 # questionnaire reasons
    246: (10, 30, 1, picture(edit_frame)),
    247: (489, 10, 1, picture(progress_track)),
    248: (489, 10, 1, picture(progress_bar)),
    252: (60, 60, 1, picture(survey_icon)),
    254: (542, 384, 3, picture(lambda w, h: plain_page(w, h, 60, "告诉我们离开的原因"))),
    255: (288, 32, 3, buttons("secondary", "取消卸载")),
    300: (542, 302, 1, picture(lambda w, h: layered_background(w, h, 212))),
    301: (54, 18, 3, strip(lambda fw, h, i: close_frame(fw, h, BUTTON_STATES[i], "#ffffff"))),
    302: (60, 6, 3, strip(lambda fw, h, i: minimise_frame(fw, h, BUTTON_STATES[i]))),
    304: (510, 44, 3, buttons("primary")),
    305: (542, 384, 1, picture(lambda w, h: layered_background(w, h, 160))),
    306: (542, 384, 1, picture(lambda w, h: layered_background(w, h, 160))),
    307: (288, 32, 3, buttons("grey")),
    308: (1728, 106, 8, option_card("广告弹窗太多", "一键关闭所有广告", "广")),
    309: (1600, 108, 8, option_card("壁纸豆丢失", "帮您找回壁纸豆", "豆")),
    310: (1600, 108, 8, option_card("动态壁纸要付费", "免费领取壁纸豆", "付")),
    311: (1728, 106, 8, option_card("其他问题", "客服专员一对一解决", "客")),
    312: (79, 84, 1, picture(no_ads_picture)),
    313: (404, 264, 1, picture(dialog_card)),
    314: (543, 416, 1, picture(page_background)),
    315: (479, 223, 1, picture(lost_beans_picture)),
    316: (69, 23, 3, strip(lambda fw, h, i: close_frame(fw, h, BUTTON_STATES[i], "#8a9099"))),
    319: (540, 341, 1, picture(phone_form)),
    320: (96, 96, 1, picture(bean_picture)),
    321: (85, 80, 1, picture(service_picture)),
    322: (542, 468, 1, picture(contact_form)),
    323: (288, 32, 3, buttons("primary")),
}


def svg_of(width, height, frames, what):
    kind, drawer = what
    body = [f'<defs>{SHADOW_FILTER}</defs>']
    if kind == "picture":
        body.append(drawer(width, height))
    else:
        fw = width // frames
        for i in range(frames):
            # Each frame in its own clip, so nothing of one state bleeds into the next.
            body.append(f'<clipPath id="f{i}"><rect x="0" y="0" width="{fw}" height="{height}"/></clipPath>'
                        f'<g transform="translate({fw * i},0)"><g clip-path="url(#f{i})">'
                        f'{drawer(fw, height, i)}</g></g>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">' + "".join(body) + "</svg>\n")


def shrink(png):
    """Quantizes the image to a palette with alpha (pngquant), which keeps it visually the same
    (about 60 dB) at less than half the size: the executable ships in a size budget. Without
    pngquant the image stays as rendered; when pngquant cannot reach the quality it leaves it."""
    if not shutil.which("pngquant"):
        global WARNED_NO_PNGQUANT
        if not WARNED_NO_PNGQUANT:
            print("draw_skin: pngquant is missing; the images stay unquantized (larger)", file=sys.stderr)
            WARNED_NO_PNGQUANT = True
        return
    result = subprocess.run(["pngquant", "--quality", "80-100", "--speed", "1", "--strip", "--force",
                             "--output", png, png])
    # 99: the quality floor could not be met; the rendered file is kept as it is.
    if result.returncode not in (0, 99):
        sys.exit(f"pngquant failed on {png} ({result.returncode})")


WARNED_NO_PNGQUANT = False


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise RuntimeError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    rc_lines = ["// Generated by res/skin/draw_skin.py: the skin images, type PNG, by id.\n"]
    with tempfile.TemporaryDirectory() as work:
        for image_id, (width, height, frames, what) in sorted(IMAGES.items()):
            svg = os.path.join(work, f"skin_{image_id}.svg")
            png = os.path.join(out_dir, f"skin_{image_id}.png")
            with open(svg, "w", encoding="utf-8") as f:
                f.write(svg_of(width, height, frames, what))
            subprocess.run(["rsvg-convert", "-f", "png", "-o", png, svg], check=True)
            shrink(png)
            if png_size(png) != (width, height):
                sys.exit(f"skin_{image_id}.png is {png_size(png)}, not {(width, height)}")
            # windres takes the file name as written, relative to where it runs: an absolute path.
            rc_lines.append(f'{image_id} PNG "{os.path.abspath(png)}"\n')
    with open(os.path.join(out_dir, "skin.rc"), "w", encoding="ascii") as f:
        f.writelines(rc_lines)


if __name__ == "__main__":
    main()
