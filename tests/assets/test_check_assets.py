#!/usr/bin/env python3
"""Shows that check_assets.py finds the faults it is there for, on a tiny
course made afresh for every case."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_assets  # noqa: E402

PAGE = ('<!DOCTYPE html>\n<html lang="ru">\n<head>\n<meta charset="utf-8">\n'
        '<title>{title}</title>\n<link rel="stylesheet" href="{css}">\n</head>\n'
        '<body>\n<h1 id="top">{title}</h1>\n<p><a href="#top">Ұлы</a> бала</p>\n'
        '<img src="{img}" alt="Сурет">\n</body>\n</html>\n')
PICTURE = b"\x89PNG\r\n\x1a\n"
# Two tasks and their answers; the second answer holds a list of its own.
TASKS = ('<div class="task">\n<ol>\n<li>Бір</li>\n<li>Екі</li>\n</ol>\n</div>\n'
         '<div class="answers">\n<ol>\n<li>1</li>\n<li>2<ul><li>а</li><li>ә</li></ul></li>\n</ol>\n</div>\n')


def with_tasks(page):
    return page.replace("</body>", TASKS + "</body>")


GOOD = {
    "course/Teoria.csv": "nom,file,glava\n1,urok01.htm,Урок 1. Алфавит\n2,urok02.htm,Урок 2. Падежи\n",
    "course/Glava.csv": "nom,file,tema\n1,text01.htm,Менің отбасым\n",
    "course/Leksika.csv": 'kaz,rus,tema\nәке,отец,Семья\n"Жақсы, рақмет.","Хорошо, спасибо.",Приветствия\n',
    "course/Test.csv": ("nom,vop,ot1,ot2,ot3,ot4,ot5,ot\n"
                        "1,Что значит «әке»?,мать,отец,брат,сын,дочь,B\n"
                        '2,"Слово ""бес"" — это",1,2,3,4,5,E\n'),
    "course/Result.csv": "fio,data,kol,ocenka\nИванова Анна,2024-03-12,20,B+\n",
    "Glava/style.css": "body { color: #123; }\n",
    "Glava/urok01.htm": with_tasks(PAGE.format(title="Урок 1. Алфавит", css="style.css",
                                               img="Text/img/tab%201.png")),
    "Glava/urok02.htm": PAGE.format(title="Урок 2. Падежи", css="style.css", img="Text/img/tab%201.png"),
    # a page the course no longer names, forwarding to the one that took its place
    "Glava/old01.htm": PAGE.format(title="Урок 1", css="style.css", img="Text/img/tab%201.png").replace(
        "<title>", '<meta http-equiv="refresh" content="0; url=urok01.htm">\n<title>'),
    "Glava/Text/text01.htm": with_tasks(PAGE.format(title="Менің отбасым", css="../style.css",
                                                    img="img/tab%201.png")),
    "Glava/Text/" + check_assets.GUIDE: PAGE.format(title="Руководство", css="../style.css",
                                                   img="img/tab%201.png"),
    "Glava/Text/img/tab 1.png": PICTURE,
}


def replace(old, new):
    return lambda text: text.replace(old, new)


# (case, file, change of its text or None to delete it, part of the expected fault)
FAULTS = [
    ("document missing", "Glava/urok02.htm", None, "file 'urok02.htm' is not in Glava/"),
    ("text missing", "Glava/Text/text01.htm", None, "is not in Glava/Text/"),
    ("guide missing", "Glava/Text/" + check_assets.GUIDE, None, "user guide"),
    ("file with backslash", "course/Teoria.csv", replace("urok01.htm", "Glava\\urok01.htm"),
     "must be a name inside"),
    ("titles differing in case only", "course/Teoria.csv", replace("Урок 2. Падежи", "урок 1. алфавит"),
     "cannot be told apart"),
    ("Cyrillic letter as right answer", "course/Test.csv", replace(",B\n", ",В\n"),
     "U+0412"),
    ("lower-case right letter", "course/Test.csv", replace(",B\n", ",b\n"),
     "is not one of the Latin capitals"),
    ("right letter with a space", "course/Test.csv", replace(",B\n", ',"B "\n'),
     "spaces at its ends"),
    ("gap in question numbers", "course/Test.csv", replace("\n2,", "\n3,"),
     "missing [2]"),
    ("repeated question number", "course/Test.csv", replace("\n2,", "\n1,"),
     "repeated [1]"),
    ("gap in assignment numbers", "course/Teoria.csv", replace("\n2,", "\n5,"),
     "Teoria.csv: nom must run"),
    ("two equal answers", "course/Test.csv", replace("брат,сын", "брат,брат"), "ambiguous"),
    ("answer NULL", "course/Test.csv", replace("брат,сын", "брат,"), "ot4 is NULL"),
    ("answer empty", "course/Test.csv", replace("брат,сын", 'брат,""'), "ot4 is empty"),
    ("four answers only", "course/Test.csv", replace(",дочь,B", ",B"), "has 7 fields"),
    ("number not a number", "course/Test.csv", replace("\n2,", "\nдва,"), "is not a whole number"),
    ("kaz too long", "course/Leksika.csv", replace("әке,", "ә" * 51 + ","), "kaz is 51 characters"),
    ("rus too long", "course/Leksika.csv", replace(",отец,", "," + "о" * 51 + ","), "rus is 51 characters"),
    ("tema too long", "course/Leksika.csv", replace(",Семья", ",С" + "е" * 100), "tema is 101 characters"),
    ("Latin i in a Kazakh word", "course/Leksika.csv", replace("әке", "әкi"), "mixes Latin and Cyrillic"),
    ("Latin word as Kazakh", "course/Leksika.csv", replace("әке", "ake"), "kaz has Latin letters"),
    ("word twice in a topic", "course/Leksika.csv", lambda t: t + "әке,отец,Семья\n", "twice"),
    ("fio too long", "course/Result.csv", replace("Иванова Анна", "И" * 51), "fio is 51 characters"),
    ("date in another form", "course/Result.csv", replace("2024-03-12", "12.03.2024"), "not a date"),
    ("impossible date", "course/Result.csv", replace("2024-03-12", "2024-02-30"), "not a date"),
    ("unknown grade", "course/Result.csv", replace(",B+", ",E"), "ocenka 'E'"),
    ("wrong header", "course/Glava.csv", replace("nom,file,tema", "nom,file,glava"), "header is"),
    ("byte order mark", "course/Glava.csv", lambda t: "\ufeff" + t, "byte order mark"),
    ("quote inside a field", "course/Glava.csv", replace("Менің отбасым", 'Менің "отбасым"'),
     "quote inside an unquoted field"),
    ("quote never closed", "course/Glava.csv", replace("Менің отбасым", '"Менің отбасым'), "never closed"),
    ("text after a closing quote", "course/Glava.csv", replace("Менің отбасым", '"Менің" отбасым'),
     "after a closing quote"),
    ("page without charset", "Glava/urok01.htm", replace('<meta charset="utf-8">', ""),
     'does not declare <meta charset="utf-8">'),
    ("page in another code page", "Glava/urok01.htm", lambda t: t.encode("cp1251", "replace"), "not valid UTF-8"),
    ("stylesheet in another code page", "Glava/style.css", lambda t: "/* Ж */".encode("cp1251"),
     "Glava/style.css: is not valid UTF-8"),
    ("stylesheet link broken", "Glava/Text/text01.htm", replace("../style.css", "style.css"),
     "link to 'style.css', which does not exist"),
    ("picture missing", "Glava/Text/img/tab 1.png", None,
     "picture 'img/tab%201.png', which does not exist"),
    ("picture named from another folder", "Glava/urok01.htm", replace("Text/img/", "img/"),
     "urok01.htm: line 11: picture 'img/tab%201.png'"),
    ("picture without src", "Glava/Text/text01.htm", replace('src="img/tab%201.png" ', ""), "<img> has no src"),
    ("anchor missing", "Glava/urok01.htm", replace('id="top"', 'id="up"'), "'#top', which is no id"),
    ("tag never closed", "Glava/urok01.htm", replace("</p>", ""), "<p> of line"),
    ("tags crossed", "Glava/urok01.htm", replace("Ұлы</a> бала</p>", "Ұлы бала</p></a>"), "</p> closes <a>"),
    ("Latin letter in page text", "Glava/Text/text01.htm", replace("бала", "бaла"), "'бaла' mixes"),
    ("forwarding page to a missing page", "Glava/old01.htm", replace("url=urok01.htm", "url=urok09.htm"),
     "link to 'urok09.htm', which does not exist"),
    ("lesson title not the row's", "Glava/urok02.htm", replace("<title>Урок 2. Падежи", "<title>Урок 2. Числа"),
     "urok02.htm: title 'Урок 2. Числа' is not the assignment's 'Урок 2. Падежи'"),
    ("lesson heading not the row's", "Glava/urok02.htm", replace("<h1 id=\"top\">Урок 2. Падежи", "<h1 id=\"top\">Урок 3"),
     "heading 'Урок 3' is not the assignment's"),
    ("lesson numbered apart from its row", "course/Teoria.csv", replace("2,urok02.htm,Урок 2.", "2,urok02.htm,Урок 3."),
     "'Урок 3. Падежи' stands as number 2"),
    ("a task without its answer", "Glava/urok01.htm", replace("<li>1</li>\n", ""),
     "urok01.htm: has 2 task(s) but 1 answer(s)"),
    ("a text's tasks without answers", "Glava/Text/text01.htm",
     lambda t: t[:t.index('<div class="answers">')] + t[t.index("</body>"):],
     "text01.htm: has 2 task(s) but no answers"),
    ("answers before the tasks", "Glava/urok01.htm", replace(TASKS, TASKS[TASKS.index('<div class="answers">'):]
                                                            + TASKS[:TASKS.index('<div class="answers">')]),
     "has tasks after its answers"),
    ("reference to a lesson the course lacks", "Glava/Text/text01.htm", replace("бала</p>", "бала (урок 3)</p>"),
     "'урок 3' names lesson 3, which the course does not have"),
    ("one of two lessons referred to missing", "Glava/urok01.htm", replace("бала</p>", "бала (уроки 2 и 5)</p>"),
     "names lesson 5"),
    ("reference to a text the course lacks", "Glava/urok02.htm", replace("бала</p>", "бала (текст 2)</p>"),
     "'текст 2' names text 2"),
]


class Fixture:
    def __init__(self, changes=None):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        files = dict(GOOD)
        for name, change in (changes or {}).items():
            files[name] = None if change is None else change(files[name])
        for name, content in files.items():
            if content is None:
                continue
            path = os.path.join(self.root, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode("utf-8"))

    def __enter__(self):
        return self.root

    def __exit__(self, *exc):
        self.tmp.cleanup()


def run_main(root):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return check_assets.main(["check_assets.py", root])


class CheckAssetsTest(unittest.TestCase):
    def test_good_course_passes(self):
        with Fixture() as root:
            self.assertEqual(check_assets.check(root), [])
            self.assertEqual(run_main(root), 0)

    def test_crlf_line_ends_pass(self):
        crlf = {name: (lambda t: t.replace("\n", "\r\n")) for name in GOOD if name.endswith(".csv")}
        with Fixture(crlf) as root:
            self.assertEqual(check_assets.check(root), [])

    def test_each_fault_is_found(self):
        for case, name, change, expected in FAULTS:
            with self.subTest(case), Fixture({name: change}) as root:
                faults = check_assets.check(root)
                self.assertTrue(any(expected in f for f in faults),
                                f"expected a fault with '{expected}', got {faults}")
                self.assertEqual(run_main(root), 1)

    def test_parse_csv(self):
        cases = [
            ("plain", "a,b\n1,2\n", [["a", "b"], ["1", "2"]]),
            ("no final line end", "a,b\n1,2", [["a", "b"], ["1", "2"]]),
            ("NULL and empty text", 'a,b,c\n,"",x\n', [["a", "b", "c"], [None, "", "x"]]),
            ("comma, quote and line end quoted", 'a\n"x, ""y""\nz"\n', [["a"], ['x, "y"\nz']]),
            ("CRLF", "a,b\r\n1,2\r\n", [["a", "b"], ["1", "2"]]),
            ("trailing empty field", "a,b\n1,\n", [["a", "b"], ["1", None]]),
        ]
        for case, text, expected in cases:
            with self.subTest(case):
                self.assertEqual([r for _, r in check_assets.parse_csv(text)], expected)

    def test_parse_csv_reports_the_line(self):
        with self.assertRaisesRegex(check_assets.CsvError, "line 4"):
            check_assets.parse_csv('a\n"x\ny"\nb"c\n')


if __name__ == "__main__":
    unittest.main()
