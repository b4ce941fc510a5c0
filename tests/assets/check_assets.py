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
        if tag == "meta" and (attrs.get("http-equiv") or "").lower() == "refresh":
            # a page that forwards to another: content="0; url=target"
            target = re.search(r"url\s*=\s*['\"]?([^'\"\s]+)", attrs.get("content") or "", re.I)
            if target:
                self.links.append((self.getpos()[0], target.group(1)))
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


class Structure(html.parser.HTMLParser):
    """The title, the first heading, the text, and the items of the task and
    answers blocks of one course document, in order."""

    BLOCKS = ("task", "answers")

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title, self.heading, self.text = [], None, []
        self.blocks = []       # [kind, items]
        self.stack = []        # (tag, block kind or None)
        self.in_title = False
        self.h1 = None
        self.lists = 0         # open lists inside the current block

    def _block(self):
        return next((k for _, k in reversed(self.stack) if k), None)

    def handle_starttag(self, tag, attrs):
        if tag in VOID_TAGS:
            return
        classes = set((dict(attrs).get("class") or "").split())
        kind = next((k for k in self.BLOCKS if k in classes), None) if tag == "div" else None
        if kind:
            self.blocks.append([kind, 0])
            self.lists = 0
        elif self._block():
            if tag in ("ol", "ul"):
                self.lists += 1
            elif tag == "li" and self.lists == 1:
                self.blocks[-1][1] += 1
        if tag == "title":
            self.in_title = True
        if tag == "h1" and self.heading is None and self.h1 is None:
            self.h1 = []
        self.stack.append((tag, kind))

    def handle_endtag(self, tag):
        if tag in VOID_TAGS:
            return
        if tag == "title":
            self.in_title = False
        if tag == "h1" and self.h1 is not None and self.heading is None:
            self.heading = " ".join("".join(self.h1).split())
        if self._block() and tag in ("ol", "ul"):
            self.lists -= 1
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                del self.stack[i:]
                break

    def handle_data(self, data):
        if self.in_title:
            self.title.append(data)
        if self.h1 is not None and self.heading is None:
            self.h1.append(data)
        self.text.append(data)


LESSON_TITLE = re.compile(r"Урок (\d+)\. ")
# "урок 5", "уроке 14", "уроки 18 и 20", "урок 2 и 3"
LESSON_REFERENCE = re.compile(r"\b[Уу]рок(?:а|е|у|ом|и|ах|ам|ов)?\s+(\d+(?:\s*(?:,|и|–|-)\s*\d+)*)")
TEXT_REFERENCE = re.compile(r"\b[Тт]екст(?:а|е|у|ом|ы|ах|ам|ов)?\s+(\d+(?:\s*(?:,|и|–|-)\s*\d+)*)")


def check_course_documents(assets, tables, report):
    """Each lesson's title and heading say what its row says, its number is
    the row's; every task of a lesson or a text has its answer at the end of
    the document; a reference to a lesson or a text names one the course has."""
    counts = {t: len(tables[t]) for t in ("Teoria", "Glava") if tables[t] is not None}
    for table, title_column in (("Teoria", "glava"), ("Glava", "tema")):
        for row in tables[table] or []:
            rel = os.path.join(DOC_FOLDERS[table], row["file"])
            path = os.path.join(assets, rel)
            if not os.path.isfile(path):
                continue  # reported with the row
            try:
                with open(path, encoding="utf-8") as f:
                    page = Structure()
                    page.feed(f.read())
                    page.close()
            except UnicodeDecodeError:
                continue  # reported with the page
            if table == "Teoria":
                wanted = row[title_column]
                number = LESSON_TITLE.match(wanted)
                if number and number.group(1) != row["nom"]:
                    report.add(row["_where"], f"'{wanted}' stands as number {row['nom']}")
                title = " ".join("".join(page.title).split())
                if title != wanted:
                    report.add(rel, f"title '{title}' is not the assignment's '{wanted}'")
                if page.heading is not None and page.heading != wanted:
                    report.add(rel, f"heading '{page.heading}' is not the assignment's '{wanted}'")
            tasks = sum(n for k, n in page.blocks if k == "task")
            answers = sum(n for k, n in page.blocks if k == "answers")
            kinds = [k for k, _ in page.blocks]
            if tasks and "answers" not in kinds:
                report.add(rel, f"has {tasks} task(s) but no answers")
            elif tasks != answers:
                report.add(rel, f"has {tasks} task(s) but {answers} answer(s)")
            elif kinds and kinds[-1] != "answers":
                report.add(rel, "has tasks after its answers; the answers stand at the end")
            text = "".join(page.text)
            for pattern, table_named, what in ((LESSON_REFERENCE, "Teoria", "lesson"),
                                               (TEXT_REFERENCE, "Glava", "text")):
                if table_named not in counts:
                    continue
                for m in pattern.finditer(text):
                    for n in re.findall(r"\d+", m.group(1)):
                        if not 1 <= int(n) <= counts[table_named]:
                            report.add(rel, f"'{m.group(0)}' names {what} {n}, which the course does not have")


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
    check_course_documents(assets, tables, report)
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
