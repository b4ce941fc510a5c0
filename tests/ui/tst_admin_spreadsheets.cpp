// The teacher's spreadsheets from the context menus: words and questions in
// after the preview, words, questions and results out.
#include "admin_tab.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/opendialog.h"
#include "ui/controls/savedialog.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/importpreview.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>

using namespace AdminTab;
using namespace Qt::StringLiterals;

namespace {

// QFINDTESTDATA looks the file up relative to the test's source, not just the working directory. A
// file not found gives an empty string, which the OpenDialog hook answers as a cancelled dialog.
QString fixture(const QString &name)
{
    return QFINDTESTDATA(u"../exchange/spreadsheets/"_s + name);
}

// A right click in the middle of a list or grid.
QMenu *rightClick(QAbstractScrollArea *control, const char *menuName)
{
    // A scroll area gets its context menu events through the viewport, so the event is sent there,
    // in viewport coordinates, with the global point beside it. sendEvent() returns after the
    // event is handled, so callers can check the menu at once.
    QWidget *viewport = control->viewport();
    const QPoint at = viewport->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return named<QMenu>(menuName);
}

// A separator is an action without text and appears as an empty string.
QStringList itemTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text();
    return out;
}

void trigger(const char *item)
{
    auto *action = named<QAction>(item);
    // Returns before the null pointer is used; the item's name serves as the failure message. The
    // action is triggered directly, without its menu being opened.
    QVERIFY2(action, item);
    action->trigger();
}

// What the preview showed, and the teacher's answer to it.
struct PreviewSeen
{
    // Counts the previews of a whole test, not of one import, so an import that opens none leaves
    // the number as it was.
    int shown = 0;
    QString summary;
    bool addEnabled = false;
    int rows = 0;
};

} // namespace

