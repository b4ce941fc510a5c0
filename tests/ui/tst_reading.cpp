// The tabs "Задания" and "Тексты": titles, documents, tab switching.
#include "app/startup.h"
#include "content/documents.h"
#include "content/documentviewer.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "office/office.h"
#include "support/guitest.h"
#include "ui/controls/titlepicture.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QOpenGLContext>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>


namespace {

// One row to store and the node expected from it. The title is UTF-8 text turned into a QString on
// use; the file is a QVariant so that a row can hold NULL, which an ordinary string could not
// express.
struct Title
{
    const char *title;
    QVariant file; // as stored
};

// Row order puts the longer title first, so that a first-match search would
// pick the wrong one.
const QList<Title> Assignments = {
    {"Урок 10", QStringLiteral("tst_reading_urok10.htm")},
    {"Урок 1", QStringLiteral("tst_reading_urok1.htm")},
    {"Сабақ", QStringLiteral("TST_READING_SABAQ.HTM")},
    {"Бос", QVariant()},
    {"Ішкі", QStringLiteral("tst_reading_ishki\\ishki.htm")},
};
// The position in these lists is the node number used by the tests: "Мәтін 10" is node 0, "Мәтін
// 1" node 1 and the row with a NULL file node 2. Moving an entry means changing the node numbers
// in the data functions too.
const QList<Title> Texts = {
    {"Мәтін 10", QStringLiteral("tst_reading_matin10.htm")},
    {"Мәтін 1", QStringLiteral("tst_reading_matin1.htm")},
    {"Ертегі", QVariant()},
};

// The documents, beside this test's executable, which is the program's folder here.
const QStringList DocumentFiles = {
    QStringLiteral("Glava/tst_reading_urok10.htm"),     QStringLiteral("Glava/tst_reading_urok1.htm"),
    QStringLiteral("Glava/tst_reading_sabaq.htm"),      QStringLiteral("Glava/tst_reading_ishki/ishki.htm"),
    QStringLiteral("Glava/Text/tst_reading_matin10.htm"), QStringLiteral("Glava/Text/tst_reading_matin1.htm"),
};

// Files the viewer must not show: random bytes under a name of a kind it
// cannot show, and a document beside the documents' folder.
const QStringList RefusedFiles = {
    QStringLiteral("Glava/tst_reading_random.doc"),
    QStringLiteral("Glava/Text/tst_reading_random.doc"),
    QStringLiteral("tst_reading_outside.htm"),
};

// Title of the page the viewer shows in place of a document. The tests pass the node's title when
// the page comes from a tree click, and the bare file name when the viewer was given a whole path.
QString refusedHeading(const QString &title)
{
    return QStringLiteral("Документ «%1» не показан").arg(title);
}

// The array starts uninitialised because the loop overwrites each byte; bounded(256) yields 0 to
// 255, so the whole range of byte values can occur.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Ties a file to the title written into it, so that a page title tells which document was loaded.
// Folder and last suffix are dropped: "Glava/Text/tst_reading_matin1.htm" gives "Құжат
// tst_reading_matin1". Two documents with the same base name could not be told apart.
QString marker(const QString &relativePath)
{
    return QStringLiteral("Құжат ") + QFileInfo(relativePath).completeBaseName();
}

// Stores both lists in list order. The tests call it before program.start(), so the rows are there
// when the program first reads them. The stored nom counts from 1, while tree nodes and recordNo()
// count from 0: "Урок 1" has nom 2 but is node 1.
void fill(TestDatabase &db)
{
    for (qsizetype i = 0; i < Assignments.size(); ++i)
        db.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (?, ?, ?)"),
                {int(i + 1), Assignments[i].file, QString::fromUtf8(Assignments[i].title)});
    for (qsizetype i = 0; i < Texts.size(); ++i)
        db.exec(QStringLiteral("INSERT INTO Glava (nom, file, tema) VALUES (?, ?, ?)"),
                {int(i + 1), Texts[i].file, QString::fromUtf8(Texts[i].title)});
}

// The node texts a tree should have, in row order, for comparison with nodeTexts().
QStringList titles(const QList<Title> &list)
{
    QStringList out;
    for (const Title &t : list)
        out << QString::fromUtf8(t.title);
    return out;
}

