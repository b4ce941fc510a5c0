#!/usr/bin/env python3
"""Spelling check of the sample course.

    check_spelling.py ASSETS_DIR

Every Kazakh word of the lessons, the reading texts, the word list and the
test questions must be known to hunspell's Kazakh dictionary kk_KZ (Debian's
hunspell-kk) or stand on the course's list of accepted words,
ASSETS_DIR/course/accepted-words.txt; every Russian word likewise to ru_RU
(hunspell-ru). Prints every fault and exits with status 1 if there is any.

Where the words are and which language they are in:
- the documents named in Teoria.csv and Glava.csv: by the lang attribute of
  the element that holds them (lang="kk" or lang="ru", inherited); text in
  another language is left alone;
- Leksika.csv: kaz is Kazakh, tema is Russian, and so is rus but for a word
  spelled with a letter only Kazakh has (ә ғ қ ң ө ұ ү һ і), which is Kazakh
  (кәрі: "менее вежливо, чем қарт"); Teoria.csv's titles are Russian;
- Glava.csv's titles and Test.csv's questions and answers mix both: a word
  spelled with a letter only Kazakh has (ә ғ қ ң ө ұ ү һ і) is Kazakh, any
  other word must be known in one of the two languages.

What is not a word: a single letter; an ending or a stem written as such,
with a hyphen before or after it (-лар, -ға/-ге, оқы-); a sound written in
square brackets ([ый]); Latin words. Stress marks are dropped. A word joined
by hyphens (ата-ана, кітап-тар-ым-ды) is known when the whole, each part, or
the parts written together are known.

The list of accepted words has three sections:
  [kk]        real Kazakh words the dictionary lacks,
  [ru]        real Russian words (and names) the dictionary lacks,
  [kk wrong]  forms known to be wrong, whether the dictionary knows them or
              not (it takes some wrong forms: менге, үйімге): allowed only in
              a question's wrong answers and, in a document, inside an
              element of class "errors" (a task that asks to find the error,
              and its answer) within a block of class "task" or "answers";
              never in a right answer, an explanation, a reading or the word
              list.
One word a line; "#" starts a comment. An entry in small letters also covers
the word with a capital first letter or in capitals, as hunspell does. An
entry of [kk] or [ru] the dictionary knows after all, or any entry the course
no longer uses, is a fault too, so the list stays short.

Needs the hunspell command with the kk_KZ and ru_RU dictionaries.
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_assets  # noqa: E402

ACCEPTED = os.path.join("course", "accepted-words.txt")
DICTIONARIES = {"kk": "kk_KZ", "ru": "ru_RU"}
LANGUAGE_NAMES = {"kk": "Kazakh", "ru": "Russian"}
SECTIONS = {"kk": "kk", "ru": "ru", "kk wrong": "wrong"}
KAZAKH_ONLY = set("әғқңөұүһіӘҒҚҢӨҰҮҺІ")
# Forms wrong on purpose may stand in a document only inside an element of
# class "errors" (a find-the-error task or its answer) within a task or
# answers block.
TASK_BLOCKS = {"task", "answers"}
ERRORS_CLASS = "errors"

# Tags that end a word: text on either side of them never forms one word.
BREAKING_TAGS = {"address", "article", "aside", "blockquote", "br", "caption", "dd",
                 "div", "dl", "dt", "figcaption", "figure", "footer", "h1", "h2",
                 "h3", "h4", "h5", "h6", "head", "header", "hr", "li", "main",
                 "nav", "ol", "p", "pre", "section", "table", "tbody", "td",
                 "tfoot", "th", "thead", "title", "tr", "ul", "body", "html"}
SKIPPED_TAGS = {"script", "style"}

TOKEN = re.compile(r"[^\W\d_]+(?:-[^\W\d_]+)*")
CYRILLIC = re.compile(r"[\u0400-\u04ff]")


class CheckError(Exception):
    pass


# ----------------------------------------------------------------- words

def clean(text):
    """The text with stress marks dropped and the sounds written in square
    brackets left out."""
    text = unicodedata.normalize("NFC", text).replace("\u0301", "").replace("\u0300", "")
    return re.sub(r"\[[^\]\n]*\]", " ", text)


def words_of(text):
    """The words of a text, in order: letters joined by inner hyphens, Cyrillic,
    at least two letters, not an ending or a stem written with a hyphen."""
    text = clean(text).replace("\u2011", "-")
    found = []
    for m in TOKEN.finditer(text):
        start, end = m.span()
        if start > 0 and text[start - 1] == "-":
            continue  # an ending: -лар, -ға/-ге
        if end < len(text) and text[end] == "-":
            continue  # a stem: оқы-
        word = m.group()
        if len(word) < 2 or not CYRILLIC.search(word):
            continue
        found.append(word)
    return found


def is_kazakh_spelling(word):
    return any(c in KAZAKH_ONLY for c in word)


# ------------------------------------------------------------- hunspell

class Dictionaries:
    """Asks hunspell about words, once per word and language."""

    def __init__(self, command="hunspell"):
        self.command = shutil.which(command)
        if not self.command:
            raise CheckError("the hunspell command is not installed "
                             "(scripts/install-deps.sh installs hunspell, hunspell-kk and hunspell-ru)")
        self.known = {lang: {} for lang in DICTIONARIES}
        for lang in DICTIONARIES:
            self.ask(lang, ["и"])  # fails early if the dictionary is missing

    def ask(self, lang, words):
        todo = sorted({w for w in words if w not in self.known[lang]})
        if not todo:
            return
        dictionary = DICTIONARIES[lang]
        # One word a line; -l prints the words the dictionary does not know,
        # without working out suggestions.
        feed = "".join(f"{w}\n" for w in todo)
        try:
            run = subprocess.run([self.command, "-d", dictionary, "-i", "utf-8", "-l"],
                                 input=feed.encode("utf-8"), capture_output=True, check=False)
        except OSError as e:
            raise CheckError(f"hunspell cannot be run: {e}") from e
        out = run.stdout.decode("utf-8", "replace")
        err = run.stderr.decode("utf-8", "replace")
        if run.returncode != 0 or "Can't open affix or dic" in err:
            raise CheckError(f"hunspell has no dictionary {dictionary} "
                             f"(Debian's hunspell-{lang} installs it): {err.strip() or out.strip()}")
        unknown = set(out.split("\n")) - {""}
        stray = unknown - set(todo)
        if stray:
            raise CheckError(f"hunspell read words it was not given: {', '.join(sorted(stray))}")
        for word in todo:
            self.known[lang][word] = word not in unknown

    def knows(self, lang, word):
        parts = word.split("-")
        candidates = [word] if len(parts) == 1 else parts + ["".join(parts)]
        self.ask(lang, candidates)
        if len(parts) == 1:
            return self.known[lang][word]
        return all(self.known[lang][p] for p in parts) or self.known[lang]["".join(parts)]


# ------------------------------------------------------- accepted words

class Accepted:
    def __init__(self):
        self.entries = {s: {} for s in SECTIONS.values()}  # section -> entry -> line
        self.used = set()  # (section, entry)

    @staticmethod
    def covers(entry, word):
        if word == entry or word == entry.upper():
            return True
        return entry == entry.lower() and word == entry[:1].upper() + entry[1:]

    def find(self, section, word):
        for entry in self.entries[section]:
            if self.covers(entry, word):
                return entry
        return None


def load_accepted(assets, report):
    accepted = Accepted()
    path = os.path.join(assets, ACCEPTED)
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        report.add(ACCEPTED, f"cannot be read ({e.strerror})")
        return accepted
    except UnicodeDecodeError as e:
        report.add(ACCEPTED, f"is not valid UTF-8 at byte {e.start}")
        return accepted
    section = None
    for number, raw in enumerate(lines, 1):
        where = f"{ACCEPTED} line {number}"
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        heading = re.fullmatch(r"\[(.+)\]", line)
        if heading:
            section = SECTIONS.get(heading.group(1).strip())
            if section is None:
                report.add(where, f"unknown section [{heading.group(1)}]; the sections are "
                                  + ", ".join(f"[{s}]" for s in SECTIONS))
            continue
        if section is None:
            report.add(where, f"'{line}' stands before any section")
            continue
        if words_of(line) != [line]:
            report.add(where, f"'{line}' is not one word")
            continue
        # The same word may be accepted as Kazakh and as Russian, but not be
        # both right and wrong on purpose.
        clash = {section} | ({"kk", "wrong"} if section in ("kk", "wrong") else set())
        first = next((accepted.entries[s][line] for s in sorted(clash) if line in accepted.entries[s]), None)
        if first:
            report.add(where, f"'{line}' is listed twice (first on line {first})")
            continue
        accepted.entries[section][line] = number
    return accepted


# ----------------------------------------------------------- documents

class LanguageText(html.parser.HTMLParser):
    """Splits a page's text into runs by language, each run knowing whether it
    stands in a block where forms wrong on purpose are allowed."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []  # (tag, lang or None, classes)
        self.runs = []   # [lang, wrong allowed, text]

    def _state(self):
        lang, in_task, in_errors = None, False, False
        for _, l, classes in self.stack:
            lang = l or lang
            in_task = in_task or bool(classes & TASK_BLOCKS)
            in_errors = in_errors or ERRORS_CLASS in classes
        return lang, in_task and in_errors

    def _break(self):
        self.runs.append([None, False, " "])

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in BREAKING_TAGS:
            self._break()
        if tag in check_assets.VOID_TAGS:
            if tag == "img" and attrs.get("alt"):
                lang, allowed = self._state()
                self.runs.append([attrs.get("lang") or lang, allowed, attrs["alt"]])
                self._break()
            return
        lang = (attrs.get("lang") or "").split("-")[0].lower() or None
        classes = set((attrs.get("class") or "").split())
        self.stack.append((tag, lang, classes))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in check_assets.VOID_TAGS and self.stack:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in BREAKING_TAGS:
            self._break()
        for i in range(len(self.stack) - 1, -1, -1):
            if self.stack[i][0] == tag:
                del self.stack[i:]
                break

    def handle_data(self, data):
        if any(t in SKIPPED_TAGS for t, _, _ in self.stack):
            return
        lang, allowed = self._state()
        last = self.runs[-1] if self.runs else None
        if last and last[0] == lang and last[1] == allowed:
            last[2] += data
        else:
            self.runs.append([lang, allowed, data])


