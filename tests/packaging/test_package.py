#!/usr/bin/env python3
"""The Debian package, as a school gets it.

    test_package.py build     CPack builds the package from this build tree
    test_package.py contents  its files, its metadata, lintian and the validators
    test_package.py install   installed into a throw-away root and started
                              offscreen from the launcher's command line

As root, where a private mount namespace can be had, the package is installed
by dpkg into overlays of /usr, /etc and /var that vanish with the namespace,
maintainer scripts, group and all; otherwise it is extracted into a temporary
root and the postinst is run there on that root's paths. The real system is
never touched.
"""
import argparse
import csv
import gzip
import io
import json
import os
import re
import shutil
import sqlite3
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

OPTS = None
GROUP = "praktika"


def run(cmd, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    kw.setdefault("stderr", subprocess.PIPE)
    kw.setdefault("text", True)
    return subprocess.run(cmd, **kw)


def deb_path():
    debs = [f for f in os.listdir(OPTS.deb_dir) if f.endswith(".deb")]
    if len(debs) != 1:
        raise AssertionError(f"expected one package in {OPTS.deb_dir}, found {debs}")
    return os.path.join(OPTS.deb_dir, debs[0])


def package_members():
    """Every entry of the package's file system, by path without the leading './'."""
    tar_bytes = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb_path()], check=True,
                               stdout=subprocess.PIPE).stdout
    with tarfile.open(fileobj=io.BytesIO(tar_bytes)) as tar:
        return {m.name.lstrip("./").rstrip("/"): m for m in tar.getmembers() if m.name not in ("./", ".")}


def field(name):
    return run(["dpkg-deb", "-f", deb_path(), name], check=True).stdout.strip()


def relations(value):
    """Package names of a Depends-like field, alternatives flattened."""
    names = set()
    for part in value.split(","):
        for alt in part.split("|"):
            alt = alt.strip()
            if alt:
                names.add(re.split(r"[\s(]", alt, maxsplit=1)[0])
    return names


def source_files(folder):
    out = set()
    for base, _, files in os.walk(folder):
        for f in files:
            out.add(os.path.relpath(os.path.join(base, f), folder))
    return out


def first_assignment():
    """The first row of the sample course's assignments, and its document's title."""
    with open(os.path.join(OPTS.source_dir, "assets", "course", "Teoria.csv"), encoding="utf-8-sig") as f:
        row = next(csv.DictReader(f))
    with open(os.path.join(OPTS.source_dir, "assets", "Glava", row["file"]), encoding="utf-8") as f:
        title = re.search(r"<title>(.*?)</title>", f.read(), re.S).group(1).strip()
    return row["glava"], row["file"], title


def launcher(desktop_file):
    """Exec (field codes dropped) and Path of a desktop file's main group."""
    entry = {}
    with open(desktop_file, encoding="utf-8") as f:
        group = None
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key.strip()] = value.strip()
    argv = [a for a in entry["Exec"].split() if not re.fullmatch(r"%[a-zA-Z]", a)]
    return argv, entry.get("Path")


def start_from_launcher(desktop_file, root="", workdir=None, user=None, hand_in=None):
    """Runs the launcher's command as the menu would, with the probe loaded;
    with hand_in, the probe takes a test under that name instead of opening
    a document. Returns (report, completed process)."""
    argv, path = launcher(desktop_file)
    home = tempfile.mkdtemp(prefix="praktika-home-")
    report = os.path.join(home, "report.json")
    env = {
        "PATH": (os.path.join(root, "usr/bin") + ":" if root else "") + "/usr/bin:/bin",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "LC_ALL": "C.UTF-8",  # not Russian: the program must be Russian all the same
        "QT_QPA_PLATFORM": "offscreen",
        "QT_QPA_GENERIC_PLUGINS": "praktika_probe",
        "QT_PLUGIN_PATH": OPTS.plugins,
        "PRAKTIKA_PROBE_REPORT": report,
    }
    if os.environ.get("QTWEBENGINE_DISABLE_SANDBOX"):
        env["QTWEBENGINE_DISABLE_SANDBOX"] = os.environ["QTWEBENGINE_DISABLE_SANDBOX"]
    if hand_in is not None:
        env["PRAKTIKA_PROBE_HANDIN"] = hand_in
    program = shutil.which(argv[0], path=env["PATH"])
    if program is None:
        raise AssertionError(f"the launcher's command {argv[0]} is not on PATH {env['PATH']}")
    cwd = workdir or (root + path if path else home)
    prefix = []
    if user:
        shutil.chown(home, user, user)
        prefix = ["setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", "--"]
    try:
        proc = run(prefix + [program] + argv[1:], cwd=cwd, env=env, timeout=300)
        data = {}
        if os.path.exists(report):
            with open(report, encoding="utf-8") as f:
                data = json.load(f)
        return data, proc
    finally:
        shutil.rmtree(home, ignore_errors=True)


