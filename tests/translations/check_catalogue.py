#!/usr/bin/env python3
"""Checks that the catalogue in po/ covers every text the user sees, in every language.

Fails, naming each fault, when:
  - a text of the texts file (src/ground/texts.h) has words but is not marked N_("…"), so
    xgettext never sees it;
  - a string with words is handed straight to a toolkit or a notification in the code
    instead of coming from the texts file;
  - po/keldan-ruvu.pot is not what po/make-pot makes from the sources now;
  - a language of po/LINGUAS lacks a text of the template, has it untranslated or fuzzy,
    or fails msgfmt --check;
  - a translation does not keep the {placeholders} of its English, or a text with
    placeholders is not flagged python-brace-format (so msgfmt would not check it).

Usage: check_catalogue.py SOURCE_ROOT [MAKE_POT]. MAKE_POT (default SOURCE_ROOT/po/make-pot)
writes the template; the fixtures under tests/translations/fixtures/ are source roots of
their own, checked with the project's make-pot. After adding texts: po/update, then fill in
each language's new entries.
"""

import pathlib
import re
import subprocess
import sys
import tempfile

MARKED = re.compile(r'inline\s+constexpr\s+Text\s+(k\w+)\s*=\s*N_\(')
PLAIN = re.compile(r'inline\s+constexpr\s+char\s+(k\w+)\s*\[\]\s*=\s*((?:\s*"(?:[^"\\]|\\.)*")+)\s*;')
# Places where a literal would reach the user without the texts file.
SHOWN_LITERALS = [
    re.compile(r'gtk_\w*_(?:set_text|set_label|set_title|set_tooltip_text|new_with_label|'
               r'new_with_mnemonic|set_markup|add_button|set_name|set_description)'
               r'\s*\([^;]*?"[^"\n]*[A-Za-z][^"\n]*"'),
    re.compile(r'atk_object_set_(?:name|description)\s*\([^;]*?"[^"\n]*[A-Za-z][^"\n]*"'),
    re.compile(r'(?:showStatus|setText|setTitle)\s*\(\s*"[^"\n]*[A-Za-z][^"\n]*"'),
    re.compile(r'\.(?:title|body|informative)\s*=\s*"[^"\n]*[A-Za-z][^"\n]*"'),
]
PLACEHOLDER = re.compile(r'\{(\w+)\}')


def read_po(path: pathlib.Path):
    """The entries of a .po file as (msgid, msgstr, flags, obsolete) tuples, header left out."""
    entries = []
    msgid = msgstr = None
    flags: set[str] = set()
    field = None
    obsolete = False

    def flush():
        nonlocal msgid, msgstr, flags, field, obsolete
        if msgid is not None and msgid != "":
            entries.append((msgid, msgstr or "", flags, obsolete))
        msgid = msgstr = None
        flags = set()
        field = None
        obsolete = False

    for raw in path.read_text(encoding="utf-8").splitlines():
        line = raw
        if line.startswith("#~"):
            obsolete = True
            line = line[2:].strip()
        if not line.strip():
            flush()
            continue
        if line.startswith("#,"):
            flags |= {f.strip() for f in line[2:].split(",")}
            continue
        if line.startswith("#"):
            continue
        if line.startswith("msgid "):
            if msgid is not None and field == "msgstr":
                flush()
            msgid, field = unquote(line[6:]), "msgid"
        elif line.startswith("msgstr "):
            msgstr, field = unquote(line[7:]), "msgstr"
        elif line.startswith('"'):
            if field == "msgid":
                msgid += unquote(line)
            elif field == "msgstr":
                msgstr += unquote(line)
    flush()
    return entries


def unquote(text: str) -> str:
    text = text.strip()
    assert text.startswith('"') and text.endswith('"'), text
    return bytes(text[1:-1], "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")


def check_texts_file(root: pathlib.Path, faults: list[str]):
    texts = root / "src/ground/texts.h"
    source = texts.read_text(encoding="utf-8")
    for match in PLAIN.finditer(source):
        literal = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', match.group(2)))
        if re.search(r"[A-Za-z]", literal):
            faults.append(f'{texts.relative_to(root)}: {match.group(1)} ("{literal}") is not '
                          f'marked N_("…"): the catalogue cannot see it')


