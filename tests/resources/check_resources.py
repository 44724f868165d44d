#!/usr/bin/env python3
"""Reads the resources of VOLKIT.exe or volkit-capture.exe from the PE file itself and checks
them.

VOLKIT.exe: dialogs 102 (the hidden main dialog) and 100 (the about box) with their captions,
sizes, styles, font and controls, string 101, icon 128 with its 32x32 and 16x16 images in 16
colours. Both programs: the manifest that requires administrator rights and has no compatibility
section (so that Windows tells both the same version record), the carried tools of type
"BINARY" (the two batch texts byte for byte, RAIDCfg32 and one program per rstcli build), and
the version resource: product name "VOLKIT", the program's file description and file name, and
the project version as file and product version, in numbers and in text.

It also checks that Windows XP SP3 can load each program: the header's subsystem and OS versions
are at most 5.1, and every function the program imports, from every library, is on the list
below of functions that XP SP3's libraries export. The loader refuses the whole program when
one import is missing, so one function more than XP has is a fault. The list is an allow-list
on purpose: a deny-list of the Vista-or-later functions one thinks of misses the one nobody
thought of (the run-time's thread library brought GetTickCount64 in unasked), while here any
import not yet known to be on XP SP3 fails until it has been looked up and added.

    check_resources.py --version 1.0.0 VOLKIT.exe
    check_resources.py --version 1.0.0 --capture volkit-capture.exe
    check_resources.py --imports FILE      only the XP import check (any PE32 file)
"""
import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 6, 14, 16, 24
ZH_TW = 0x0404

WS_POPUP, WS_VISIBLE, WS_CAPTION, WS_SYSMENU = 0x80000000, 0x10000000, 0x00C00000, 0x00080000
DS_MODALFRAME, DS_SETFONT = 0x80, 0x40
WS_EX_APPWINDOW = 0x40000
DIALOG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
BS_DEFPUSHBUTTON, SS_ICON, SS_NOPREFIX = 0x1, 0x3, 0x80
BUTTON, STATIC = 0x80, 0x82
FONT = (9, "新細明體")

# Dialog id: caption, size, style, extended style, controls. A control: id, class, title (text
# or resource ordinal), position and size (None where the template leaves the size to the
# control), style bits that must be set, whether it is visible.
DIALOGS = {
    102: ("VKT", (320, 200), DIALOG_STYLE, WS_EX_APPWINDOW, [
        (1, BUTTON, "確定", (260, 7, 50, 14), BS_DEFPUSHBUTTON, False),
        (2, BUTTON, "取消", (260, 23, 50, 14), 0, False),
        (1000, BUTTON, "Button1", (250, 55, 42, 16), 0, False),
        (1001, BUTTON, "StopIRST", (45, 16, 50, 14), 0, False),
    ]),
    100: ("關於 VOLKIT", (235, 55), DIALOG_STYLE, None, [
        (0xFFFF, STATIC, 128, (11, 17, None, None), SS_ICON, True),
        (0xFFFF, STATIC, "VOLKIT Version 1.0", (40, 10, 119, 8), SS_NOPREFIX, True),
        (1, BUTTON, "確定", (178, 7, 50, 14), BS_DEFPUSHBUTTON, True),
    ]),
}
STRINGS = {101: "關於 VOLKIT(&A)..."}
# The carried tools: batch texts exactly, then RAIDCfg32 and the rstcli build of each release.
BINARY_TEXTS = {130: b"raidcfg32.exe /I >Kraid.txt\r\n", 131: b"rstcli.exe -I >Kcli.txt\r\n\r\n"}
RAIDCFG_ID = 132
RELEASE_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                             "common", "irst_releases.def")


def rstcli_ids(path=RELEASE_TABLE):
    """The resource ids of the carried rstcli builds, from the rows of the IRST release table."""
    ids = []
    for line in open(path, encoding="utf-8"):
        match = re.match(r'VOLKIT_IRST_RELEASE\("[0-9.]+", *\d+, *"([0-9.]*)", *(\d+),', line)
        if match and match.group(1):
            ids.append(int(match.group(2)))
    if not ids:
        raise SystemExit(f"no carried rstcli build in {path}")
    return ids


RSTCLI_IDS = rstcli_ids()
ICON_ID, ICON_IMAGES = 128, {(32, 32), (16, 16)}
# The version resource of each program: its file description and file name.
PROGRAMS = {
    "VOLKIT": ("VOLKIT: prepares a PC's storage for Intel Rapid Storage Technology", "VOLKIT.exe"),
    "capture": ("VOLKIT capture: records a PC for the VOLKIT simulator", "volkit-capture.exe"),
}