// The loaded document's own title; the address while none is loaded.
QString pageTitle(DocumentViewer *viewer)
{
    // A viewer has no view before its first document, so a null view gives an empty string. That
    // lets the tests poll this function from the moment of the click: it simply differs from the
    // expected title until the page has loaded.
    return viewer->view() ? viewer->view()->property("title").toString() : QString();
}

// Finds a control of the running program by its name, so a ProgramFixture must be started first.
// The callers treat a missing control as a null pointer.
template <typename T>
T *named(const char *name)
{
    return ProgramFixture::find<T>(QString::fromLatin1(name));
}

// A change of tab as the user makes it: a click on the tab.
void enterTab(int index)
{
    auto *tabs = named<QTabWidget>("PageControl1");
    QVERIFY(tabs);
    QTabBar *bar = tabs->tabBar();
    // The click goes to the middle of the tab's own rectangle, and the comparison after it shows
    // that it landed. Clicking the tab that is already current also passes, but changes nothing; a
    // test that needs a real change must go to another tab first.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

// The controls and the row source that belong together on one reading tab, so that one test body
// can serve both tabs. The pointers are only looked up, not owned, and belong to the program
// running at that moment.
struct Tab
{
    TopicTree *tree;
    QWidget *panel;
    TitlePicture *picture;
    DocumentViewer *viewer;
    RowSource *rows;
    QString folder;
};

Tab tab(int index)
{
    // Index 0 gives the assignments; any other index gives the texts, so callers pass only 0 or 1.
    // It reads DataModule2, hence it may be called only after program.start().
    if (index == 0)
        return {named<TopicTree>("TreeView1"), named<QWidget>("Panel9"), named<TitlePicture>("Image1"),
                named<DocumentViewer>("WebBrowser1"), DataModule2->tblTeoria, QStringLiteral("Glava/")};
    return {named<TopicTree>("TreeView2"), named<QWidget>("Panel2"), named<TitlePicture>("Image9"),
            named<DocumentViewer>("WebBrowser2"), DataModule2->tblGlava, QStringLiteral("Glava/Text/")};
}

} // namespace

