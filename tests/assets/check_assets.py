#!/usr/bin/env python3
"""Checks the sample course and the documents shipped in assets/.

    check_assets.py ASSETS_DIR

Prints every fault found and exits with status 1 if there is any, 0 otherwise.
Standard library only.
"""
import datetime
import html.parser
import os
import re
import sys
import unicodedata
import urllib.parse

GUIDE = "Руководство пользователя.htm"
LETTERS = ("A", "B", "C", "D", "E")
GRADES = ("F", "D", "D+", "C-", "C", "C+", "B-", "B", "B+", "A-", "A")

# table -> (header, integer columns, {column: longest allowed text})
TABLES = {
    "Teoria": (["nom", "file", "glava"], {"nom"}, {}),
    "Glava": (["nom", "file", "tema"], {"nom"}, {}),
    "Leksika": (["kaz", "rus", "tema"], set(), {"kaz": 50, "rus": 50, "tema": 100}),
    "Test": (["nom", "vop", "ot1", "ot2", "ot3", "ot4", "ot5", "ot"], {"nom"}, {}),
    "Result": (["fio", "data", "kol", "ocenka"], {"kol"}, {"fio": 50, "ocenka": 50}),
}

# where the documents named in column `file` lie, relative to ASSETS_DIR
DOC_FOLDERS = {"Teoria": "Glava", "Glava": os.path.join("Glava", "Text")}

VOID_TAGS = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link",
             "meta", "source", "track", "wbr"}
META_UTF8 = re.compile(rb"<meta\s+charset\s*=\s*[\"']?utf-8[\"']?\s*/?>", re.I)


class CsvError(Exception):
    pass


def parse_csv(text):
    """RFC 4180 records as (line, fields). An unquoted empty field is None
    (NULL), a quoted empty field is the empty text. LF or CRLF end a record."""
    records, row = [], []
    i, n, start = 0, len(text), 1

    def line_at(pos):
        return text.count("\n", 0, pos) + 1

    while True:
        if i < n and text[i] == '"':
            i += 1
            parts = []
            while True:
                j = text.find('"', i)
                if j < 0:
                    raise CsvError(f"line {line_at(i)}: quoted field is never closed")
                parts.append(text[i:j])
                if text.startswith('""', j):
                    parts.append('"')
                    i = j + 2
                    continue
                i = j + 1
                break
            value = "".join(parts)
            if i < n and text[i] not in ",\r\n":
                raise CsvError(f"line {line_at(i)}: text after a closing quote")
        else:
            j = i
            while j < n and text[j] not in ",\r\n":
                j += 1
            value = text[i:j] or None
            if value and '"' in value:
                raise CsvError(f"line {line_at(i)}: quote inside an unquoted field")
            i = j
        row.append(value)
        if i >= n:
            records.append((start, row))
            break
        if text[i] == ",":
            i += 1
            continue
        if text[i] == "\r":
            if not text.startswith("\r\n", i):
                raise CsvError(f"line {line_at(i)}: carriage return without line feed")
            i += 1
        i += 1
        records.append((start, row))
        row, start = [], line_at(i)
        if i >= n:
            break
    return records


def scripts_of(word):
    found = set()
    for c in word:
        if c.isalpha():
            name = unicodedata.name(c, "")
            found.add("Latin" if name.startswith("LATIN") else
                      "Cyrillic" if name.startswith("CYRILLIC") else "other")
    return found


def words(text):
    return re.findall(r"[^\W\d_](?:[^\W\d_]|[\u0300-\u036f])*", text)


def mixed_script_words(text):
    """Words mixing Latin and Cyrillic letters: a Latin i typed for the Kazakh
    і, a Cyrillic А for a Latin A, and the like."""
    return sorted({w for w in words(text) if {"Latin", "Cyrillic"} <= scripts_of(w)})


class Report:
    def __init__(self):
        self.faults = []

    def add(self, where, message):
        self.faults.append(f"{where}: {message}")