def document_words(path):
    """(language, wrong allowed, word) of one page, words split by language:
    a word whose letters run across a change of language counts once in each."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    page = LanguageText()
    page.feed(text)
    page.close()
    # Join the runs of one language, putting a space where another language
    # or a breaking tag stood, so that words are cut there.
    found = []
    for lang in DICTIONARIES:
        for allowed in (False, True):
            joined = "".join(r[2] if (r[0] == lang and r[1] == allowed) else " "
                             for r in page.runs)
            found.extend((lang, allowed, w) for w in words_of(joined))
    return found


# --------------------------------------------------------------- course

def course_words(assets, report):
    """(where, language, "ru+kk" or "mixed", wrong allowed, word) of the whole course."""
    tables = {t: check_assets.load_table(assets, t, check_assets.Report())
              for t in ("Teoria", "Glava", "Leksika", "Test")}
    found = []

    def add(where, lang, allowed, text):
        for w in words_of(text):
            found.append((where, lang, allowed, w))

    for table, folder, title in (("Teoria", "Glava", "glava"),
                                 ("Glava", os.path.join("Glava", "Text"), "tema")):
        rows = tables[table]
        if rows is None:
            report.add(f"course/{table}.csv", "cannot be read; check_assets.py says why")
            continue
        for row in rows:
            add(row["_where"], "ru" if table == "Teoria" else "mixed", False, row[title])
            name = row["file"]
            path = os.path.join(assets, folder, *name.split("/"))
            if not os.path.isfile(path):
                continue  # check_assets.py reports it
            rel = os.path.join(folder, name)
            try:
                for lang, allowed, w in document_words(path):
                    found.append((rel, lang, allowed, w))
            except UnicodeDecodeError:
                continue  # check_assets.py reports it
    rows = tables["Leksika"]
    if rows is None:
        report.add("course/Leksika.csv", "cannot be read; check_assets.py says why")
    else:
        for row in rows:
            add(row["_where"], "kk", False, row["kaz"])
            add(row["_where"], "ru+kk", False, row["rus"])
            add(row["_where"], "ru", False, row["tema"])
    rows = tables["Test"]
    if rows is None:
        report.add("course/Test.csv", "cannot be read; check_assets.py says why")
    else:
        for row in rows:
            add(row["_where"] + " (question)", "mixed", False, row["vop"])
            right = check_assets.LETTERS.index(row["ot"]) + 1 if row["ot"] in check_assets.LETTERS else 0
            for k in range(1, 6):
                part = "right answer" if k == right else f"answer {check_assets.LETTERS[k - 1]}"
                add(f"{row['_where']} ({part})", "mixed", k != right, row[f"ot{k}"])
    return found


def accepted_entries(word, sections, dictionaries, accepted):
    """The list entries, as (section, entry), that let an unknown word pass, or
    None. A word joined by hyphens may stand on the list whole or written
    together, or each of its parts be known to the dictionary or listed."""
    for section in sections:
        lang = section
        forms = [word] + (["".join(word.split("-"))] if "-" in word else [])
        for form in forms:
            entry = accepted.find(section, form)
            if entry:
                return [(section, entry)]
        if "-" in word:
            entries = []
            for part in word.split("-"):
                if dictionaries.knows(lang, part):
                    continue
                entry = accepted.find(section, part)
                if entry is None:
                    break
                entries.append((section, entry))
            else:
                return entries
    return None


def wrong_entries(word, accepted):
    """The entries of [kk wrong] that the word is, whole, written together or
    in one of its parts joined by hyphens; whatever the dictionary says."""
    parts = word.split("-")
    forms = [word] + (["".join(parts)] + parts if len(parts) > 1 else [])
    found = []
    for form in forms:
        entry = accepted.find("wrong", form)
        if entry and ("wrong", entry) not in found:
            found.append(("wrong", entry))
    return found


def check(assets, dictionaries=None):
    """All faults found, as texts."""
    report = check_assets.Report()
    accepted = load_accepted(assets, report)
    found = course_words(assets, report)
    dictionaries = dictionaries or Dictionaries()
    for lang in DICTIONARIES:
        dictionaries.ask(lang, {p for _, l, _, w in found if l in (lang, "mixed", "ru+kk")
                                for p in w.split("-") + ["".join(w.split("-"))]})
    seen = set()
    for where, lang, allowed, word in found:
        key = (where, lang, allowed, word)
        if key in seen:
            continue
        seen.add(key)
        if lang == "mixed":
            langs = ["kk"] if is_kazakh_spelling(word) else ["ru", "kk"]
        elif lang == "ru+kk":
            langs = ["kk"] if is_kazakh_spelling(word) else ["ru"]
        else:
            langs = [lang]
        # Among both languages a word that may be Russian is taken as Russian
        # first, so that a Russian word never counts as a wrong Kazakh form.
        if langs == ["ru", "kk"]:
            if dictionaries.knows("ru", word):
                continue
            entries = accepted_entries(word, ["ru"], dictionaries, accepted)
            if entries:
                accepted.used.update(entries)
                continue
        if "kk" in langs:
            # A form known to be wrong is wrong even where the dictionary
            # takes it.
            wrong = wrong_entries(word, accepted)
            if wrong:
                accepted.used.update(wrong)
                if not allowed:
                    report.add(where, f"'{word}' is listed as wrong on purpose in {ACCEPTED}; it may stand "
                                      "only in a wrong answer or in a task that asks to find the error "
                                      "(class \"errors\") and its answer")
                continue
            if dictionaries.knows("kk", word):
                continue
            entries = accepted_entries(word, ["kk"], dictionaries, accepted)
            if entries:
                accepted.used.update(entries)
                continue
        elif dictionaries.knows(langs[0], word):
            continue
        else:
            entries = accepted_entries(word, langs, dictionaries, accepted)
            if entries:
                accepted.used.update(entries)
                continue
        if len(langs) == 1:
            report.add(where, f"{LANGUAGE_NAMES[langs[0]]} word '{word}' is not known to the "
                              f"{DICTIONARIES[langs[0]]} dictionary nor in {ACCEPTED}")
        else:
            report.add(where, f"word '{word}' is known neither to kk_KZ nor to ru_RU "
                              f"nor in {ACCEPTED}")
    for section, entries in accepted.entries.items():
        for entry, line in entries.items():
            where = f"{ACCEPTED} line {line}"
            if (section, entry) in accepted.used:
                continue
            if section != "wrong" and dictionaries.knows(section, entry):
                report.add(where, f"'{entry}' is known to the dictionary; take it off the list")
            else:
                report.add(where, f"'{entry}' is not used by the course; take it off the list")
    return report.faults


def main(argv):
    if len(argv) != 2:
        print("usage: check_spelling.py ASSETS_DIR", file=sys.stderr)
        return 2
    if not os.path.isdir(argv[1]):
        print(f"check_spelling: '{argv[1]}' is not a folder", file=sys.stderr)
        return 2
    try:
        faults = check(argv[1])
    except CheckError as e:
        print(f"check_spelling: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_spelling: {len(faults)} fault(s) in {argv[1]}", file=sys.stderr)
        return 1
    print(f"check_spelling: every word of {argv[1]} is known")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