// The three dialogs never wait for a user: hooks answer them from m_answer and m_opened, and leave
// what they saw in m_seen and m_suggested. A test sets the first two before trigger() and reads
// the others after it.
class TestAdminSpreadsheets : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_admin = std::make_unique<Admin>();
        QVERIFY(m_admin->start());
        m_admin->logIn();
        // One object runs all the tests, so what the previous one recorded and answered is reset
        // here.
        m_seen = {};
        m_answer = true;
        // Runs in place of the user's answer. It copies what the dialog shows while the dialog
        // exists; the value returned is the answer, true to add the rows and false to cancel.
        ImportPreview::setHook([this](ImportPreview &dialog) {
            ++m_seen.shown;
            m_seen.summary = dialog.Label2->text();
            m_seen.addEnabled = dialog.Button1->isEnabled();
            m_seen.rows = dialog.ImportGrid->model()->rowCount();
            return m_answer;
        });
        m_opened.clear();
        OpenDialog::setHook([this](const QString &) -> std::optional<QString> {
            // An empty name stands for a dialog closed without a choice.
            if (m_opened.isEmpty())
                return std::nullopt;
            return m_opened;
        });
        // Accepts the suggested name but puts the file into the temporary directory. m_suggested
        // keeps the bare name for the checks.
        SaveDialog::setHook([this](const QString &suggested) -> std::optional<QString> {
            m_suggested = suggested;
            return m_dir.filePath(suggested);
        });
    }

    void cleanup()
    {
        // The hooks capture this and are set through static functions, so they would stay in force
        // after the test if they were not cleared.
        ImportPreview::clearHook();
        OpenDialog::clearHook();
        SaveDialog::clearHook();
        m_admin.reset();
    }

    void theListsAndGridsOfferTheirMenus()
    {
        clickTab("PageControl2", 2);
        const QStringList both{u"Импорт…"_s, u"Экспорт…"_s};
        QMenu *menu = rightClick(named<TopicTree>("TreeView6"), "PopupMenu1");
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(itemTexts(menu), both);
        // Closed before the next right click, so that a visible menu there proves a new opening:
        // the list and the grid share PopupMenu1.
        menu->close();
        clickNode(named<TopicTree>("TreeView6"), 0);
        menu = rightClick(named<DBGrid>("DBGrid2"), "PopupMenu1");
        QVERIFY(menu->isVisible());
        menu->close();

        clickTab("PageControl2", 3);
        menu = rightClick(named<TopicTree>("TreeView7"), "PopupMenu2");
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(itemTexts(menu), both);
        menu->close();

        clickTab("PageControl2", 4);
        menu = rightClick(named<DBGrid>("DBGrid3"), "PopupMenu3");
        QVERIFY(menu && menu->isVisible());
        // The register's menu also leads to the question statistics.
        QCOMPARE(itemTexts(menu), (QStringList{u"Экспорт…"_s, QString(), u"Статистика вопросов…"_s}));
        menu->close();
    }

    void wordsComeInAfterThePreviewAndTheTreeListsTheirTopics()
    {
        clickTab("PageControl2", 2);
        m_opened = fixture(u"words_bom_semicolon.csv"_s);
        trigger("ImportWords1");
        QCOMPARE(m_seen.shown, 1);
        // The preview counts the rows of the file, the duplicate included: 3 rows, of which 1 is
        // known and 2 are added.
        QCOMPARE(m_seen.rows, 3);
        // су/вода is in Табиғат already.
        QVERIFY2(m_seen.summary.contains(u"Будет добавлено слов: 2."_s), qPrintable(m_seen.summary));
        QVERIFY2(m_seen.summary.contains(u"уже есть в своём разделе: 1"_s), qPrintable(m_seen.summary));
        // The known word is not stored twice and the new ones follow it. The semicolon in «ақ;
        // сары» belongs to the word and must not split it, though it is a separator elsewhere.
        QCOMPARE(column(m_admin->program.database, u"SELECT kaz || '/' || tema FROM Leksika ORDER BY id"_s),
                 (QStringList{u"су/Табиғат"_s, u"тау/Табиғат"_s, u"ақ; сары/Түстер"_s}));
        QCOMPARE(named<TopicTree>("TreeView6")->nodeTexts(), (QStringList{u"Табиғат"_s, u"Түстер"_s}));
        QCOMPARE(m_admin->program.messages.texts().constLast(),
                 u"Добавлено слов: 2 из файла «%1»."_s.arg(QDir::toNativeSeparators(m_opened)));

        // The grid of the topic shows the new word.
        clickNode(named<TopicTree>("TreeView6"), 0);
        // су was there before and тау came in with the file, so the topic now has two words.
        QCOMPARE(named<DBGrid>("DBGrid2")->model()->rowCount(), 2);
    }

    void cancelledPreviewsAndBadFilesWriteNothing()
    {
        clickTab("PageControl2", 2);
        m_opened = fixture(u"words_bom_semicolon.csv"_s);
        m_answer = false;
        trigger("ImportWords1");
        QCOMPARE(m_seen.shown, 1);

        // Refused rows only: the preview says why and offers nothing to add.
        m_opened = fixture(u"words_control.csv"_s);
        m_answer = true;
        trigger("ImportWords1");
        QVERIFY(!m_seen.addEnabled);
        QVERIFY2(m_seen.summary.contains(u"с ошибками: 1"_s), qPrintable(m_seen.summary));

        // A file without a topic column: told so, no preview.
        m_opened = fixture(u"words_no_topic.csv"_s);
        trigger("ImportWords1");
        // Still 2: the cancelled preview and the one with refused rows. The third file is turned
        // away before any preview, with one error message.
        QCOMPARE(m_seen.shown, 2);
        QCOMPARE(m_admin->program.messages.errors(), 1);
        QVERIFY(m_admin->program.messages.texts().constLast().contains(u"нет заголовков «Раздел»"_s));
        // The single word the bank began with; none of the three attempts wrote anything.
        QCOMPARE(column(m_admin->program.database, u"SELECT count(*) FROM Leksika"_s), QStringList{u"1"_s});
    }

    void questionsAreNumberedOnAndShownByTheEditor()
    {
        clickTab("PageControl2", 3);
        m_opened = fixture(u"questions_letters.csv"_s);
        trigger("ImportQuestions1");
        // The bank starts with three questions, so the only new one gets number 4, and the range
        // is written out even when it holds a single number.
        QVERIFY2(m_seen.summary.contains(u"Их номера: с 4 по 4."_s), qPrintable(m_seen.summary));
        auto *list = named<TopicTree>("TreeView7");
        QCOMPARE(list->nodeTexts(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
        clickNode(list, 3);
        QCOMPARE(named<QLabel>("Label5")->text(), u"Вопрос №4"_s);
        QCOMPARE(named<QPlainTextEdit>("Memo1")->toPlainText(), u"Төрт"_s);
    }

    void noQuestionsComeInWhileOneIsBeingAdded()
    {
        clickTab("PageControl2", 3);
        click("Button10");
        m_opened = fixture(u"questions_letters.csv"_s);
        trigger("ImportQuestions1");
        // The import is refused before the preview, because the table is in the middle of an
        // insert that loading questions would disturb.
        QCOMPARE(m_seen.shown, 0);
        QVERIFY(m_admin->program.messages.texts().constLast().contains(u"Сохраните его"_s));
        QCOMPARE(DataModule2->tblTest->state(), RowSource::State::Insert); // the begun question stays
        // The begun question is not stored yet, so the count is that of the three the bank started
        // with.
        QCOMPARE(column(m_admin->program.database, u"SELECT count(*) FROM Test"_s), QStringList{u"3"_s});
    }

    void theRegisterIsExportedWithItsTitles()
    {
        m_admin->program.database.exec(
            u"INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Әлия Серікова', '2024-05-17', 20, 'B+')"_s);
        // The row was written by plain SQL after the program had started, so the table is opened
        // again to read it before the export.
        DataModule2->tblResult->open();
        clickTab("PageControl2", 4);
        trigger("ExportResults1");
        QCOMPARE(m_suggested, u"Результаты тестирования.csv"_s);
        QFile file(m_dir.filePath(m_suggested));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file starts with the UTF-8 byte order mark, separates cells by semicolons and ends
        // lines with CRLF. The stored 2024-05-17 comes out as 17.05.2024, and the first column is
        // a row number.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QString::fromUtf8("\xEF\xBB\xBF") + u"№;ФИО студента;Дата;Кол-во;Оценка\r\n1;Әлия Серікова;17.05.2024;20;B+\r\n"_s);
    }

    // Every export offers CSV, ODS and XLSX and writes the one whose name is chosen.
    void everyExportOffersEveryFormat_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("head");
        // ODS and XLSX files are ZIP archives and so start with the ZIP signature; a CSV export
        // starts with the byte order mark. The first bytes therefore tell whether the content, and
        // not just the name, follows the chosen format.
        const QByteArray zip("PK\x03\x04"), bom("\xEF\xBB\xBF");
        QTest::newRow("words to ODS") << 2 << u"ExportWords1"_s << u"ods"_s << zip;
        QTest::newRow("words to XLSX") << 2 << u"ExportWords1"_s << u"xlsx"_s << zip;
        QTest::newRow("questions to ODS") << 3 << u"ExportQuestions1"_s << u"ods"_s << zip;
        QTest::newRow("questions to CSV") << 3 << u"ExportQuestions1"_s << u"csv"_s << bom;
        QTest::newRow("results to XLSX") << 4 << u"ExportResults1"_s << u"xlsx"_s << zip;
    }

    void everyExportOffersEveryFormat()
    {
        QFETCH(int, tab);
        QFETCH(QString, action);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, head);
        // Replaces the hook from init(). The suffix alone is changed: "Результаты
        // тестирования.csv" becomes "Результаты тестирования.xlsx", and the export has to take its
        // format from that.
        SaveDialog::setHook([this, suffix](const QString &suggested) -> std::optional<QString> {
            m_suggested = QFileInfo(suggested).completeBaseName() + u'.' + suffix;
            return m_dir.filePath(m_suggested);
        });
        clickTab("PageControl2", tab);
        trigger(action.toLatin1().constData());
        const auto *dialog = named<SaveDialog>("SaveDialog1");
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters().size(), 3);
        for (const QString &type : {u"(*.csv)"_s, u"(*.ods)"_s, u"(*.xlsx)"_s})
            QVERIFY2(dialog->nameFilters().join(u'|').contains(type), qPrintable(dialog->nameFilters().join(u'|')));
        QFile file(m_dir.filePath(m_suggested));
        // If the export wrote no file, the failure prints the program's own messages, which are
        // likelier to name the cause than the failed open.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(m_admin->program.messages.texts().join(u'\n')));
        QVERIFY(file.read(4096).startsWith(head));
        QVERIFY2(m_admin->program.messages.texts().constLast().contains(u"Сохранено"_s),
                 qPrintable(m_admin->program.messages.texts().join(u'\n')));
    }

private:
    std::unique_ptr<Admin> m_admin;
    PreviewSeen m_seen;
    bool m_answer = true;
    QString m_opened;
    QString m_suggested;
    // One directory for all the tests; QTemporaryDir deletes it with its contents when the test
    // object goes.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestAdminSpreadsheets)
#include "tst_admin_spreadsheets.moc"
