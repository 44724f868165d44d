#!/usr/bin/env python3
"""Compares what VOLKIT.exe did under Wine with what volkit-sim did on the capture of the same
prefix, for the capture test (tests/wine/test_capture.sh).

    fidelity.py unchanged BEFORE.reg AFTER.reg
        the two registry exports (regedit /E) hold the same keys and values
    fidelity.py registry BEFORE.reg AFTER.reg SIM_OUTPUT
        every value VOLKIT.exe changed under Wine is one the simulator's journal sets, every
        value the journal sets stands so under Wine afterwards, and the keys made and deleted
        agree
    fidelity.py calls SIM_OUTPUT RSTCLI_LOG DISKPART_LOG
        the rstcli command lines, and the diskpart command lines with the script commands
        diskpart carried out, are the same and in the same order (the stand-ins' call logs
        against the journal)
    fidelity.py count SIM_OUTPUT KIND
        prints how many journal entries of a kind the simulator's run made
    fidelity.py log WINE_LOG SIM_LOG
        the two volkit.log files say the same, apart from their time stamps and measured times

SIM_OUTPUT is what volkit-sim printed. Exit code 0 when they agree; otherwise each difference
is printed and the exit code is 1.
"""
import re
import sys


def read_blocks(path):
    """{KEY: text of its values} of a regedit export, with upper-cased keys. CurrentControlSet
    is a link to ControlSet001: both spellings are one key."""
    raw = open(path, "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode()
    # Several exports one after the other: the later ones begin with a byte-order mark too.
    text = text.replace("\ufeff", "").replace("\r\n", "\n")
    blocks = {}
    for block in ("\n" + text).split("\n[")[1:]:
        header, _, body = block.partition("\n")
        if header.rstrip().endswith("]"):
            blocks[normal_key(header.rstrip()[:-1])] = body
    return blocks


def parse_values(body):
    """{NAME: (kind, data)} of the value lines of one key, with upper-cased names."""
    # Lines ending in a backslash continue on the next one.
    body = re.sub(r"\\\n\s*", "", body)
    values = {}
    for line in body.split("\n"):
        if line.startswith("@="):
            name, rest = "", line[2:]
        elif line.startswith('"') and "=" in line:
            end = 1
            while end < len(line) and not (line[end] == '"' and line[end - 1] != "\\"):
                end += 1
            name = unescape(line[1:end])
            rest = line[end + 2:]
        else:
            continue
        values[name.upper()] = parse_data(rest)
    return values


def read_pair(before, after):
    """The keys of two exports, with the values of those whose text differs: ({KEY: values},
    {KEY: values}, the second export's {KEY: text}); keys whose text is the same in both map to
    None."""
    a, b = read_blocks(before), read_blocks(after)
    out_a, out_b = {}, {}
    for key in set(a) | set(b):
        same = a.get(key) == b.get(key)
        if key in a:
            out_a[key] = None if same else parse_values(a[key])
        if key in b:
            out_b[key] = None if same else parse_values(b[key])
    return out_a, out_b, b


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def normal_key(path):
    parts = path.split("\\")
    root = {"HKEY_LOCAL_MACHINE": "HKLM", "HKEY_CURRENT_USER": "HKCU"}.get(parts[0].upper(),
                                                                          parts[0].upper())
    key = "\\".join([root] + parts[1:]).upper()
    return key.replace("\\SYSTEM\\CONTROLSET001\\", "\\SYSTEM\\CURRENTCONTROLSET\\")


def parse_data(rest):
    if rest.startswith('"'):
        return ("sz", unescape(rest[1:-1]))
    if rest.startswith("dword:"):
        return ("dword", int(rest[6:], 16))
    match = re.match(r"hex(?:\(([0-9a-f]+)\))?:(.*)", rest)
    if match:
        kind = int(match.group(1), 16) if match.group(1) else 3
        data = bytes(int(b, 16) for b in match.group(2).split(",") if b.strip())
        if kind == 4 and len(data) == 4:
            return ("dword", int.from_bytes(data, "little"))
        if kind in (1, 2):
            return ("sz" if kind == 1 else "expand", data.decode("utf-16-le").rstrip("\0"))
        return ("hex%d" % kind, data.hex())
    return ("?", rest)


def journal(sim_output, with_by=False):
    """[(kind, detail)] of the journal volkit-sim printed; [(kind, detail, by)] with_by."""
    entries = []
    inside = False
    for line in open(sim_output, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        # "== journal", or "== journal (the N lines added to the log are left out; ...)"
        if line == "== journal" or line.startswith("== journal ("):
            inside = True
            continue
        if inside and line.startswith("== "):
            break
        match = re.match(r"\[t=\d+\] (\S+) ?(.*)$", line) if inside else None
        if match:
            by = re.search(r"  \(by ([^)]*)\)$", match.group(2))
            detail = match.group(2)[:by.start()] if by else match.group(2)
            entry = (match.group(1), detail)
            entries.append(entry + ((by.group(1) if by else ""),) if with_by else entry)
    return entries


def sim_value(text):
    match = re.match(r'REG_SZ "(.*)"$', text, re.S)
    if match:
        return ("sz", match.group(1))
    match = re.match(r'REG_EXPAND_SZ "(.*)"$', text, re.S)
    if match:
        return ("expand", match.group(1))
    match = re.match(r"REG_DWORD (\d+)$", text)
    if match:
        return ("dword", int(match.group(1)))
    match = re.match(r"type (\d+) ([0-9a-f]*)$", text)
    if match:
        return ("hex%d" % int(match.group(1)), match.group(2))
    return ("?", text)


VIEW = re.compile(r" \[(32|64)-bit view\]$")


def cmd_unchanged(before, after):
    a, b, _ = read_pair(before, after)
    problems = []
    for key in sorted(set(a) | set(b)):
        if key not in b:
            problems.append("key removed: " + key)
        elif key not in a:
            problems.append("key added: " + key)
        elif a[key] != b[key]:
            for name in sorted(set(a[key]) | set(b[key])):
                if a[key].get(name) != b[key].get(name):
                    problems.append("value %s of %s: %r -> %r" %
                                    (name, key, a[key].get(name), b[key].get(name)))
    return problems


def ancestors(key):
    parts = key.split("\\")
    return {"\\".join(parts[:i]) for i in range(1, len(parts))}


def cmd_registry(before, after, sim_output):
    a, b, b_text = read_pair(before, after)
    sets, created, deleted = {}, set(), set()
    for kind, detail in journal(sim_output):
        detail = VIEW.sub("", detail)
        if kind == "registry.set":
            left, value = detail.split(" = ", 1)
            key, name = left.rsplit(" ", 1)
            name = "" if name == "(default)" else name
            sets[(normal_key(key), name.upper())] = sim_value(value)
        elif kind == "registry.create-key":
            created.add(normal_key(detail))
        elif kind == "registry.delete-key":
            deleted.add(normal_key(detail))
    problems = []
    for key in sorted(b):
        for name, value in sorted((b[key] or {}).items()):
            if (a.get(key) or {}).get(name) != value and sets.get((key, name)) != value:
                problems.append("Wine changed %s %s to %r; the simulator set %r" %
                                (key, name, value, sets.get((key, name))))
    for key in a:
        for name in a[key] or {}:
            if b.get(key) is not None and name not in b[key]:
                problems.append("Wine removed the value %s %s" % (key, name))
    for (key, name), value in sorted(sets.items()):
        # A key whose text did not change holds what the simulator set only if it held it before.
        after_values = b.get(key)
        if after_values is None and key in b:
            after_values = parse_values(b_text[key])
        if (after_values or {}).get(name) != value:
            problems.append("the simulator set %s %s to %r; under Wine it is %r" %
                            (key, name, value, (after_values or {}).get(name)))
    wine_deleted = {k for k in a if k not in b}
    expected_deleted = {k for k in a if any(k == d or k.startswith(d + "\\") for d in deleted)}
    if wine_deleted != expected_deleted:
        problems.append("keys deleted under Wine %s, by the simulator %s" %
                        (sorted(wine_deleted), sorted(expected_deleted)))
    wine_made = {k for k in b if k not in a}
    sim_made = {k for c in created for k in ancestors(c) | {c} if k not in a}
    if wine_made != sim_made:
        problems.append("keys made under Wine %s, by the simulator %s" %
                        (sorted(wine_made), sorted(sim_made)))
    return problems


def words(text):
    return " ".join(text.split())


def lines(path):
    try:
        data = open(path, "rb").read().decode("latin-1")
    except FileNotFoundError:
        return []
    return [line for line in data.replace("\r", "").split("\n") if line.strip()]


def diskpart_line(commandline):
    """A diskpart command line without the program's folder and ".exe" in its first word."""
    parts = commandline.split(None, 1)
    program = re.sub(r"(?i)\.exe$", "", re.split(r"[\\/]", parts[0].strip('"'))[-1]).lower()
    return words(program + " " + (parts[1] if len(parts) > 1 else ""))


# A batch file VOLKIT started in a work folder of its own ("...\\Temp\\volkit-0\\cli.bat"): the
# stand-in rstcli it runs logs its calls beside itself there, and the folder is removed after the
# run, so under Wine those calls leave no log to compare with.
WORK_FOLDER_BATCH = re.compile(r'(?i)^"?[^"]*\\volkit-[^\\"]*\\[^\\"]*\.bat"?$')


def rstcli_calls(sim_output):
    """The rstcli calls of the simulator's journal that a stand-in's log under Wine keeps."""
    calls, in_work_folder = [], False
    for kind, detail, by in journal(sim_output, with_by=True):
        if kind == "process.start" and not by:
            in_work_folder = bool(WORK_FOLDER_BATCH.match(detail))
        elif kind == "rstcli.call" and not in_work_folder:
            calls.append(words(detail))
    return calls


def cmd_calls(sim_output, rstcli_log, diskpart_log):
    sim_rstcli, sim_diskpart = rstcli_calls(sim_output), []
    for kind, detail in journal(sim_output):
        if kind == "rstcli.call":
            pass
        elif kind in ("process.start", "shell.run") and \
                re.match(r'(?i)"?([^" ]*[\\/])?diskpart(\.exe)?"? ', detail):
            if kind == "process.start":
                sim_diskpart.append("run: " + diskpart_line(detail))
        elif kind == "diskpart.command":
            match = re.match(r"(.*) \(refused\)$", detail)
            sim_diskpart.append(("refused: " + match.group(1)) if match else detail)
    wine_rstcli = [words(line) for line in lines(rstcli_log)]
    wine_diskpart = []
    for line in lines(diskpart_log):
        if re.match(r"(?i)\S*diskpart(\.exe)?\"?\s", line):
            wine_diskpart.append("run: " + diskpart_line(line))
        elif line.startswith("clean disk "):
            wine_diskpart.append("clean")
        elif line.startswith("refused: "):
            wine_diskpart.append("refused: " + line[len("refused: "):].strip().lower())
        else:
            wine_diskpart.append(line.strip())
    problems = []
    if wine_rstcli != sim_rstcli:
        problems.append("rstcli under Wine %s, in the simulator %s" % (wine_rstcli, sim_rstcli))
    if wine_diskpart != sim_diskpart:
        problems.append("diskpart under Wine %s, in the simulator %s" %
                        (wine_diskpart, sim_diskpart))
    return problems


def log_lines(path):
    out = []
    for line in lines(path):
        line = re.sub(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ", "", line)
        line = re.sub(r"after \d+ ms", "after # ms", line)
        # A work folder is named by the clock at its making, which a capture cannot know.
        out.append(re.sub(r"\\volkit-\d+", r"\\volkit-#", line))
    return out


def cmd_log(wine_log, sim_log):
    a, b = log_lines(wine_log), log_lines(sim_log)
    if a == b:
        return []
    problems = ["volkit.log differs:"]
    for i in range(max(len(a), len(b))):
        left = a[i] if i < len(a) else "(none)"
        right = b[i] if i < len(b) else "(none)"
        if left != right:
            problems.append("  Wine:      " + left)
            problems.append("  simulator: " + right)
    return problems


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "count":
        if args[1] == "rstcli.call":
            print(len(rstcli_calls(args[0])))
        else:
            print(sum(1 for kind, _ in journal(args[0]) if kind == args[1]))
        return 0
    problems = {"unchanged": cmd_unchanged, "registry": cmd_registry, "calls": cmd_calls,
                "log": cmd_log}[command](*args)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