# Functions that the libraries of Windows XP SP3 export, by library (lower-case name). Each has
# been looked up as present on XP SP3 (most are as old as Windows 2000 or NT 4; SetDllDirectoryA
# came with XP SP1, AddVectoredExceptionHandler and RemoveVectoredExceptionHandler with XP).
# A library not named here is not taken to be on XP at all.
XP_SP3_EXPORTS = {
    "advapi32.dll": """
        AdjustTokenPrivileges CloseServiceHandle ControlService LookupPrivilegeValueA
        OpenProcessToken OpenSCManagerA OpenServiceA QueryServiceStatus RegCloseKey
        RegCreateKeyExA RegDeleteKeyA RegDeleteValueA RegEnumKeyExA RegEnumValueA RegOpenKeyExA
        RegQueryValueExA RegSetValueExA""",
    "comctl32.dll": "InitCommonControls",
    "kernel32.dll": """
        AddVectoredExceptionHandler CloseHandle CopyFileA CreateDirectoryA CreateEventA CreateFileA
        CreateProcessA CreateSemaphoreA CreateToolhelp32Snapshot DeleteCriticalSection
        DeleteFileA DeviceIoControl DuplicateHandle EnterCriticalSection ExitProcess FindClose
        FindFirstFileA FindNextFileA FindResourceA FreeLibrary GetCurrentDirectoryA
        GetCurrentProcess GetCurrentProcessId GetCurrentThread GetCurrentThreadId
        GetExitCodeProcess GetFileAttributesA GetFileAttributesExA GetFileSize GetHandleInformation
        GetLastError GetLocalTime GetLogicalDrives GetModuleFileNameA GetModuleHandleA
        GetModuleHandleW GetProcAddress GetProcessAffinityMask GetStartupInfoA GetSystemDirectoryA
        GetSystemTimeAsFileTime GetTempPathA GetThreadContext GetThreadPriority GetTickCount GetVersionExA
        GetWindowsDirectoryA InitializeCriticalSection InterlockedCompareExchange
        InterlockedExchange IsDBCSLeadByteEx IsDebuggerPresent LeaveCriticalSection LoadLibraryA
        LoadLibraryExA LoadLibraryW LoadResource LocalFree LockResource MoveFileExA
        MultiByteToWideChar OpenProcess OutputDebugStringA Process32First Process32Next
        QueryPerformanceCounter RaiseException ReadFile ReleaseSemaphore RemoveDirectoryA
        RemoveVectoredExceptionHandler ResetEvent ResumeThread SetCurrentDirectoryA
        SetDllDirectoryA SetEvent SetFileAttributesA SetLastError SetProcessAffinityMask
        SetThreadAffinityMask SetThreadContext SetThreadPriority SetUnhandledExceptionFilter
        SizeofResource Sleep SuspendThread TerminateProcess TlsAlloc TlsFree TlsGetValue
        TlsSetValue TryEnterCriticalSection VirtualProtect VirtualQuery WaitForMultipleObjects
        WaitForSingleObject WideCharToMultiByte WriteFile""",
    "msvcrt.dll": """
        __getmainargs __initenv __mb_cur_max __p__acmdln __p__commode __p__fmode
        __set_app_type __setusermatherr _amsg_exit _beginthreadex _cexit _close _endthreadex
        _errno _fileno _initterm _iob _lock _onexit _read _setjmp3 _setmode _strdup _ultoa _unlock abort atoi
        calloc exit fclose fflush fopen fprintf fputc fputs fread free fwrite localeconv longjmp
        malloc memchr memcmp memcpy memmove memset printf realloc setlocale signal strchr strcmp
        strerror strlen strncmp strtol strtoul system vfprintf wcslen""",
    "shell32.dll": "SHGetFolderPathA",
    "user32.dll": """
        AppendMenuA DialogBoxParamA EndDialog ExitWindowsEx FindWindowA GetSystemMenu
        GetWindowLongA KillTimer LoadIconA LoadStringA MessageBoxA SendMessageA
        SendMessageTimeoutA SetTimer SetWindowLongA WaitForInputIdle""",
}
XP_SP3_EXPORTS = {dll: set(names.split()) for dll, names in XP_SP3_EXPORTS.items()}
# Windows XP SP3 is Windows 5.1: its loader refuses images that ask for a later version.
XP_VERSION = (5, 1)


