#!/usr/bin/env python3
"""Every option a program's --help lists is in its manual page, in the part about that command.

    manual_options_test.py MANDIR TELVANE_CLI TELVANE_VMODEM [TELVANE]
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?:^|(?<=[\s,\[(|]))(--?[A-Za-z][A-Za-z0-9-]*)")


def options_in(text):
    return set(OPTION.findall(text))


def help_text(argv):
    run = subprocess.run(argv, capture_output=True, text=True, timeout=60,
                         env={"QT_QPA_PLATFORM": "offscreen", "PATH": "/usr/bin:/bin"})
    return run.stdout + run.stderr


def manual(path):
    """The page's text with troff's escapes for '-' and fonts taken out."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("\\-", "-").replace("\\e", "\\")
    return re.sub(r"\\f[BIRP]", "", text)


def section(text, heading):
    """From '.SS heading' (or '.SH heading') up to the next heading."""
    match = re.search(r"^\.S[SH] " + re.escape(heading) + r"\b.*?(?=^\.S[SH] |\Z)", text, re.M | re.S)
    return match.group(0) if match else ""


def main():
    mandir, cli, vmodem = sys.argv[1:4]
    program = sys.argv[4] if len(sys.argv) > 4 else None
    missing = []

    def check(what, helptext, part, page):
        for option in sorted(options_in(helptext) - options_in(part)):
            missing.append(f"{what}: {option} is in --help but not in {page}")

    cli_page = manual(f"{mandir}/telvane-cli.1")
    overview = help_text([cli, "--help"])
    common = section(cli_page, "COMMON OPTIONS")
    check("telvane-cli", overview, common, "telvane-cli(1) COMMON OPTIONS")
    commands = re.findall(r"^  (\w+)\s", overview.split("commands:", 1)[-1], re.M)
    if not commands:
        missing.append("telvane-cli --help lists no commands")
    for command in commands:
        part = section(cli_page, command)
        if not part:
            missing.append(f"telvane-cli {command}: no section '.SS {command}' in telvane-cli(1)")
            continue
        check(f"telvane-cli {command}", help_text([cli, command, "--help"]), part + common,
              f"telvane-cli(1) section {command}")
    check("telvane-vmodem", help_text([vmodem, "--help"]), manual(f"{mandir}/telvane-vmodem.1"),
          "telvane-vmodem(1)")
    if program:
        check("telvane", help_text([program, "--help"]), manual(f"{mandir}/telvane.1"), "telvane(1)")
    for line in missing:
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
