#!/usr/bin/env python3
"""The code map (docs/ARCHITECTURE.md) matches the tree: every path it names
exists, and every folder at the top of the tree is a room of its table. And
what the comments and documents name is there: a file named from a room
("winfile/NameMatch.h", or from the naming file's own folder, "detail/SysCalls.h")
exists, and a symbol named beside a header ("`StartupFileWord`,
`search-protocol/WindowsInstallation.h`", "ScopedSysCall (detail/SysCalls.h)")
is in it."""
import re
import subprocess
import sys
from pathlib import Path, PurePosixPath

# Files whose words are read: documents, sources, scripts and build files.
READ = re.compile(r"(\.(md|h|hpp|cpp|c|sh|py|cmake|txt|1|supp|source)|CMakeLists\.txt|/run)$")
# A file's path as a comment or document writes it.
PATH = r"[A-Za-z0-9_.-]+(?:/[A-Za-z0-9_.-]+)*/[A-Za-z0-9_-]+\.(?:h|cpp|c|sh|py|cmake|md|txt|json|supp)"
NAMED_PATH = re.compile(r"(?<![A-Za-z0-9_./~$-])(" + PATH + r")\b")
HEADER = r"[A-Za-z0-9_./-]+\.(?:h|cpp)"
# `A`, `B` in `file.h`  /  (`A`, `file.h`)  /  `A` (`file.h`)
DOC_SYMBOLS = re.compile(r"\(((?:`[A-Za-z_][\w:]*`(?:, | and )?)+),? (?:in )?`(" + HEADER + r")`\)"
                         r"|`([A-Za-z_][\w:]*)` \(`(" + HEADER + r")`\)")
# A code-like name (CamelCase, kConstant, SNAKE_CASE) just before "(room/File.h)".
CODE_NAME = r"(?:[A-Z][a-z0-9]+[A-Z][\w:]*|[a-z]+[A-Z][\w:]*|[A-Z][A-Z0-9]*_[A-Z0-9_]+|k[A-Z]\w*)"
COMMENT_SYMBOL = re.compile(r"\b(" + CODE_NAME + r")(?:\(\))? \((" + HEADER + r")\)")


def code_of(text):
    """The text with // comments removed: what declares, not what talks."""
    return "\n".join(line.split("//")[0] for line in text.splitlines())


def problems(files):
    """What is untrue in files (path -> text, every tracked file)."""
    found = []
    rooms_on_disk = {path.split("/")[0] for path in files if "/" in path
                     and not path.startswith(".")}
    folders = {str(PurePosixPath(path).parent) for path in files}
    folders |= {str(parent) for path in files for parent in PurePosixPath(path).parents}

    def resolve(path, naming):
        """The tracked path a name stands for, None when it is none of the
        tree's (a fixture's, a system header), "" when it should be and is not."""
        first = path.split("/")[0]
        if first in rooms_on_disk:
            return path if path in files or path in folders else ""
        here = PurePosixPath(naming).parent
        if str(here / first) in folders:
            relative = str(here / path)
            return relative if relative in files else ""
        return None

    def declares(path, symbol):
        return re.search(r"\b" + re.escape(symbol.split("::")[-1]) + r"\b",
                         code_of(files[path])) is not None

    for naming, text in sorted(files.items()):
        if not READ.search(naming) or naming.startswith("tests/docs/"):
            continue
        for number, line in enumerate(text.splitlines(), 1):
            where = f"{naming}:{number}"
            for path in NAMED_PATH.findall(line):
                if resolve(path, naming) == "":
                    found.append(f"{where} names {path}, which is not in the tree")
            pairs = []
            for listed, header, single, single_header in DOC_SYMBOLS.findall(line):
                if single:
                    pairs.append((single, single_header))
                else:
                    pairs += [(s, header) for s in re.findall(r"`([^`]+)`", listed)]
            if not naming.endswith(".md"):
                pairs += COMMENT_SYMBOL.findall(line)
            for symbol, header in pairs:
                path = resolve(header, naming)
                if path and not declares(path, symbol):
                    found.append(f"{where} puts {symbol} in {header}, which does not declare it")
    return found


def architecture_problems(files):
    """The code map's own rules: every path in backticks exists, and every
    folder at the top of the tree is a room of its table."""
    text = files["docs/ARCHITECTURE.md"]
    folders = {path.split("/")[0] for path in files if "/" in path and not path.startswith(".")}
    every = set(files) | {str(p) for path in files for p in PurePosixPath(path).parents}
    # Paths in backticks: a name with a slash, or a room's folder. Install
    # paths (under libexec) are where the package puts things, and absolute
    # ones (/proc/self/exe) the system's, not the tree.
    named = {token for token in re.findall(r"`([^`\s]+)`", text)
             if "/" in token and "libexec" not in token
             and not token.startswith(("../", "/"))}
    found = [f"docs/ARCHITECTURE.md names {path}, which is not in the tree"
             for path in sorted(named) if path.rstrip("/") not in every]
    rooms = set(re.findall(r"^\| `([^`/]+)/", text, re.MULTILINE))
    found += [f"the folder {folder}/ is no room of docs/ARCHITECTURE.md's table"
              for folder in sorted(folders - rooms)]
    return found


# The exit status of a check that cannot run: the tree is not a repository of
# its own (the copy the Debian package is built from), so what it tracks is
# unknown.
NOT_A_REPOSITORY = 77


def tracked_files(root):
    """Every tracked file's text, or None outside a repository of the tree's own."""
    top = subprocess.run(["git", "-C", str(root), "rev-parse", "--show-toplevel"],
                         capture_output=True, text=True)
    if top.returncode != 0 or Path(top.stdout.strip()).resolve() != root.resolve():
        return None
    listed = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], capture_output=True,
                            check=True).stdout.decode().split("\0")
    files = {}
    for path in filter(None, listed):
        try:
            files[path] = (root / path).read_text()
        except (UnicodeDecodeError, FileNotFoundError, IsADirectoryError):
            files[path] = ""
    return files


if __name__ == "__main__":
    tree = tracked_files(Path(sys.argv[1]))
    if tree is None:
        print("not a repository of its own: nothing to hold the documents against")
        sys.exit(NOT_A_REPOSITORY)
    untrue = architecture_problems(tree) + problems(tree)
    for problem in untrue:
        print(problem)
    sys.exit(1 if untrue else 0)