def load_table(assets, table, report):
    """Rows of one course table as dicts, after checking the header, the field
    count, NULLs, blanks, integers and lengths. None if it cannot be read."""
    header, ints, sizes = TABLES[table]
    name = os.path.join("course", table + ".csv")
    path = os.path.join(assets, name)
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        report.add(name, f"cannot be read ({e.strerror})")
        return None
    if data.startswith(b"\xef\xbb\xbf"):
        report.add(name, "starts with a byte order mark; the header would not match")
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        report.add(name, f"is not valid UTF-8 at byte {e.start}")
        return None
    try:
        records = parse_csv(text)
    except CsvError as e:
        report.add(name, str(e))
        return None
    if not records or records[0][1] != header:
        got = ",".join(v or "" for v in records[0][1]) if records else ""
        report.add(name, f"header is '{got}', expected '{','.join(header)}'")
        return None
    rows = []
    for line, fields in records[1:]:
        where = f"{name} line {line}"
        if len(fields) != len(header):
            report.add(where, f"has {len(fields)} fields, expected {len(header)}")
            continue
        row = dict(zip(header, fields))
        good = True
        for col, value in row.items():
            if value is None or value == "":
                report.add(where, f"{col} is {'NULL' if value is None else 'empty'}")
                good = False
            elif value != value.strip():
                report.add(where, f"{col} '{value}' has spaces at its ends")
                good = False
            elif col in ints and not value.isdigit():
                report.add(where, f"{col} '{value}' is not a whole number")
                good = False
            elif col in sizes and len(value) > sizes[col]:
                report.add(where, f"{col} is {len(value)} characters long, at most "
                                  f"{sizes[col]} fit: '{value}'")
            for w in mixed_script_words(value or ""):
                report.add(where, f"{col}: word '{w}' mixes Latin and Cyrillic letters")
        if good:
            row["_where"] = where
            rows.append(row)
    return rows


def check_documents_named(assets, table, rows, title, report):
    folder = DOC_FOLDERS[table]
    seen = {}
    for row in rows:
        where = row["_where"]
        name = row["file"]
        if "\\" in name or name.startswith("/") or ".." in name.split("/"):
            report.add(where, f"file '{name}' must be a name inside {folder}/")
        elif not os.path.isfile(os.path.join(assets, folder, name)):
            report.add(where, f"file '{name}' is not in {folder}/")
        key = row[title].casefold()
        if key in seen:
            report.add(where, f"{title} '{row[title]}' cannot be told apart from "
                              f"the one on {seen[key]}")
        seen.setdefault(key, where)


def check_numbers(table, rows, report):
    numbers = [int(r["nom"]) for r in rows]
    if sorted(numbers) != list(range(1, len(numbers) + 1)):
        missing = sorted(set(range(1, len(numbers) + 1)) - set(numbers))
        doubled = sorted({n for n in numbers if numbers.count(n) > 1})
        report.add(f"course/{table}.csv", "nom must run 1 ... N without gaps"
                   + (f"; missing {missing}" if missing else "")
                   + (f"; repeated {doubled}" if doubled else ""))


def check_questions(rows, report):
    check_numbers("Test", rows, report)
    for row in rows:
        where = row["_where"]
        if row["ot"] not in LETTERS:
            shown = " ".join(f"U+{ord(c):04X}" for c in row["ot"])
            report.add(where, f"right letter '{row['ot']}' ({shown}) is not one of "
                              "the Latin capitals A ... E")
        answers = [row[f"ot{k}"] for k in range(1, 6)]
        if len(set(answers)) != 5:
            report.add(where, "two answers are the same, so the right one is ambiguous")


def check_vocabulary(rows, report):
    seen = set()
    for row in rows:
        where = row["_where"]
        latin = [w for w in words(row["kaz"]) if "Latin" in scripts_of(w)]
        if latin:
            report.add(where, f"kaz has Latin letters: {', '.join(latin)}")
        key = (row["kaz"], row["rus"], row["tema"])
        if key in seen:
            report.add(where, f"'{row['kaz']}' - '{row['rus']}' is in '{row['tema']}' twice")
        seen.add(key)


def check_results(rows, report):
    for row in rows:
        where = row["_where"]
        try:
            datetime.date.fromisoformat(row["data"])
            if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", row["data"]):
                raise ValueError
        except ValueError:
            report.add(where, f"data '{row['data']}' is not a date YYYY-MM-DD")
        if row["ocenka"] not in GRADES:
            report.add(where, f"ocenka '{row['ocenka']}' is not one of {', '.join(GRADES)}")