// Each test that needs the program builds its own ProgramFixture, so choices and rows do not carry
// over from one test to the next. Only the files made in initTestCase() are shared, and the tests
// merely read them. A function ending in _data supplies the rows for the test of the same name.
class TestReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Paths below are made by joining strings, so this folder has to end with a separator.
        m_program = Content::programFolder();
        // The documents come first because their mkpath() calls also create Glava and Glava/Text;
        // the loop over the refused files creates no folders and would fail to open its files
        // without them.
        for (const QString &relative : DocumentFiles) {
            const QString path = m_program + relative;
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
            // Both places marked %1 receive the marker: the title for pageTitle() to read, the
            // body for something visible to draw. The charset is declared because the markers hold
            // Kazakh letters written as UTF-8.
            file.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head><body><p>%1</p></body></html>")
                           .arg(marker(relative))
                           .toUtf8());
        }
        for (const QString &relative : RefusedFiles) {
            QFile file(m_program + relative);
            QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(relative));
            // The file outside the folder is a page that could be shown, with a title of its own.
            // Refusing it therefore depends on where it lies and not on its content.
            file.write(relative.endsWith(QStringLiteral(".doc")) ? randomBytes(4096)
                                                                 : QByteArrayLiteral("<html><title>outside</title></html>"));
        }
    }

    void cleanupTestCase()
    {
        // Only what this suite made: other suites share the folders.
        for (const QString &relative : DocumentFiles + RefusedFiles)
            QFile::remove(m_program + relative);
        // rmdir() removes only an empty folder, so it has to follow the removal of the files.
        // Glava and Glava/Text stay.
        QDir().rmdir(m_program + QStringLiteral("Glava/tst_reading_ishki"));
    }

    // The program makes no OpenGL context; the first document is drawn all
    // the same, in software: the viewer's picture shows the document's dark
    // text on its white page, not an empty or a black square.
    void firstDocumentIsDrawnWithoutOpenGL()
    {
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        // Checked here and again at the end, so that neither the start of the program nor the
        // drawing of the first page may bring in a shared context.
        QVERIFY(!QOpenGLContext::globalShareContext());
        const Tab t = tab(0);
        clickNode(t.tree, 1);
        const QString document = QStringLiteral("Glava/tst_reading_urok1.htm");
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(t.viewer), marker(document), 20000);
        // Takes a fresh picture at each call and needs both conditions: more than 20 dark pixels
        // rule out a blank page, and light pixels on more than half the area rule out a black one.
        // At 400 by 300 that means more than 60000 light pixels. An empty picture has no dark
        // pixels and fails as well.
        const auto ink = [&] {
            const QImage picture = t.viewer->view()->grab().toImage();
            int dark = 0, light = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const int grey = qGray(picture.pixel(x, y));
                    // Greys from 100 to 200, such as the smoothed edges of letters, count as
                    // neither dark nor light.
                    dark += grey < 100 ? 1 : 0;
                    light += grey > 200 ? 1 : 0;
                }
            }
            return dark > 20 && light > picture.width() * picture.height() / 2;
        };
        // The title can arrive before the page is painted, so the drawing is polled separately and
        // not checked once.
        QTRY_VERIFY_WITH_TIMEOUT(ink(), 20000);
        QVERIFY(!QOpenGLContext::globalShareContext());
    }

    void textsTabLayout()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        enterTab(1);
        QVERIFY(!named<QWidget>("Panel2")->isVisible());
        QCOMPARE(named<QWidget>("Panel1")->width(), 281);
        QCOMPARE(named<QWidget>("Panel3")->height(), 57);
        QCOMPARE(named<QWidget>("BitBtn2")->size(), QSize(75, 41));
        QCOMPARE(named<QPushButton>("BitBtn2")->text(), QString());
        QCOMPARE(named<QPushButton>("BitBtn2")->iconSize(), QSize(32, 32));
        for (const char *printer : {"BitBtn1", "BitBtn2"})
            QVERIFY2(!named<QPushButton>(printer)->icon().pixmap(32, 32).isNull(), printer);
        QCOMPARE(named<QWidget>("Button15")->size(), QSize(257, 25));
        QCOMPARE(named<QPushButton>("Button15")->text(), QStringLiteral("Руководство пользователя"));
        QVERIFY(named<TitlePicture>("Image9")->isVisible());
        QCOMPARE(named<TitlePicture>("Image9")->picture().size(), QSize(800, 733));
        const Tab texts = tab(1);
        QVERIFY2(texts.tree && texts.panel && texts.viewer, "a control of the tab is missing");
        // The viewer fills the panel and the panel lies exactly over the picture. Showing or
        // hiding the panel is therefore enough to switch between document and picture.
        QCOMPARE(texts.viewer->parentWidget(), texts.panel);
        QCOMPARE(texts.viewer->size(), texts.panel->size());
        QCOMPARE(texts.panel->geometry(), texts.picture->geometry()); // over the picture
        QVERIFY(!texts.viewer->view()); // empty until the first document
    }

    // The program runs with the database's folder as working directory; the
    // documents are found beside the program all the same.
    void titleClickShowsItsDocument_data()
    {
        QTest::addColumn<int>("tabIndex");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("document"); // below the program folder

        // Node 1, "Урок 1", is the beginning of node 0, "Урок 10". A lookup by prefix would stop
        // at row 0 and open the wrong document; the next row checks the longer title itself.
        QTest::newRow("assignment that begins a longer title") << 0 << 1 << QStringLiteral("Glava/tst_reading_urok1.htm");
        QTest::newRow("the longer assignment title") << 0 << 0 << QStringLiteral("Glava/tst_reading_urok10.htm");
        // The row stores the name in capitals while the file on disk is in small letters. The
        // expected address uses the spelling on disk, so the name has to be matched to the real
        // file even where file names are case-sensitive.
        QTest::newRow("stored in another letter case") << 0 << 2 << QStringLiteral("Glava/tst_reading_sabaq.htm");
        QTest::newRow("stored with a backslash subfolder") << 0 << 4 << QStringLiteral("Glava/tst_reading_ishki/ishki.htm");
        QTest::newRow("text that begins a longer title") << 1 << 1 << QStringLiteral("Glava/Text/tst_reading_matin1.htm");
        QTest::newRow("the longer text title") << 1 << 0 << QStringLiteral("Glava/Text/tst_reading_matin10.htm");
    }

    void titleClickShowsItsDocument()
    {
        QFETCH(int, tabIndex);
        QFETCH(int, node);
        QFETCH(QString, document);
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        // Tab 0 is taken to be the one the program starts on, so only the other tab has to be
        // entered.
        if (tabIndex != 0)
            enterTab(tabIndex);
        const Tab t = tab(tabIndex);
        QVERIFY(!t.panel->isVisible());

        clickNode(t.tree, node);
        QVERIFY(t.panel->isVisible());
        QCOMPARE(Form1->CurrentSelection, t.tree->nodeText(node));
        QCOMPARE(Form1->ProgramFolder, m_program);
        // Node and row number are both counted from 0, so the click must leave the row source on
        // the row with the same number.
        QCOMPARE(t.rows->recordNo(), node);
        // The address is compared at once because it is set by the click itself; the title comes
        // only when the page has loaded and is waited for, up to 20 seconds.
        QCOMPARE(t.viewer->url(), QUrl::fromLocalFile(m_program + document));
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(t.viewer), marker(document), 20000);
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
    }

    void nullFileKeepsTheDocumentShown_data()
    {
        QTest::addColumn<int>("tabIndex");
        QTest::addColumn<int>("goodNode");
        QTest::addColumn<int>("nullNode");
        // Node 3, "Бос", is the assignment with a NULL file; among the texts it is node 2,
        // "Ертегі". Node 1 has a document on both tabs.
        QTest::newRow("assignments") << 0 << 1 << 3;
        QTest::newRow("texts") << 1 << 1 << 2;
    }

    void nullFileKeepsTheDocumentShown()
    {
        QFETCH(int, tabIndex);
        QFETCH(int, goodNode);
        QFETCH(int, nullNode);
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        if (tabIndex != 0)
            enterTab(tabIndex);
        const Tab t = tab(tabIndex);
        clickNode(t.tree, goodNode);
        const QUrl shown = t.viewer->url();
        // Without this the comparison at the end could pass with two empty addresses.
        QVERIFY(!shown.isEmpty());

        clickNode(t.tree, nullNode);
        // Exactly one error is required. A failed comparison leaves the test here, so the next
        // line can read the first message without a check of its own.
        QCOMPARE(program.messages.errors(), 1);
        QVERIFY2(program.messages.shown[0].text.contains(QStringLiteral("Null")), qPrintable(program.messages.shown[0].text));
        // What the handler did before the failure stays done.
        QVERIFY(t.panel->isVisible());
        QCOMPARE(Form1->CurrentSelection, t.tree->nodeText(nullNode));
        QCOMPARE(t.rows->recordNo(), nullNode);
        QCOMPARE(t.viewer->url(), shown);
    }

    // In place of a document it may not or cannot show, the viewer shows a
    // page of the program naming it; the document before is gone from view.
    void documentNotShownGetsTheProgramsPage_data()
    {
        QTest::addColumn<int>("tabIndex");
        QTest::addColumn<QString>("file"); // as stored
        QTest::addColumn<QString>("says");

        const QString outside = QStringLiteral("вне папки документов");
        QTest::newRow("empty file name") << 0 << QStringLiteral("") << QStringLiteral("не указан файл");
        QTest::newRow("missing file") << 0 << QStringLiteral("tst_reading_net.htm") << QStringLiteral("не найден");
        QTest::newRow("random bytes named .doc") << 0 << QStringLiteral("tst_reading_random.doc")
                                                 << QStringLiteral("не показывает");
        QTest::newRow("a folder") << 0 << QStringLiteral("tst_reading_ishki") << QStringLiteral("не файл");
        // One step up from Glava is the program folder, where initTestCase() has put this very
        // file. It exists, so the answer must be that it lies outside, not that it was not found.
        QTest::newRow("up out of the folder") << 0 << QStringLiteral("..\\tst_reading_outside.htm") << outside;
        // Steps beyond the root stay at the root, so ten of them reach it from any folder up to
        // ten levels deep.
        QTest::newRow("ten up to the system's password file")
            << 0 << QStringLiteral("..\\").repeated(10) + QStringLiteral("etc\\passwd") << outside;
        QTest::newRow("text: empty file name") << 1 << QStringLiteral("") << QStringLiteral("не указан файл");
        QTest::newRow("text: missing file") << 1 << QStringLiteral("tst_reading_net.htm") << QStringLiteral("не найден");
        QTest::newRow("text: random bytes named .doc") << 1 << QStringLiteral("tst_reading_random.doc")
                                                       << QStringLiteral("не показывает");
        // One step up from Glava/Text is Glava, whose document the assignments tab does show. Each
        // tab is thus held to its own folder, even though one folder lies within the other.
        QTest::newRow("text: up into the assignments") << 1 << QStringLiteral("..\\tst_reading_urok1.htm") << outside;
    }

    void documentNotShownGetsTheProgramsPage()
    {
        QFETCH(int, tabIndex);
        QFETCH(QString, file);
        QFETCH(QString, says);
        ProgramFixture program;
        const QString table = tabIndex == 0 ? QStringLiteral("Teoria (nom, file, glava)") : QStringLiteral("Glava (nom, file, tema)");
        const QString good = tabIndex == 0 ? QStringLiteral("Glava/tst_reading_urok1.htm") : QStringLiteral("Glava/Text/tst_reading_matin1.htm");
        // Only the table and its columns, one of the two literals above, are put into the
        // statement as text; the values are bound. The two rows become node 0, with a good
        // document, and node 1, with the one to refuse.
        const QString sql = QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(table);
        program.database.exec(sql, {1, QFileInfo(good).fileName(), QStringLiteral("Жақсы")});
        program.database.exec(sql, {2, file, QStringLiteral("Жаман")});
        QVERIFY(program.start());
        if (tabIndex != 0)
            enterTab(tabIndex);
        const Tab t = tab(tabIndex);
        clickNode(t.tree, 0);
        // The good document must be fully loaded first, so that the change of title after the
        // second click proves that it was replaced.
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(t.viewer), marker(good), 20000);

        clickNode(t.tree, 1);
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(t.viewer), refusedHeading(QStringLiteral("Жаман")), 20000);
        QVERIFY2(t.viewer->problem().contains(says), qPrintable(t.viewer->problem()));
        // The message names the file as it was stored, backslashes included, and not as a resolved
        // path.
        QVERIFY2(t.viewer->problem().contains(file), qPrintable(t.viewer->problem()));
        QVERIFY(t.panel->isVisible());
        QCOMPARE(Form1->CurrentSelection, QStringLiteral("Жаман"));
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));

        clickNode(t.tree, 0); // a good document shows again after the page
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(t.viewer), marker(good), 20000);
        // The reason for a refusal belongs to the page shown at the time and must be cleared by
        // the next good document.
        QVERIFY(t.viewer->problem().isEmpty());
    }

    // A path given whole, as the teacher's chosen file and the guide are.
    void viewerPageForAPathGivenWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << QStringLiteral("нет.htm") << QStringLiteral("не найден");
        QTest::newRow("random bytes named .doc") << QStringLiteral("кездейсоқ.doc") << QStringLiteral("не показывает");
        QTest::newRow("a folder") << QStringLiteral("бума") << QStringLiteral("не файл");
    }

    // Tests the viewer alone, with no program or database. No node title exists here, so the
    // heading carries the file name. The temporary folder and its contents go when the test ends.
    void viewerPageForAPathGivenWhole()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("бума")));
        QFile random(dir.filePath(QStringLiteral("кездейсоқ.doc")));
        QVERIFY(random.open(QIODevice::WriteOnly));
        random.write(randomBytes(4096));
        // Closing writes out the buffered bytes, so the viewer finds the whole file.
        random.close();
        DocumentViewer viewer;
        viewer.resize(400, 300);
        viewer.show();
        viewer.Navigate(dir.filePath(name));
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(&viewer), refusedHeading(name), 20000);
        QVERIFY2(viewer.problem().contains(says), qPrintable(viewer.problem()));
        // The address stays that of the path asked for, although the page shown is the program's
        // own.
        QCOMPARE(viewer.url(), QUrl::fromLocalFile(dir.filePath(name)));
    }

    void clickWithNoNodeSelectedDoesNothing_data()
    {
        QTest::addColumn<int>("tabIndex");
        QTest::newRow("assignments") << 0;
        QTest::newRow("texts") << 1;
    }

    void clickWithNoNodeSelectedDoesNothing()
    {
        QFETCH(int, tabIndex);
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        if (tabIndex != 0)
            enterTab(tabIndex);
        const Tab t = tab(tabIndex);
        // A value that no node has: if the click changed the selection, even to an empty one, the
        // comparison below would notice.
        Form1->CurrentSelection = QStringLiteral("прежний");
        const int row = t.rows->recordNo();

        clickBesideNodes(t.tree);
        QVERIFY(!t.tree->selectedText());
        QVERIFY(!t.panel->isVisible());
        QCOMPARE(Form1->CurrentSelection, QStringLiteral("прежний"));
        QCOMPARE(t.rows->recordNo(), row);
        QVERIFY(t.viewer->url().isEmpty());
        QVERIFY(program.messages.shown.isEmpty());
    }

    // Without a word processor the button says so; the lookup before it is done.
    void wordProcessorButtonLooksUpTheLastChoice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("buttonTab");
        QTest::addColumn<int>("chosenOnTab"); // -1: nothing chosen
        QTest::addColumn<int>("chosenNode");
        QTest::addColumn<int>("expectedRow");

        QTest::newRow("assignment chosen") << QStringLiteral("BitBtn1") << 0 << 0 << 1 << 1;
        QTest::newRow("text chosen") << QStringLiteral("BitBtn2") << 1 << 1 << 1 << 1;
        // With -1 no node is clicked and the chosenNode of 0 is ignored. Entering a tab leaves the
        // row source on its last row, and a lookup that finds nothing keeps it there: row 4 of the
        // five assignments.
        QTest::newRow("nothing chosen: the last row") << QStringLiteral("BitBtn1") << 0 << -1 << 0 << int(Assignments.size()) - 1;
        QTest::newRow("a text title on the assignments' button: the last row")
            << QStringLiteral("BitBtn1") << 0 << 1 << 1 << int(Assignments.size()) - 1;
        // "Сабақ" is not among the texts, so their row source stays on its last row. The expected
        // 2 is that last row of three, not the number of the clicked node.
        QTest::newRow("an assignment title on the texts' button: the last row")
            << QStringLiteral("BitBtn2") << 1 << 0 << 2 << int(Texts.size()) - 1;
    }

    void wordProcessorButtonLooksUpTheLastChoice()
    {
        // The word processor fails to start here, so the lookup is seen on its own;
        // the office suite tests the open call itself.
        const office::Options saved = office::options();
        // The options are global to the process. The guard puts them back however the test ends,
        // including when a failed check returns early, so later tests see the former settings.
        const auto restore = qScopeGuard([&] { office::setOptions(saved); });
        if (office::isAvailable()) {
            office::Options unstartable = saved;
            unstartable.program = QStringLiteral("/nonexistent/soffice");
            // The process number keeps the pipe name apart from that of another run at the same
            // time.
            unstartable.pipeName = QStringLiteral("praktika-test-none-%1").arg(QCoreApplication::applicationPid());
            office::setOptions(unstartable);
        }
        QFETCH(QString, button);
        QFETCH(int, buttonTab);
        QFETCH(int, chosenOnTab);
        QFETCH(int, chosenNode);
        QFETCH(int, expectedRow);
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        if (chosenOnTab >= 0) {
            if (chosenOnTab != 0)
                enterTab(chosenOnTab);
            clickNode(tab(chosenOnTab).tree, chosenNode);
        }
        const QString chosen = Form1->CurrentSelection;
        // The detour through tab 5 makes the next click a real change of tab even when buttonTab
        // was already current. The rebuilt trees have no selection, so the button can rely only on
        // Form1->CurrentSelection.
        enterTab(5);
        enterTab(buttonTab); // the trees rebuilt: the row sources on their last rows
        const Tab t = tab(buttonTab);
        QVERIFY(!t.panel->isVisible());
        // Drops whatever was reported so far, so that the count below concerns the button alone.
        program.messages.clear();

        QTest::mouseClick(ProgramFixture::find<QPushButton>(button), Qt::LeftButton);
        // For "Урок 1" the lookup must move from the last row, 4, to row 1, so the result cannot
        // be a leftover of the tab change.
        QCOMPARE(t.rows->recordNo(), expectedRow);
        QCOMPARE(Form1->CurrentSelection, chosen);
        QVERIFY(!t.panel->isVisible());
        QCOMPARE(program.messages.errors(), 1);
        QVERIFY2(program.messages.shown[0].text.contains(QStringLiteral("текстовый процессор"), Qt::CaseInsensitive),
                 qPrintable(program.messages.shown[0].text));
    }

    void manySwitchesKeepOneNodePerRow()
    {
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        // Covers all tabs from 0 to 5, with several different changes between them. Fifteen clicks
        // in three passes make 45 checks; as the order begins and ends with 1, the later passes
        // open with a click on the tab already current.
        const QList<int> order = {1, 5, 0, 2, 1, 3, 0, 4, 5, 1, 0, 5, 2, 0, 1};
        for (int i = 0; i < 3; ++i) {
            for (int index : order) {
                enterTab(index);
                // Both trees are compared after each click, whichever tab is shown. A rebuild that
                // did not clear the old nodes first would show up here as doubled titles.
                QCOMPARE(tab(0).tree->nodeTexts(), titles(Assignments));
                QCOMPARE(tab(1).tree->nodeTexts(), titles(Texts));
            }
        }
        for (int index : {0, 1}) {
            QVERIFY(!tab(index).tree->selectedText());
            QCOMPARE(tab(index).rows->recordNo(), tab(index).rows->recordCount() - 1);
        }
        QVERIFY(program.messages.shown.isEmpty());
    }

    void enteringTheTabAgainShowsThePicture_data()
    {
        QTest::addColumn<int>("tabIndex");
        QTest::addColumn<int>("leaveTo");
        QTest::newRow("assignments, back from the exit tab") << 0 << 5;
        QTest::newRow("assignments, back from the texts") << 0 << 1;
        QTest::newRow("texts, back from the exit tab") << 1 << 5;
        QTest::newRow("texts, back from the assignments") << 1 << 0;
    }

    void enteringTheTabAgainShowsThePicture()
    {
        QFETCH(int, tabIndex);
        QFETCH(int, leaveTo);
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        if (tabIndex != 0)
            enterTab(tabIndex);
        const Tab t = tab(tabIndex);
        clickNode(t.tree, 1);
        // Makes sure the document really covers the picture before leaving; otherwise the hidden
        // panel at the end would prove nothing.
        QVERIFY(t.panel->isVisible());
        enterTab(leaveTo);
        enterTab(tabIndex);
        QVERIFY(!t.panel->isVisible());
        QVERIFY(t.picture->isVisible());
        QVERIFY(!t.tree->selectedText());
    }

    // As the teacher's tab adds them: through the row sources.
    void addedTitlesShowAfterTheNextChange()
    {
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        enterTab(1);
        // The values go into the row opened by insert() and are stored by post(), so the calls
        // must keep this order.
        auto add = [](RowSource *rows, const QString &column, const QString &title) {
            rows->insert();
            rows->setValue(QStringLiteral("file"), QStringLiteral("new.htm"));
            rows->setValue(column, title);
            rows->post();
        };
        add(DataModule2->tblTeoria, QStringLiteral("glava"), QStringLiteral("Жаңа сабақ"));
        add(DataModule2->tblGlava, QStringLiteral("tema"), QStringLiteral("Жаңа мәтін"));
        // Storing a row does not touch the trees; they still show the old titles until the tab
        // changes.
        QCOMPARE(tab(0).tree->nodeTexts(), titles(Assignments));
        QCOMPARE(tab(1).tree->nodeTexts(), titles(Texts));

        // Tab 2 is neither of the two reading tabs, which shows that any change of tab rebuilds
        // both trees. The new titles come last, after the rows already there.
        enterTab(2);
        QCOMPARE(tab(0).tree->nodeTexts(), titles(Assignments) << QStringLiteral("Жаңа сабақ"));
        QCOMPARE(tab(1).tree->nodeTexts(), titles(Texts) << QStringLiteral("Жаңа мәтін"));
        QVERIFY(program.messages.shown.isEmpty());
    }

private:
    // Set once in initTestCase() and needed until cleanupTestCase(), which removes the files by
    // the same paths.
    QString m_program;
};

// Written out by hand because prepareApplication() has to run before the QApplication is
// constructed. The value returned by qExec() becomes the exit code, zero when no test failed.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestReading test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_reading.moc"