def modes_below(top):
    """(path, mode) of everything below top, top included."""
    out = [(top, os.lstat(top).st_mode)]
    for base, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(base, name)
            out.append((p, os.lstat(p).st_mode))
    return out


# ---------------------------------------------------------------- build

class Build(unittest.TestCase):
    def test_cpack_builds_one_package(self):
        # Built aside and renamed into place, so that another run of the suite
        # in the same build tree never sees the folder without its package.
        work = f"{OPTS.deb_dir}.build-{os.getpid()}"
        shutil.rmtree(work, ignore_errors=True)
        try:
            # CPack works from the build tree's top, as scripts/package.sh runs it.
            proc = run([OPTS.cpack, "--config", OPTS.config, "-G", "DEB", "-B", work],
                       cwd=os.path.dirname(OPTS.config))
            self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
            built = [f for f in os.listdir(work) if f.endswith(".deb")]
            self.assertEqual(len(built), 1, built)
            os.makedirs(OPTS.deb_dir, exist_ok=True)
            os.replace(os.path.join(work, built[0]), os.path.join(OPTS.deb_dir, built[0]))
            for old in os.listdir(OPTS.deb_dir):
                if old.endswith(".deb") and old != built[0]:
                    os.remove(os.path.join(OPTS.deb_dir, old))
        finally:
            shutil.rmtree(work, ignore_errors=True)
        deb = deb_path()
        print(f"{os.path.basename(deb)}: {os.path.getsize(deb)} bytes")


# ---------------------------------------------------------------- contents