class HtmlChecker(html.parser.HTMLParser):
    """Unclosed or crossed tags, the ids and the local links of one page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.problems, self.ids, self.links, self.text = [], [], set(), [], []
        self.pictures = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("id"):
            self.ids.add(attrs["id"])
        if tag == "a" and attrs.get("href"):
            self.links.append((self.getpos()[0], attrs["href"]))
        if tag == "link" and attrs.get("href"):
            self.links.append((self.getpos()[0], attrs["href"]))
        if tag == "img":
            self.pictures.append((self.getpos()[0], attrs.get("src") or ""))
        if tag not in VOID_TAGS:
            self.stack.append((tag, self.getpos()[0]))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID_TAGS:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID_TAGS:
            return
        line = self.getpos()[0]
        if not self.stack or self.stack[-1][0] != tag:
            open_tag = f"<{self.stack[-1][0]}> of line {self.stack[-1][1]}" if self.stack else "nothing"
            self.problems.append(f"line {line}: </{tag}> closes {open_tag}")
            if any(t == tag for t, _ in self.stack):
                while self.stack and self.stack.pop()[0] != tag:
                    pass
            return
        self.stack.pop()

    def handle_data(self, data):
        self.text.append(data)


def check_page(assets, rel, data, report):
    if not META_UTF8.search(data[:1024]):
        report.add(rel, 'does not declare <meta charset="utf-8"> in its first 1024 bytes')
    page = HtmlChecker()
    page.feed(data.decode("utf-8"))
    page.close()
    for problem in page.problems:
        report.add(rel, problem)
    for tag, line in page.stack:
        report.add(rel, f"<{tag}> of line {line} is never closed")
    for w in mixed_script_words("".join(page.text)):
        report.add(rel, f"word '{w}' mixes Latin and Cyrillic letters")
    here = os.path.dirname(os.path.join(assets, rel))
    for line, src in page.pictures:
        if not src:
            report.add(rel, f"line {line}: <img> has no src")
            continue
        if re.match(r"[a-z][a-z0-9+.-]*:", src, re.I):
            continue
        # The viewer reads src as a URL: %20 and the like stand for their characters.
        target = urllib.parse.unquote(src.partition("#")[0].partition("?")[0])
        if not os.path.isfile(os.path.join(here, target)):
            report.add(rel, f"line {line}: picture '{src}', which does not exist")
    for line, href in page.links:
        if re.match(r"[a-z][a-z0-9+.-]*:", href, re.I):
            continue
        target, _, fragment = href.partition("#")
        if target and not os.path.isfile(os.path.join(here, target)):
            report.add(rel, f"line {line}: link to '{target}', which does not exist")
        elif not target and fragment not in page.ids:
            report.add(rel, f"line {line}: link to '#{fragment}', which is no id of the page")


def check_documents(assets, report):
    top = os.path.join(assets, "Glava")
    if not os.path.isfile(os.path.join(top, "Text", GUIDE)):
        report.add(os.path.join("Glava", "Text"), f"the user guide '{GUIDE}' is missing")
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if not name.lower().endswith((".htm", ".html", ".css")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, assets)
            with open(path, "rb") as f:
                data = f.read()
            try:
                data.decode("utf-8")
            except UnicodeDecodeError as e:
                report.add(rel, f"is not valid UTF-8 at byte {e.start}")
                continue
            if not name.lower().endswith(".css"):
                check_page(assets, rel, data, report)


def check(assets):
    """All faults found under assets, as texts."""
    report = Report()
    tables = {t: load_table(assets, t, report) for t in TABLES}
    if tables["Teoria"] is not None:
        check_numbers("Teoria", tables["Teoria"], report)
        check_documents_named(assets, "Teoria", tables["Teoria"], "glava", report)
    if tables["Glava"] is not None:
        check_numbers("Glava", tables["Glava"], report)
        check_documents_named(assets, "Glava", tables["Glava"], "tema", report)
    if tables["Leksika"] is not None:
        check_vocabulary(tables["Leksika"], report)
    if tables["Test"] is not None:
        check_questions(tables["Test"], report)
    if tables["Result"] is not None:
        check_results(tables["Result"], report)
    check_documents(assets, report)
    return report.faults


def main(argv):
    if len(argv) != 2:
        print("usage: check_assets.py ASSETS_DIR", file=sys.stderr)
        return 2
    if not os.path.isdir(argv[1]):
        print(f"check_assets: '{argv[1]}' is not a folder", file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_assets: {len(faults)} fault(s) in {argv[1]}", file=sys.stderr)
        return 1
    print(f"check_assets: {argv[1]} is in order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
