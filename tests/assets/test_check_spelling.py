#!/usr/bin/env python3
"""Shows that check_spelling.py refuses a misspelt word and lets pass what it
should, on a tiny course made afresh for every case. Runs the real hunspell
with Debian's kk_KZ and ru_RU dictionaries."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_spelling  # noqa: E402

LESSON = """<!DOCTYPE html>
<html lang="ru">
<head>
<meta charset="utf-8">
<title>Урок 1. Семья</title>
</head>
<body>
<h1>Урок 1. Семья</h1>
<p class="subtitle" lang="kk">Отбасы</p>
<p>Окончание <span lang="kk">-лар/-лер</span> после основы <span lang="kk">бала-</span>:
<span lang="kk">бала́ → балалар</span>, <span lang="kk">ата-ана</span> — родители, <span lang="kk">кітап-тар-ым</span>;
звук [ұу] как в слове <span lang="kk">құс</span>.</p>
<p><span lang="kk">Менің атым Айгерім.</span> — Меня зовут Айгерим.</p>
<div class="task">
<h3>Задания</h3>
<ol>
<li class="errors">Найдите ошибку: <span lang="kk">балалер</span>, <span lang="kk">маған</span>.</li>
<li>Переведите: дети.</li>
</ol>
</div>
<div class="answers">
<ol>
<li class="errors"><span lang="kk">балалер → балалар</span></li>
<li><span lang="kk">балалар</span></li>
</ol>
</div>
</body>
</html>
"""

TEXT = """<!DOCTYPE html>
<html lang="kk">
<head>
<meta charset="utf-8">
<title>Менің отбасым</title>
</head>
<body>
<h1>Менің отбасым</h1>
<p class="subtitle" lang="ru">Моя семья</p>
<p>Бұл менің әкем. Біз үйде тұрамыз.</p>
<div class="task"><p>Әкең кім?</p></div>
</body>
</html>
"""

GOOD = {
    "course/Teoria.csv": "nom,file,glava\n1,urok01.htm,Урок 1. Семья\n",
    "course/Glava.csv": "nom,file,tema\n1,text01.htm,Менің отбасым (Моя семья)\n",
    "course/Leksika.csv": "kaz,rus,tema\nәке,отец,Семья\nата-ана,родители,Семья\n",
    "course/Test.csv": ("nom,vop,ot1,ot2,ot3,ot4,ot5,ot\n"
                        "1,Что значит «әке»?,мать,отец,брат,сын,дочь,B\n"
                        "2,Множественное число слова «бала»?,балалар,балалер,бала,баласы,балаға,A\n"
                        "3,Как сказать «мне»?,менің,менге,маған,мені,менде,C\n"),
    "course/accepted-words.txt": ("# test list\n[kk]\nАйгерім  # a name\n"
                                  "[ru]\nАйгерим\n[kk wrong]\nбалалер\nменге  # the dictionary takes it\n"),
    "Glava/urok01.htm": LESSON,
    "Glava/Text/text01.htm": TEXT,
    # not a document of the course: never checked
    "Glava/Text/" + "Руководство пользователя.htm": "<html lang=\"ru\"><p>Руковадство</p></html>",
}


def replace(old, new):
    def change(text):
        if old not in text:
            raise AssertionError(f"'{old}' is not in the fixture")
        return text.replace(old, new)
    return change


class Fixture:
    def __init__(self, changes=None):
        self.tmp = tempfile.TemporaryDirectory()
        files = dict(GOOD)
        for name, change in (changes or {}).items():
            files[name] = change(files[name])
        for name, content in files.items():
            path = os.path.join(self.tmp.name, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)

    def __enter__(self):
        return self.tmp.name

    def __exit__(self, *exc):
        self.tmp.cleanup()


# (case, file, change, part of the expected fault)
REFUSED = [
    ("misspelt Kazakh word in a lesson", "Glava/urok01.htm", replace("бала́ → балалар", "бала́ → балаллар"),
     "Glava/urok01.htm: Kazakh word 'балаллар' is not known to the kk_KZ dictionary"),
    ("misspelt Russian word in a lesson", "Glava/urok01.htm", replace("— родители", "— радители"),
     "Russian word 'радители'"),
    ("Kazakh word in Russian text", "Glava/urok01.htm", replace("<span lang=\"kk\">құс</span>", "құс"),
     "Russian word 'құс'"),
    ("misspelt word in a lesson title", "course/Teoria.csv", replace("Урок 1. Семья", "Урок 1. Семьйа"),
     "Teoria.csv line 2: Russian word 'Семьйа'"),
    ("misspelt Kazakh word in a reading text", "Glava/Text/text01.htm", replace("тұрамыз", "тұрамис"),
     "text01.htm: Kazakh word 'тұрамис'"),
    ("misspelt Russian word in a reading text", "Glava/Text/text01.htm", replace("Моя семья", "Моя семъя"),
     "Russian word 'семъя'"),
    ("misspelt Kazakh word in the word list", "course/Leksika.csv", replace("әке,", "әкее,"),
     "Leksika.csv line 2: Kazakh word 'әкее'"),
    ("misspelt Russian word in the word list", "course/Leksika.csv", replace(",отец,", ",атец,"),
     "Leksika.csv line 2: Russian word 'атец'"),
    ("misspelt Kazakh word in a Russian gloss", "course/Leksika.csv",
     lambda t: t + "кәрі,\"старый (менее вежливо, чем қартт)\",Семья\n", "Kazakh word 'қартт'"),
    ("Kazakh word without a Kazakh letter in a Russian gloss", "course/Leksika.csv",
     lambda t: t + "қарт,пожилой (вежливее чем кәрі; не мектеп),Семья\n", "Russian word 'мектеп'"),
    ("misspelt topic", "course/Leksika.csv", replace(",Семья\nата", ",Семъя\nата"),
     "Russian word 'Семъя'"),
    ("misspelt part of a word with hyphens", "course/Leksika.csv", replace("ата-ана", "ата-аана"),
     "Kazakh word 'ата-аана'"),
    ("misspelt word in a question", "course/Test.csv", replace("Что значит", "Что значет"),
     "Test.csv line 2 (question): word 'значет'"),
    ("misspelt Kazakh word in a wrong answer", "course/Test.csv", replace("баласы", "баласі"),
     "Test.csv line 3 (answer D): Kazakh word 'баласі'"),
    ("misspelt Russian word in an answer", "course/Test.csv", replace(",дочь,", ",дочъ,"),
     "Test.csv line 2 (answer E): word 'дочъ'"),
    ("wrong form as the right answer", "course/Test.csv", replace("балалар,балалер,", "балалер,балалар,"),
     "Test.csv line 3 (right answer): 'балалер' is listed as wrong on purpose"),
    ("wrong form in a reading text's task", "Glava/Text/text01.htm", replace("Әкең кім?", "балалер"),
     "text01.htm: 'балалер' is listed as wrong on purpose"),
    ("wrong form in a lesson's explanation", "Glava/urok01.htm", replace("бала́ → балалар", "бала́ → балалер"),
     "urok01.htm: 'балалер' is listed as wrong on purpose"),
    ("wrong form in a task that does not ask to find the error", "Glava/urok01.htm",
     replace("Переведите: дети.", "Переведите: дети (<span lang=\"kk\">балалер</span>)."),
     "urok01.htm: 'балалер' is listed as wrong on purpose"),
    ("wrong form in the answer of such a task", "Glava/urok01.htm",
     replace("<li><span lang=\"kk\">балалар</span></li>", "<li><span lang=\"kk\">балалер</span></li>"),
     "urok01.htm: 'балалер' is listed as wrong on purpose"),
    ("wrong form the dictionary takes, as the right answer", "course/Test.csv",
     replace("менге,маған,мені,менде,C", "маған,менге,мені,менде,C"),
     "Test.csv line 4 (right answer): 'менге' is listed as wrong on purpose"),
    ("wrong form the dictionary takes, in a lesson's explanation", "Glava/urok01.htm",
     replace("— Меня зовут Айгерим.", "— Меня зовут Айгерим. <span lang=\"kk\">Менге</span>"),
     "urok01.htm: 'Менге' is listed as wrong on purpose"),
    ("wrong form the dictionary takes, in a reading text", "Glava/Text/text01.htm",
     replace("Біз үйде тұрамыз.", "Біз үйде тұрамыз. Менге."),
     "text01.htm: 'Менге' is listed as wrong on purpose"),
    ("wrong form in the word list", "course/Leksika.csv", lambda t: t + "менге,мне,Семья\n",
     "Leksika.csv line 4: 'менге' is listed as wrong on purpose"),
    ("wrong entry the course does not use", "course/accepted-words.txt", lambda t: t + "[kk wrong]\nоқамын\n",
     "'оқамын' is not used by the course"),
    ("name off the list", "course/accepted-words.txt", replace("Айгерім  # a name\n", ""),
     "Kazakh word 'Айгерім' is not known"),
    ("name in small letters", "Glava/urok01.htm", replace("атым Айгерім", "атым айгерім"),
     "Kazakh word 'айгерім' is not known"),
    ("list entry the course does not use", "course/accepted-words.txt", lambda t: t + "[kk]\nжаңасөз\n",
     "'жаңасөз' is not used by the course"),
    ("list entry the dictionary knows", "course/accepted-words.txt", lambda t: t + "[ru]\nсемья\n",
     "'семья' is known to the dictionary"),
    ("list entry twice", "course/accepted-words.txt", lambda t: t + "[kk]\nАйгерім\n",
     "'Айгерім' is listed twice"),
    ("list entry both right and wrong", "course/accepted-words.txt", lambda t: t + "[kk]\nбалалер\n",
     "'балалер' is listed twice"),
    ("list entry of two words", "course/accepted-words.txt", lambda t: t + "[kk]\nекі сөз\n",
     "'екі сөз' is not one word"),
    ("list entry before a section", "course/accepted-words.txt", lambda t: "Айгерім\n" + t,
     "stands before any section"),
    ("unknown section", "course/accepted-words.txt", lambda t: t + "[en]\n", "unknown section [en]"),
]


# hunspell loads its dictionaries once for all cases
DICTIONARIES = None


def check(root):
    global DICTIONARIES
    DICTIONARIES = DICTIONARIES or check_spelling.Dictionaries()
    return check_spelling.check(root, DICTIONARIES)


def run_main(root):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return check_spelling.main(["check_spelling.py", root])


class CheckSpellingTest(unittest.TestCase):
    def test_good_course_passes(self):
        with Fixture() as root:
            self.assertEqual(check(root), [])
            self.assertEqual(run_main(root), 0)

    def test_each_fault_is_refused(self):
        for case, name, change, expected in REFUSED:
            with self.subTest(case), Fixture({name: change}) as root:
                faults = check(root)
                self.assertTrue(any(expected in f for f in faults),
                                f"expected a fault with '{expected}', got {faults}")

    def test_misspelt_word_fails_the_command(self):
        with Fixture({"Glava/urok01.htm": replace("— родители", "— радители")}) as root:
            self.assertEqual(run_main(root), 1)

    def test_accepted_word_passes_and_is_needed(self):
        # The name passes only through the list: the dictionary does not know it.
        with Fixture() as root:
            self.assertFalse(check_spelling.Dictionaries().knows("kk", "Айгерім"))
            self.assertEqual(check(root), [])

    def test_wrong_forms_pass_where_they_belong(self):
        # In a wrong answer, and in a task that asks to find the error and its answer.
        with Fixture() as root:
            found = check_spelling.course_words(root, check_spelling.check_assets.Report())
            places = {(where.split(" (")[-1], allowed) for where, _, allowed, w in found if w == "балалер"}
            self.assertEqual(places, {("answer B)", True), ("Glava/urok01.htm", True)})
            self.assertEqual(check(root), [])

    def test_wrong_list_overrides_the_dictionary(self):
        # The dictionary takes менге; the list makes it wrong, and the entry is
        # neither unused nor refused for being known.
        with Fixture() as root:
            self.assertTrue(check_spelling.Dictionaries().knows("kk", "менге"))
            self.assertEqual(check(root), [])

    def test_russian_word_among_both_languages_is_not_a_wrong_form(self):
        # A question mixes both languages: a word that is Russian there is
        # never taken for a wrong Kazakh form of the same letters.
        change = {"course/accepted-words.txt": replace("менге  #", "мать\nменге  #")}
        with Fixture(change) as root:
            self.assertEqual([f for f in check(root) if "'мать' is listed as wrong" in f], [])

    def test_words_and_not_words(self):
        words = check_spelling.words_of("окончание -лар/-лер, основа оқы- и бала́, звук [ұу], ата-ана, я и ng")
        self.assertEqual(words, ["окончание", "основа", "бала", "звук", "ата-ана"])

    def test_kazakh_word_in_a_russian_gloss(self):
        change = {"course/Leksika.csv": lambda t: t + "кәрі,\"старый (менее вежливо, чем қарт)\",Семья\n"}
        with Fixture(change) as root:
            self.assertEqual(check(root), [])

    def test_hyphenated_word_on_the_list_by_its_parts(self):
        change = {"course/Leksika.csv": lambda t: t + "Айгерім-ата,бабушка Айгерим,Семья\n"}
        with Fixture(change) as root:
            self.assertEqual(check(root), [])

    def test_missing_hunspell_is_reported(self):
        with self.assertRaises(check_spelling.CheckError):
            check_spelling.Dictionaries(command="no-such-hunspell-command")

    def test_missing_dictionary_is_reported(self):
        saved = dict(check_spelling.DICTIONARIES)
        check_spelling.DICTIONARIES["kk"] = "no_SUCH"
        try:
            with self.assertRaisesRegex(check_spelling.CheckError, "no dictionary no_SUCH"):
                check_spelling.Dictionaries()
        finally:
            check_spelling.DICTIONARIES.clear()
            check_spelling.DICTIONARIES.update(saved)


if __name__ == "__main__":
    unittest.main()