class FileList(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.members = package_members()

    def test_program_modules_course_and_launcher(self):
        wanted = ["usr/lib/praktika/praktika", "usr/lib/praktika/praktika-setup",
                  "usr/lib/praktika/praktika-handin",
                  "usr/lib/praktika/praktika_webview.so",
                  "usr/share/applications/praktika.desktop",
                  "usr/share/metainfo/ru.praktika.praktika.metainfo.xml",
                  "usr/share/man/man1/praktika-setup.1.gz", "usr/share/man/man1/praktika.1.gz",
                  "usr/share/doc/praktika/copyright", "usr/share/doc/praktika/changelog.gz",
                  "usr/share/icons/hicolor/scalable/apps/praktika.svg"]
        wanted += [f"usr/share/icons/hicolor/{s}x{s}/apps/praktika.png" for s in (16, 22, 24, 32, 48, 64, 128, 256)]
        # The word-processor module goes wherever the build made it.
        if os.path.exists(os.path.join(OPTS.bin_dir, "praktika_office.so")):
            wanted.append("usr/lib/praktika/praktika_office.so")
        # So does the spreadsheet module, which writes ODS and XLSX.
        if os.path.exists(os.path.join(OPTS.bin_dir, "praktika_sheets.so")):
            wanted.append("usr/lib/praktika/praktika_sheets.so")
        # And the sound and charts modules, on Qt Multimedia and Qt Charts.
        for module in ("praktika_sound.so", "praktika_charts.so"):
            if os.path.exists(os.path.join(OPTS.bin_dir, module)):
                wanted.append("usr/lib/praktika/" + module)
        for path in wanted:
            with self.subTest(path=path):
                self.assertIn(path, self.members)
                self.assertTrue(self.members[path].isfile(), path)

    def test_links(self):
        cases = [
            ("usr/bin/praktika", "../lib/praktika/praktika"),
            ("usr/bin/praktika-setup", "../lib/praktika/praktika-setup"),
            ("usr/lib/praktika/course", "../../share/praktika/course"),
            ("usr/lib/praktika/Glava", OPTS.shared_dir + "/Glava"),
        ]
        for path, target in cases:
            with self.subTest(path=path):
                self.assertIn(path, self.members)
                self.assertTrue(self.members[path].issym(), path)
                self.assertEqual(self.members[path].linkname, target)

    def test_documents_and_course_as_in_the_source(self):
        for folder in ("Glava", "course"):
            with self.subTest(folder=folder):
                prefix = f"usr/share/praktika/{folder}/"
                packaged = {p[len(prefix):] for p, m in self.members.items() if p.startswith(prefix) and m.isfile()}
                self.assertEqual(packaged, source_files(os.path.join(OPTS.source_dir, "assets", folder)))

    def test_owners_and_modes(self):
        for path, m in self.members.items():
            with self.subTest(path=path):
                self.assertEqual((m.uname, m.gname), ("root", "root"))
                if m.issym():
                    continue
                self.assertFalse(m.mode & 0o022, f"{path} is writable by others: {oct(m.mode)}")
                if m.isdir():
                    self.assertEqual(m.mode & 0o7777, 0o755)
                elif path in ("usr/lib/praktika/praktika", "usr/lib/praktika/praktika-setup",
                              "usr/lib/praktika/praktika-handin"):
                    # The hand-in helper becomes setgid by the postinst, once the group is there.
                    self.assertEqual(m.mode & 0o7777, 0o755)
                else:
                    self.assertEqual(m.mode & 0o7777, 0o644)

    def test_nothing_under_var_or_etc(self):
        # The shared data is made by the postinst, so dpkg never replaces the teacher's changes.
        self.assertEqual([p for p in self.members if p.startswith(("var", "etc"))], [])


class Metadata(unittest.TestCase):
    def test_fields(self):
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
        cases = [("Package", "praktika"), ("Version", OPTS.version), ("Architecture", arch),
                 ("Section", "education"), ("Priority", "optional")]
        for name, value in cases:
            with self.subTest(field=name):
                self.assertEqual(field(name), value)
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")

    def test_dependencies(self):
        depends = relations(field("Depends"))
        recommends = relations(field("Recommends"))
        self.assertTrue(any(n.startswith("libicu") for n in depends), depends)
        for name in ["libc6", "libqt6core6", "libqt6widgets6", "libqt6sql6", "libqt6webenginewidgets6",
                     "libqt6sql6-sqlite", "qt6-translations-l10n", "adduser"]:
            with self.subTest(depends=name):
                self.assertIn(name, depends)
        # The libraries of the spreadsheet module, which is loaded, not linked.
        if os.path.exists(os.path.join(OPTS.bin_dir, "praktika_sheets.so")):
            for prefix in ["libzip", "libxlsxwriter"]:
                with self.subTest(depends=prefix):
                    self.assertTrue(any(n.startswith(prefix) for n in depends), depends)
        for name in ["libreoffice-writer", "libreoffice-calc", "libreoffice-l10n-ru"]:
            with self.subTest(recommends=name):
                self.assertIn(name, recommends)
                # The program starts without an office; only the printer buttons and reading ODS/XLSX need it.
                self.assertNotIn(name, depends)
        self.assertNotIn("libreoffice-core", depends)
        suggests = relations(field("Suggests"))
        for name in ["libqt6sql6-psql", "postgresql-client"]:
            with self.subTest(suggests=name):
                # Only a classroom on a server needs them.
                self.assertIn(name, suggests)
                self.assertNotIn(name, depends | recommends)

    def test_maintainer_scripts(self):
        control = tempfile.mkdtemp()
        try:
            run(["dpkg-deb", "-e", deb_path(), control], check=True)
            for script in ("postinst", "postrm"):
                with self.subTest(script=script):
                    path = os.path.join(control, script)
                    self.assertTrue(os.path.isfile(path))
                    self.assertEqual(os.stat(path).st_mode & 0o777, 0o755)
                    proc = run(["sh", "-n", path])
                    self.assertEqual(proc.returncode, 0, proc.stderr)
        finally:
            shutil.rmtree(control)


class Checkers(unittest.TestCase):
    """lintian and the freedesktop validators, on the packaged files."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp()
        run(["dpkg-deb", "-x", deb_path(), cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def need(self, tool):
        if shutil.which(tool) is None:
            self.fail(f"{tool} is not installed (scripts/install-deps.sh installs it)")

    def test_lintian_reports_no_error(self):
        self.need("lintian")
        proc = run(["lintian", "--fail-on", "error", deb_path()])
        errors = [line for line in proc.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def test_desktop_file_validates(self):
        self.need("desktop-file-validate")
        desktop = os.path.join(self.root, "usr/share/applications/praktika.desktop")
        proc = run(["desktop-file-validate", desktop])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertEqual(proc.stdout.strip(), "")
        argv, path = launcher(desktop)
        self.assertEqual(argv, ["praktika"])
        # The program finds its database in its working folder: the shared one.
        self.assertEqual(path, OPTS.shared_dir)

    def test_appstream_metainfo_validates(self):
        self.need("appstreamcli")
        metainfo = os.path.join(self.root, "usr/share/metainfo/ru.praktika.praktika.metainfo.xml")
        proc = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def test_man_pages_format_without_warnings(self):
        self.need("man")
        for page in ("praktika.1.gz", "praktika-setup.1.gz"):
            with self.subTest(page=page):
                proc = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                            os.path.join(self.root, "usr/share/man/man1", page)],
                           env=dict(os.environ, MANROFFSEQ="", MANWIDTH="80", LC_ALL="C.UTF-8"))
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(proc.stderr.strip(), "")

    def man_page(self, page):
        with gzip.open(os.path.join(self.root, "usr/share/man/man1", page), "rt", encoding="utf-8") as f:
            return f.read()

    def test_man_pages_carry_the_build_version(self):
        for page in ("praktika.1.gz", "praktika-setup.1.gz"):
            with self.subTest(page=page):
                title = self.man_page(page).splitlines()[0]
                self.assertIn(f'"praktika {OPTS.version}"', title)

    def test_setup_man_page_lists_every_option_of_its_help(self):
        setup = os.path.join(self.root, "usr/lib/praktika/praktika-setup")
        proc = run([setup, "--help"], env=dict(os.environ, LC_ALL="C.UTF-8"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        in_help = set()
        for line in proc.stdout.splitlines():
            m = re.match(r"^  (-\S.*?)(?:  |$)", line)
            if m:
                in_help.update(re.findall(r"--?[\w?][\w-]*", re.sub(r"<[^>]*>", "", m.group(1))))
        self.assertIn("--restore", in_help)
        page = self.man_page("praktika-setup.1.gz")
        section = page.split(".SH ПАРАМЕТРЫ", 1)[1].split("\n.SH ", 1)[0]
        in_page = set()
        lines = section.splitlines()
        for i, line in enumerate(lines):
            if line == ".TP" and i + 1 < len(lines):
                in_page.update(re.findall(r"--?[\w?][\w-]*", lines[i + 1].replace("\\-", "-")))
        self.assertEqual(in_page, in_help)


# ---------------------------------------------------------------- installed

class StartedProgram:
    """Checks shared by both kinds of install: the program as its launcher starts it."""

    root = ""  # prefix of the installed files; empty for a real install
    user = None

    def desktop(self):
        return os.path.join(self.root or "/", "usr/share/applications/praktika.desktop")

    def data(self, *parts):
        return os.path.join(self.root + OPTS.shared_dir, *parts)

    def check_started(self, report, proc):
        title, file, doc_title = first_assignment()
        self.assertNotIn("error", report, f"{report}\n{proc.stderr[-3000:]}")
        self.assertEqual(proc.returncode, 0, proc.stderr[-3000:])
        self.assertEqual(report["caption"], "Практические материалы по казахскому языку")
        self.assertEqual(report["tab"], "Задания")
        self.assertEqual(report["firstTitle"], title)
        # Qt's own texts from qtbase_ru, though the locale is not Russian.
        self.assertEqual([b.replace("&", "") for b in report["buttons"]], ["Да", "Нет", "Отмена"])
        self.assertTrue(report["editMenu"])
        self.assertEqual(len(report["pageMenu"]), 3)
        for text in report["editMenu"] + report["pageMenu"]:
            self.assertRegex(text, "[А-Яа-яЁё]", text)
        page = report["page"]
        # The browser engine speaks Russian too.
        self.assertEqual(page["language"].split("-")[0], "ru", page)
        # The document came through the program folder's Glava from the shared folder.
        self.assertTrue(page["url"].endswith("/lib/praktika/Glava/" + file), page["url"])
        self.assertEqual(page["title"], doc_title)

    def check_shared_data(self):
        seed = source_files(os.path.join(OPTS.source_dir, "assets", "Glava"))
        self.assertEqual(source_files(self.data("Glava")), seed)
        self.assertTrue(os.path.isfile(self.data("praktika.db")))
        expected = [
            (self.data(), 0o2775),
            (self.data("Glava"), 0o2775),
            (self.data("Glava", "Text"), 0o2775),
            (self.data("praktika.db"), 0o664),
        ]
        for path, mode in expected:
            with self.subTest(path=path):
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
        for path, mode in modes_below(self.data()):
            with self.subTest(path=path):
                self.assertFalse(mode & 0o002, f"{path} is world-writable")

    def check_start_without_database(self):
        empty = tempfile.mkdtemp(prefix="praktika-nodb-")
        os.chmod(empty, 0o777)
        try:
            report, proc = start_from_launcher(self.desktop(), self.root, workdir=empty, user=self.user)
            self.assertEqual(proc.returncode, 1, proc.stderr[-3000:])
            self.assertEqual(len(report.get("messageBoxes", [])), 1, report)
            text = report["messageBoxes"][0]
            for part in (empty, "praktika.db", "praktika-setup --sample"):
                with self.subTest(part=part):
                    self.assertIn(part, text)
            self.assertEqual(os.listdir(empty), [])
        finally:
            shutil.rmtree(empty)


class ExtractedInstall(StartedProgram, unittest.TestCase):
    """The package's files in a temporary root, the postinst run on that root."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="praktika-root-")
        cls.root = os.path.join(cls.tmp, "root")
        control = os.path.join(cls.tmp, "control")
        run(["dpkg-deb", "-x", deb_path(), cls.root], check=True)
        run(["dpkg-deb", "-e", deb_path(), control], check=True)
        # The postinst on this root's paths; the group is the real system's
        # business, so the commands that would make it or hand files to it do nothing.
        with open(os.path.join(control, "postinst"), encoding="utf-8") as f:
            script = f.read()
        for path in (OPTS.shared_dir, "/usr/share/praktika", "/etc/xdg/praktika"):
            script = script.replace(path, cls.root + path)
        cls.postinst = os.path.join(cls.tmp, "postinst")
        with open(cls.postinst, "w", encoding="utf-8") as f:
            f.write(script)
        stubs = os.path.join(cls.tmp, "stubs")
        os.mkdir(stubs)
        for tool in ("addgroup", "getent", "chown", "dpkg-statoverride"):
            with open(os.path.join(stubs, tool), "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(os.path.join(stubs, tool), 0o755)
        cls.postinst_env = dict(os.environ, PATH=f"{stubs}:{cls.root}/usr/bin:{os.environ['PATH']}")
        os.makedirs(os.path.dirname(cls.root + OPTS.shared_dir), exist_ok=True)
        cls.first = run(["sh", cls.postinst, "configure"], env=cls.postinst_env)
        # The link names the real shared folder; here it must reach this root's.
        link = os.path.join(cls.root, "usr/lib/praktika/Glava")
        assert os.readlink(link) == OPTS.shared_dir + "/Glava"
        os.remove(link)
        os.symlink(cls.root + OPTS.shared_dir + "/Glava", link)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_postinst_makes_the_shared_data(self):
        self.assertEqual(self.first.returncode, 0, self.first.stdout + self.first.stderr)
        self.check_shared_data()
        self.assertEqual([n for n in os.listdir(self.data()) if n.startswith(".install")], [])

    def test_postinst_says_how_to_join_the_group(self):
        lines = [l for l in self.first.stdout.splitlines() if "adduser" in l]
        self.assertEqual(len(lines), 1, self.first.stdout)
        self.assertIn(GROUP, lines[0])
        # What the group may do, said plainly: only teachers belong in it.
        for part in ("без пароля администратора", "SQLite", "только преподавателей", "Учащихся в группу не добавляют"):
            with self.subTest(part=part):
                self.assertIn(part, self.first.stdout)
        self.assertIn("praktika-setup --set-password --system", self.first.stdout)

    def test_postinst_again_keeps_the_teachers_changes(self):
        added = self.data("Glava", "added-by-teacher.htm")
        with open(added, "w") as f:
            f.write("<p>x</p>")
        with open(self.data("praktika.db"), "rb") as f:
            before = f.read()
        try:
            again = run(["sh", self.postinst, "configure"], env=self.postinst_env)
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertTrue(os.path.exists(added))
            with open(self.data("praktika.db"), "rb") as f:
                self.assertEqual(f.read(), before)
            self.assertNotIn("adduser", again.stdout)
        finally:
            os.remove(added)

    def test_started_from_the_launcher(self):
        report, proc = start_from_launcher(self.desktop(), self.root)
        self.check_started(report, proc)
        self.assertEqual(report["messageBoxes"], [])

    def test_start_without_database_says_where_and_how(self):
        self.check_start_without_database()

    def test_hand_in_through_the_helper(self):
        self.skipTest("the installed hand-in helper writes only the real /var/lib/praktika/praktika.db and is "
                      "setgid only through dpkg; it is tried in the system install (root and a private mount "
                      "namespace)")


class SystemInstall(StartedProgram, unittest.TestCase):
    """dpkg installs the package into overlays that only this process sees."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="praktika-overlay-")
        for top in ("usr", "etc", "var"):
            upper, work = os.path.join(cls.tmp, top), os.path.join(cls.tmp, top + ".work")
            os.makedirs(upper)
            os.makedirs(work)
            subprocess.run(["mount", "-t", "overlay", "overlay", "-o",
                            f"lowerdir=/{top},upperdir={upper},workdir={work}", f"/{top}"], check=True)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        cls.install = run(["dpkg", "--no-triggers", "-i", deb_path()], env=env)
        if cls.install.returncode != 0:
            raise AssertionError("dpkg -i failed:\n" + cls.install.stdout + cls.install.stderr)
        for user, groups in (("student", [GROUP]), ("guest", []), ("guest2", [])):
            run(["adduser", "--quiet", "--disabled-password", "--gecos", "", user], check=True)
            for g in groups:
                run(["adduser", "--quiet", user, g], check=True)

    @classmethod
    def tearDownClass(cls):
        # The mounts end with the namespace; only the upper layers are left.
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_a_group_and_the_shared_data(self):
        self.assertEqual(run(["getent", "group", GROUP]).returncode, 0)
        self.check_shared_data()
        for path in (self.data(), self.data("Glava"), self.data("praktika.db")):
            with self.subTest(path=path):
                st = os.stat(path)
                self.assertEqual((st.st_uid, st.st_gid),
                                 (0, int(run(["getent", "group", GROUP]).stdout.split(":")[2])))
        self.assertIn("adduser", self.install.stdout)

    def test_b_group_member_works_on_the_shared_database(self):
        report, proc = start_from_launcher(self.desktop(), user="student")
        self.check_started(report, proc)
        self.assertEqual(report["messageBoxes"], [])

    def test_c_others_read_it_only(self):
        report, proc = start_from_launcher(self.desktop(), user="guest")
        self.check_started(report, proc)
        self.assertEqual(len(report["messageBoxes"]), 1, report)
        self.assertIn("только для чтения", report["messageBoxes"][0])

    HELPER = "/usr/lib/praktika/praktika-handin"

    def register(self):
        """The shared register, each result with its login and its answers."""
        db = sqlite3.connect(f"file:{self.data('praktika.db')}?mode=ro", uri=True)
        try:
            rows = db.execute("SELECT r.id, r.fio, r.kol, r.ocenka, k.correct, l.login FROM Result r "
                              "JOIN ResultKey k ON k.result_id = r.id LEFT JOIN ResultLogin l ON l.result_id = r.id "
                              "ORDER BY r.id").fetchall()
            answers = {rid: [a for (a,) in db.execute("SELECT otv FROM ResultAnswer WHERE result_id = ? ORDER BY pos",
                                                      (rid,))] for rid, *_ in rows}
            return rows, answers
        finally:
            db.close()

    def as_user(self, user, code):
        return run(["setpriv", f"--reuid={user}", f"--regid={user}", "--init-groups", "--",
                    sys.executable, "-c", code])

    def check_handed_in(self, name, report, proc, rows_before):
        self.assertNotIn("error", report, f"{report}\n{proc.stderr[-3000:]}")
        self.assertEqual(proc.returncode, 0, proc.stderr[-3000:])
        # Only the start-up's word that the file is read-only; no failure.
        self.assertEqual([b for b in report["messageBoxes"] if "только для чтения" not in b], [], report)
        rows, answers = self.register()
        mine = [r for r in rows[len(rows_before):] if r[1] == name]
        self.assertEqual(len(mine), 1, rows)
        rid, fio, kol, ocenka, correct, login = mine[0]
        self.assertEqual((kol, correct), (20, int(report["results"]["Edit2"])))
        self.assertEqual(report["results"]["Edit1"], "20")
        self.assertTrue(report["results"]["Edit4"].startswith(ocenka + " ("), (ocenka, report["results"]))
        self.assertEqual(answers[rid], report["chosen"])
        return login

    def test_d1_hand_in_helper_is_setgid_to_the_group(self):
        st = os.stat(self.HELPER)
        gid = int(run(["getent", "group", GROUP]).stdout.split(":")[2])
        self.assertEqual((st.st_uid, st.st_gid), (0, gid))
        self.assertEqual(stat.S_IMODE(st.st_mode), 0o2755)

    def test_d2_others_hand_in_through_the_helper(self):
        before, _ = self.register()
        report, proc = start_from_launcher(self.desktop(), user="guest", hand_in="Гость Первый")
        self.assertEqual(self.check_handed_in("Гость Первый", report, proc, before), "guest")
        # Yet the file itself stays closed to that user.
        db = self.data("praktika.db")
        for code in (f"open({db!r}, 'r+b')",
                     f"import sqlite3; c = sqlite3.connect({db!r}); c.execute('DELETE FROM Result'); c.commit()"):
            with self.subTest(code=code):
                proc = self.as_user("guest", code)
                self.assertNotEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertEqual(len(self.register()[0]), len(before) + 1)

    def test_d3_two_users_at_once_both_land(self):
        before, _ = self.register()
        users = {"guest": "Гость Второй", "guest2": "Гость Третий"}
        with ThreadPoolExecutor(max_workers=2) as pool:
            runs = {u: pool.submit(start_from_launcher, self.desktop(), user=u, hand_in=n) for u, n in users.items()}
            results = {u: f.result() for u, f in runs.items()}
        for user, name in users.items():
            with self.subTest(user=user):
                self.assertEqual(self.check_handed_in(name, *results[user], before), user)

    def test_d_start_without_database_says_where_and_how(self):
        self.check_start_without_database()

    def test_e_remove_keeps_the_data_purge_removes_it(self):
        settings = "/etc/xdg/praktika/praktika.ini"
        proc = run(["praktika-setup", "--password-stdin", "--system"], input="пароль\n")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(os.path.exists(settings))
        proc = run(["dpkg", "--no-triggers", "-r", "praktika"])
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertFalse(os.path.exists("/usr/lib/praktika/praktika"))
        self.assertTrue(os.path.isfile(self.data("praktika.db")))
        self.assertTrue(os.path.isdir(self.data("Glava")))
        proc = run(["dpkg", "--no-triggers", "-P", "praktika"], stdin=subprocess.DEVNULL)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertFalse(os.path.exists(self.data()))
        self.assertFalse(os.path.exists(settings))


def overlay_possible():
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return False
    probe = run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                 "d=$(mktemp -d) && mkdir $d/u $d/w && "
                 "mount -t overlay overlay -o lowerdir=/var,upperdir=$d/u,workdir=$d/w /var; r=$?; rm -rf $d; exit $r"])
    return probe.returncode == 0


def main():
    global OPTS
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["build", "contents", "install", "install-in-namespace"])
    for name in ("cpack", "config", "deb-dir", "bin-dir", "source-dir", "version", "shared-dir", "plugins"):
        parser.add_argument("--" + name, required=True)
    OPTS, rest = parser.parse_known_args()
    if os.geteuid() == 0:
        os.environ.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")

    if OPTS.what == "install" and overlay_possible():
        # Again, inside a mount namespace of its own.
        args = [a if a != "install" else "install-in-namespace" for a in sys.argv[1:]]
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable, __file__] + args)

    loader = unittest.TestLoader()
    classes = {"build": [Build], "contents": [FileList, Metadata, Checkers],
               "install": [ExtractedInstall], "install-in-namespace": [SystemInstall]}[OPTS.what]
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(c) for c in classes)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
