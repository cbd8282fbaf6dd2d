"""Every option a program's --help lists is described in its man page.

Usage: man_options.py PROGRAM MANPAGE
"""
import re
import subprocess
import sys


def help_options(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    options = set()
    for line in text.splitlines():
        # An option line starts with its names: "  -n, --dry-run   ...", "  --ssl, --skip-ssl".
        head = re.match(r"\s{2}(-[^ ].*?)(\s{2,}|$)", line)
        if head:
            options.update(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[?A-Za-z])(?![\w-])", head.group(1)))
    return options


def man_text(path):
    with open(path, encoding="utf-8") as source:
        # troff writes a minus as "\-"; font changes (\fB...\fR) are not text.
        return re.sub(r"\\f[BIRP]", "", source.read().replace("\\-", "-"))


def main():
    program, manpage = sys.argv[1], sys.argv[2]
    options = help_options(program)
    if len(options) < 3:
        sys.exit(f"{program} --help lists no options: {sorted(options)}")
    text = man_text(manpage)
    missing = [option for option in sorted(options)
               if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text)]
    if missing:
        sys.exit(f"{manpage} does not describe: {' '.join(missing)}")
    print(f"{manpage}: all {len(options)} options of --help")


if __name__ == "__main__":
    main()