class Reader:
    def __init__(self, data, offset=0):
        self.data, self.pos = data, offset

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise ValueError("resource data ends early")
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values if len(values) > 1 else values[0]

    def text(self):
        chars = []
        while True:
            c = self.take("<H")
            if c == 0:
                return "".join(chars)
            chars.append(chr(c))

    def text_or_ordinal(self):
        first = self.take("<H")
        if first == 0:
            return ""
        if first == 0xFFFF:
            return self.take("<H")
        self.pos -= 2
        return self.text()

    def align(self, to):
        self.pos = (self.pos + to - 1) // to * to


class Image:
    """The layout of a PE32 file: its optional header, data directories and sections."""

    def __init__(self, pe):
        if pe[:2] != b"MZ":
            raise ValueError("not an MZ file")
        header = struct.unpack_from("<I", pe, 0x3C)[0]
        if pe[header:header + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections_count, optional_size = struct.unpack_from("<H12xH", pe, header + 6)
        self.pe, self.optional = pe, header + 24
        if struct.unpack_from("<H", pe, self.optional)[0] != 0x10B:
            raise ValueError("not PE32")
        self.sections = []
        for i in range(sections_count):
            s = self.optional + optional_size + 40 * i
            vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", pe, s + 8)
            self.sections.append((vaddr, max(vsize, raw_size), raw_ptr))

    def directory(self, index):
        """(rva, size) of a data directory."""
        return struct.unpack_from("<II", self.pe, self.optional + 96 + 8 * index)

    def offset_of(self, rva):
        for vaddr, size, raw in self.sections:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise ValueError("address outside every section")

    def text_at(self, rva):
        start = self.offset_of(rva)
        end = self.pe.index(b"\0", start)
        return self.pe[start:end].decode("ascii", "replace")


def resources(pe):
    """{(type, id, language): bytes} from the PE's resource directory."""
    image = Image(pe)
    offset_of = image.offset_of
    base = offset_of(image.directory(2)[0])

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", pe, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", pe, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", pe, at)[0]
                name = pe[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield name, target

    found = {}
    for rtype, types in entries(0):
        for rid, ids in entries(types & 0x7FFFFFFF):
            for lang, leaf in entries(ids & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", pe, base + leaf)
                start = offset_of(rva)
                found[(rtype, rid, lang)] = pe[start:start + size]
    return found


def imports(pe):
    """{library: [function name or "ordinal N"]} from the import directory, and whether the
    image has delay-loaded imports."""
    image = Image(pe)
    found = {}
    rva, size = image.directory(1)
    at = image.offset_of(rva) if size else None
    while at is not None:
        lookup, _, _, name_rva, address = struct.unpack_from("<IIIII", pe, at)
        if name_rva == 0:
            break
        names = found.setdefault(image.text_at(name_rva), [])
        thunk = image.offset_of(lookup or address)
        while True:
            entry = struct.unpack_from("<I", pe, thunk)[0]
            if entry == 0:
                break
            if entry & 0x80000000:
                names.append(f"ordinal {entry & 0xFFFF}")
            else:
                names.append(image.text_at(entry + 2))  # after the two-byte hint
            thunk += 4
        at += 20
    return found, image.directory(13)[1] != 0


def check_xp(path):
    """Problems that keep Windows XP SP3 from loading the program."""
    problems = []
    pe = open(path, "rb").read()
    image = Image(pe)
    versions = {
        "OS": struct.unpack_from("<HH", pe, image.optional + 40),
        "subsystem": struct.unpack_from("<HH", pe, image.optional + 48),
    }
    for what, version in versions.items():
        if tuple(version) > XP_VERSION:
            problems.append(f"header: {what} version {version[0]}.{version[1]}, XP is 5.1")
    found, delayed = imports(pe)
    if delayed:
        problems.append("imports: delay-loaded imports, which this check does not read")
    for library, names in sorted(found.items()):
        known = XP_SP3_EXPORTS.get(library.lower())
        if known is None:
            problems.append(f"imports: {library} is not a library of Windows XP SP3")
            continue
        for name in names:
            if name not in known:
                problems.append(f"imports: {library} {name} is not known to be in Windows XP SP3")
    return problems


def find(res, rtype, rid):
    """The languages and data of one resource."""
    return {lang: data for (t, i, lang), data in res.items() if t == rtype and i == rid}


def parse_dialog(data):
    r = Reader(data)
    version, signature = r.take("<HH")
    if (version, signature) != (1, 0xFFFF):
        raise ValueError("not an extended dialog template")
    _, ex_style, style, count, _, _, cx, cy = r.take("<IIIHhhhh")
    r.text_or_ordinal()  # menu
    r.text_or_ordinal()  # class
    caption = r.text()
    font = None
    if style & DS_SETFONT:
        size, _, _, _ = r.take("<HHBB")
        font = (size, r.text())
    controls = []
    for _ in range(count):
        r.align(4)
        _, c_ex, c_style, x, y, w, h, cid = r.take("<IIIhhhhI")
        cls = r.text_or_ordinal()
        title = r.text_or_ordinal()
        extra = r.take("<H")
        r.pos += extra
        controls.append((cid & 0xFFFF, cls, title, (x, y, w, h), c_style))
    return caption, (cx, cy), style, ex_style, font, controls


def version_blocks(data, offset=0):
    """(key, value, children) of a VS_VERSIONINFO block and the blocks inside it."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    r = Reader(data, offset + 6)
    key = r.text()
    r.align(4)
    if kind == 1:  # text: value_length counts characters
        value = data[r.pos:r.pos + 2 * value_length].decode("utf-16-le").rstrip("\0")
        r.pos += 2 * value_length
    else:
        value = data[r.pos:r.pos + value_length]
        r.pos += value_length
    children = []
    r.align(4)
    while r.pos < offset + length:
        child = version_blocks(data, r.pos)
        children.append(child[:3])
        r.pos = child[3]
        r.align(4)
    return key, value, children, offset + length


def check_version(res, program, version):
    problems = []
    found = find(res, RT_VERSION, 1)
    if len(found) != 1:
        return [f"version: {len(found)} resources, expected one"]
    key, fixed, children, _ = version_blocks(next(iter(found.values())))
    if key != "VS_VERSION_INFO" or len(fixed) < 52:
        return [f"version: block {key!r} with {len(fixed)} bytes of fixed information"]
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
    numbers = [int(n) for n in version.split(".")] + [0]
    want_ms, want_ls = numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]
    if signature != 0xFEEF04BD:
        problems.append(f"version: signature {signature:#x}")
    if (file_ms, file_ls) != (want_ms, want_ls) or (product_ms, product_ls) != (want_ms, want_ls):
        problems.append(f"version: file {file_ms:#x}.{file_ls:#x}, product {product_ms:#x}."
                        f"{product_ls:#x}, expected {version}")
    strings = {}
    for child_key, _, tables in children:
        if child_key == "StringFileInfo":
            for _, _, entries in tables:
                strings.update({k: v for k, v, _ in entries})
    description, file_name = PROGRAMS[program]
    expected = {"ProductName": "VOLKIT", "ProductVersion": version, "FileVersion": version,
                "FileDescription": description, "OriginalFilename": file_name,
                "InternalName": file_name}
    for name, value in expected.items():
        if strings.get(name) != value:
            problems.append(f"version: {name} {strings.get(name)!r}, expected {value!r}")
    return problems


def check_shell_resources(res):
    """The dialogs, string and icon of VOLKIT.exe."""
    problems = []
    for did, (caption, size, style, ex_style, controls) in DIALOGS.items():
        found = find(res, RT_DIALOG, did)
        if set(found) != {ZH_TW}:
            problems.append(f"dialog {did}: languages {sorted(found)}, expected [{ZH_TW}]")
            continue
        got = parse_dialog(found[ZH_TW])
        g_caption, g_size, g_style, g_ex, g_font, g_controls = got
        if g_caption != caption:
            problems.append(f"dialog {did}: caption {g_caption!r}, expected {caption!r}")
        if g_size != size:
            problems.append(f"dialog {did}: size {g_size}, expected {size}")
        if g_style != style:
            problems.append(f"dialog {did}: style {g_style:#x}, expected {style:#x}")
        if ex_style is not None and g_ex != ex_style:
            problems.append(f"dialog {did}: extended style {g_ex:#x}, expected {ex_style:#x}")
        if g_font != FONT:
            problems.append(f"dialog {did}: font {g_font}, expected {FONT}")
        if len(g_controls) != len(controls):
            problems.append(f"dialog {did}: {len(g_controls)} controls, expected {len(controls)}")
        for want, have in zip(controls, g_controls):
            cid, cls, title, rect, bits, visible = want
            h_id, h_cls, h_title, h_rect, h_style = have
            where = f"dialog {did} control {title!r}"
            if (h_id, h_cls, h_title) != (cid, cls, title):
                problems.append(f"{where}: got id {h_id}, class {h_cls}, title {h_title!r}")
            if any(w is not None and w != h for w, h in zip(rect, h_rect)):
                problems.append(f"{where}: rectangle {h_rect}, expected {rect}")
            if (h_style & 0xF) != (bits & 0xF) or (h_style & bits & ~0xF) != (bits & ~0xF):
                problems.append(f"{where}: style {h_style:#x} lacks {bits:#x}")
            if bool(h_style & WS_VISIBLE) != visible:
                problems.append(f"{where}: visible is {bool(h_style & WS_VISIBLE)}")
        if g_style & WS_VISIBLE:
            problems.append(f"dialog {did}: the dialog itself is visible")

    for sid, text in STRINGS.items():
        found = find(res, RT_STRING, sid // 16 + 1)
        if set(found) != {ZH_TW}:
            problems.append(f"string {sid}: languages {sorted(found)}, expected [{ZH_TW}]")
            continue
        r = Reader(found[ZH_TW])
        got = None
        for index in range(16):
            length = r.take("<H")
            value = "".join(chr(r.take("<H")) for _ in range(length))
            if index == sid % 16:
                got = value
        if got != text:
            problems.append(f"string {sid}: {got!r}, expected {text!r}")

    found = find(res, RT_GROUP_ICON, ICON_ID)
    if set(found) != {ZH_TW}:
        problems.append(f"icon {ICON_ID}: languages {sorted(found)}, expected [{ZH_TW}]")
    else:
        r = Reader(found[ZH_TW])
        _, kind, count = r.take("<HHH")
        images = set()
        for _ in range(count):
            w, h, colours, _, planes, bits, _, image_id = r.take("<BBBBHHIH")
            images.add((w or 256, h or 256))
            if (colours, bits) != (16, 4):
                problems.append(f"icon {ICON_ID}: image {w}x{h} has {colours} colours, {bits} bits")
            if not find(res, RT_ICON, image_id):
                problems.append(f"icon {ICON_ID}: image {image_id} is missing")
        if kind != 1 or images != ICON_IMAGES:
            problems.append(f"icon {ICON_ID}: images {sorted(images)}, expected {ICON_IMAGES}")
    return problems


def check(path, version, program):
    problems = []
    res = resources(open(path, "rb").read())
    problems += check_version(res, program, version)
    if program == "VOLKIT":
        problems += check_shell_resources(res)

    manifests = find(res, RT_MANIFEST, 1)
    if len(manifests) != 1:
        problems.append(f"manifest 1: {len(manifests)} copies, expected one")
    else:
        root = ElementTree.fromstring(next(iter(manifests.values())))
        levels = [e.get("level") for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
        if levels != ["requireAdministrator"]:
            problems.append(f"manifest: execution levels {levels}, expected requireAdministrator")
        if any(e.tag.split("}")[-1].lower() == "compatibility" for e in root.iter()):
            problems.append("manifest: has a compatibility section")
    others = [k for k in res if k[0] == RT_MANIFEST and k[1] != 1]
    if others:
        problems.append(f"manifest: further manifests {others}")

    binary = {}
    for (rtype, rid, _), data in res.items():
        if rtype == "BINARY":
            binary.setdefault(rid, []).append(data)
    expected_ids = sorted(list(BINARY_TEXTS) + [RAIDCFG_ID] + RSTCLI_IDS)
    if sorted(binary) != expected_ids:
        problems.append(f"BINARY: ids {sorted(binary)}, expected {expected_ids}")
    for rid, copies in sorted(binary.items()):
        if len(copies) != 1:
            problems.append(f"BINARY {rid}: {len(copies)} languages, expected one")
    for rid, text in BINARY_TEXTS.items():
        if rid in binary and binary[rid][0] != text:
            problems.append(f"BINARY {rid}: {binary[rid][0]!r}, expected {text!r}")
    if RAIDCFG_ID in binary and not binary[RAIDCFG_ID][0]:
        problems.append(f"BINARY {RAIDCFG_ID}: empty")
    for rid in RSTCLI_IDS:
        if rid in binary and binary[rid][0][:2] != b"MZ":
            problems.append(f"BINARY {rid}: not a program")
    return problems


def main():
    args = sys.argv[1:]
    version, program, imports_only = None, "VOLKIT", False
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--version" and args:
            version = args.pop(0)
        elif option == "--capture":
            program = "capture"
        elif option == "--imports":
            imports_only = True
        else:
            print(__doc__)
            return 2
    if len(args) != 1 or (version is None and not imports_only):
        print(__doc__)
        return 2
    path = args[0]
    if imports_only:
        problems = check_xp(path)
    else:
        problems = check(path, version, program) + check_xp(path)
    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        found, _ = imports(open(path, "rb").read())
        count = sum(len(names) for names in found.values())
        if not imports_only:
            print("resources of", path, "as expected")
        print(f"{path}: {count} imports from {len(found)} libraries, all on Windows XP SP3")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