def check_shown_literals(root: pathlib.Path, faults: list[str]):
    for source in sorted((root / "src").rglob("*")):
        if source.suffix not in (".cpp", ".h") or source.name == "texts.h":
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for pattern in SHOWN_LITERALS:
            for match in pattern.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{source.relative_to(root)}:{line}: a text shown to the user is "
                              f"written here, not in src/ground/texts.h: {match.group(0)!r}")


def check_template(root: pathlib.Path, make_pot: pathlib.Path, faults: list[str]):
    pot = root / "po/keldan-ruvu.pot"
    with tempfile.TemporaryDirectory() as folder:
        fresh = pathlib.Path(folder) / "fresh.pot"
        subprocess.run([str(make_pot), str(root), str(fresh)], check=True)
        fresh_ids = {e[0] for e in read_po(fresh)}
        kept_ids = {e[0] for e in read_po(pot)} if pot.exists() else set()
        for missing in sorted(fresh_ids - kept_ids):
            faults.append(f"po/keldan-ruvu.pot lacks {missing!r}: run po/update")
        for gone in sorted(kept_ids - fresh_ids):
            faults.append(f"po/keldan-ruvu.pot still has {gone!r}, no longer in the sources: "
                          f"run po/update")
        if not faults and pot.read_text(encoding="utf-8") != fresh.read_text(encoding="utf-8"):
            faults.append("po/keldan-ruvu.pot differs from what po/make-pot writes now "
                          "(comments, places or flags): run po/update")
        template = read_po(fresh)
    for msgid, _, flags, _ in template:
        if PLACEHOLDER.search(msgid) and "python-brace-format" not in flags:
            faults.append(f"{msgid!r} has placeholders but no python-brace-format flag: put "
                          f'the comment "xgettext:python-brace-format" on the line above its N_')
    return template


def check_language(root: pathlib.Path, lang: str, template, faults: list[str]):
    po = root / "po" / f"{lang}.po"
    if not po.exists():
        faults.append(f"po/{lang}.po is missing (named in po/LINGUAS)")
        return
    check = subprocess.run(["msgfmt", "--check", "--output-file=/dev/null", str(po)],
                           capture_output=True, text=True)
    if check.returncode != 0:
        faults.append(f"po/{lang}.po fails msgfmt --check:\n{check.stderr.strip()}")
    entries = {e[0]: e for e in read_po(po) if not e[3]}
    for msgid, _, _, _ in template:
        names = set(PLACEHOLDER.findall(msgid))
        entry = entries.get(msgid)
        if entry is None:
            faults.append(f"po/{lang}.po: missing {msgid!r}: run po/update and translate it")
            continue
        _, msgstr, entry_flags, _ = entry
        if "fuzzy" in entry_flags:
            faults.append(f"po/{lang}.po: fuzzy {msgid!r}: check the translation and drop "
                          f"the fuzzy flag")
        elif not msgstr:
            faults.append(f"po/{lang}.po: untranslated {msgid!r}")
        elif set(PLACEHOLDER.findall(msgstr)) != names:
            faults.append(f"po/{lang}.po: {msgid!r} keeps {sorted(names)} but its "
                          f"translation has {sorted(set(PLACEHOLDER.findall(msgstr)))}")


def main() -> int:
    root = pathlib.Path(sys.argv[1]).resolve()
    here = pathlib.Path(__file__).resolve().parents[2]
    make_pot = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else here / "po/make-pot"
    faults: list[str] = []
    check_texts_file(root, faults)
    check_shown_literals(root, faults)
    template = check_template(root, make_pot, faults)
    for line in (root / "po/LINGUAS").read_text(encoding="utf-8").splitlines():
        lang = line.strip()
        if lang and not lang.startswith("#"):
            check_language(root, lang, template, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} catalogue fault(s)")
        return 1
    print("the catalogue covers every text in every language")
    return 0


if __name__ == "__main__":
    sys.exit(main())
