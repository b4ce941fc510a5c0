// The teacher's spreadsheets: words and questions imported after a preview,
// words, questions and results exported, from the context menus of the
// teacher's "Лексика", "Тесты" and "Тестирование".
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/connection.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "data/rowsource.h"
#include "exchange/spreadsheet.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/opendialog.h"
#include "ui/controls/savedialog.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/importpreview.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

namespace {

// Reading a file through the office and writing many rows take a moment.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each one set needs exactly one restore. Tying the
    // pair to a scope restores the pointer on an early return or an exception as well.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore twice for a single set and take away a cursor that belongs to someone
    // else.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The object name is more than a label: the vocabulary and results tabs look up "PopupMenu1" and
// "PopupMenu3" with findChild on their tab sheet. The parent must therefore be that sheet, and the
// menu must be made before the lookup.
QMenu *makeMenu(const char *name, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

QAction *addItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// A right click on the list or grid opens the menu where it was made.
void popUpOn(QAbstractScrollArea *control, QMenu *menu)
{
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is the context object, so the connection ends with it. A scroll area reports the
    // position in the coordinates of its viewport, hence the mapping through viewport() and not
    // through the control itself.
    QObject::connect(control, &QWidget::customContextMenuRequested, menu, [control, menu](const QPoint &at) {
        menu->popup(control->viewport()->mapToGlobal(at));
    });
}

// Every word of the course, whatever topic the grids show: for the check
// that a word is not added twice, and for the export.
class AllWords
{
public:
    // A second row source on the words' table leaves the shared one's topic filter and current row
    // untouched. It takes the same declared fields, and both fields and connection are set before
    // open(). An edit still pending in the shared source is not in the table yet, so callers write
    // it before creating this object.
    AllWords() : rows(QStringLiteral("AllWords"), DataModule2->tblLeksika->tableName())
    {
        rows.setDeclaredFields(TDataModule2::declaredFields(DataModule2->tblLeksika->objectName()));
        rows.setConnection(DataModule2->ADOConnection1);
        rows.open();
    }
    RowSource rows;
};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Runs before the drill menus are attached, because they are handed this menu by its name. The
// topic tree and the word grid open the same menu.
void TForm1::connectVocabularyMenu()
{
    Ui::TabSheet5 &t = *m_tab5;
    QMenu *menu = makeMenu("PopupMenu1", t.TabSheet9);
    ErrorGuard::connect(addItem(menu, "ImportWords1", QStringLiteral("Импорт…")), &QAction::triggered, this,
                        &TForm1::ImportWords1Click);
    ErrorGuard::connect(addItem(menu, "ExportWords1", QStringLiteral("Экспорт…")), &QAction::triggered, this,
                        &TForm1::ExportWords1Click);
    popUpOn(t.TreeView6, menu);
    popUpOn(t.DBGrid2, menu);
}

void TForm1::connectQuestionsMenu()
{
    Ui::TabSheet5 &t = *m_tab5;
    QMenu *menu = makeMenu("PopupMenu2", t.TabSheet10);
    ErrorGuard::connect(addItem(menu, "ImportQuestions1", QStringLiteral("Импорт…")), &QAction::triggered, this,
                        &TForm1::ImportQuestions1Click);
    ErrorGuard::connect(addItem(menu, "ExportQuestions1", QStringLiteral("Экспорт…")), &QAction::triggered, this,
                        &TForm1::ExportQuestions1Click);
    popUpOn(t.TreeView7, menu);
}

// Must run before the statistics window is attached to the register, which looks this menu up by
// name.
void TForm1::connectResultsMenu()
{
    Ui::TabSheet5 &t = *m_tab5;
    // Results come from hand-ins only: the register is exported, never imported.
    QMenu *menu = makeMenu("PopupMenu3", t.TabSheet11);
    ErrorGuard::connect(addItem(menu, "ExportResults1", QStringLiteral("Экспорт…")), &QAction::triggered, this,
                        &TForm1::ExportResults1Click);
    popUpOn(t.DBGrid3, menu);
}

// Returns an empty string when the dialog is cancelled, and callers stop on it. The dialog is made
// on first use and then kept for both words and questions. Suffixes such as "abc" and "xyz" would
// give the filter "Таблицы (*.abc *.xyz)".
QString TForm1::chooseSpreadsheetToRead()
{
    if (!OpenDialog2) {
        OpenDialog2 = new OpenDialog(QStringLiteral("OpenDialog2"), this);
        QStringList patterns;
        for (const QString &suffix : Spreadsheet::readableSuffixes())
            patterns << QStringLiteral("*.") + suffix;
        OpenDialog2->setNameFilters({QStringLiteral("Таблицы (%1)").arg(patterns.join(u' ')),
                                     QStringLiteral("Все файлы (*)")});
    }
    return OpenDialog2->Execute() ? OpenDialog2->fileName() : QString();
}

// Also returns an empty string on cancel. The one dialog serves all three exports, so the
// suggested name is passed at each call while the filters are set once.
QString TForm1::chooseSpreadsheetToWrite(const QString &suggestedName)
{
    if (!SaveDialog1) {
        SaveDialog1 = new SaveDialog(QStringLiteral("SaveDialog1"), this);
        SaveDialog1->setNameFilters(Spreadsheet::writableFilters());
    }
    return SaveDialog1->Execute(suggestedName) ? SaveDialog1->fileName() : QString();
}

void TForm1::ImportWords1Click()
{
    const QString path = chooseSpreadsheetToRead();
    if (path.isEmpty())
        return;
    RowSource *shared = DataModule2->tblLeksika;
    // A word typed over in the grid goes in first, as any move would write it.
    shared->writePending();
    AllWords all;
    Import::Preview preview;
    {
        // The inner block ends the wait cursor before the preview opens, so the teacher does not
        // answer a dialog under an hourglass.
        WaitCursor wait;
        preview = Import::prepare(Import::Kind::Words, Spreadsheet::readFile(path), all.rows, path);
    }
    if (!ImportPreview::confirm(this, preview))
        return;
    int added = 0;
    {
        WaitCursor wait;
        // The words are added through the separate row source, so the shared one knows nothing of
        // them until it is reopened below.
        added = Import::apply(preview, *DataModule2->ADOConnection1, all.rows);
    }
    // The grids and the topic lists read the words again.
    shared->close();
    shared->open();
    // The topic tree is filled from this query. Without reopening it first, a topic that came with
    // the file would be absent from the tree.
    DataModule2->zapLeksika->close();
    DataModule2->zapLeksika->open();
    FillTreeFromColumn(m_tab5->TreeView6, DataModule2->zapLeksika, QStringLiteral("tema"));
    MessageBox::information(this, QStringLiteral("Импорт"),
                            QStringLiteral("Добавлено слов: %1 из файла «%2».").arg(added).arg(shown(path)));
}

void TForm1::ExportWords1Click()
{
    const QString path = chooseSpreadsheetToWrite(QStringLiteral("Лексика.csv"));
    if (path.isEmpty())
        return;
    // The export reads the table through its own row source, so a word still being typed over in
    // the grid has to be written first to be included.
    DataModule2->tblLeksika->writePending();
    AllWords all;
    const Spreadsheet::Sheet sheet = Export::words(all.rows);
    {
        WaitCursor wait;
        Spreadsheet::writeFile(path, sheet);
    }
    MessageBox::information(this, QStringLiteral("Экспорт"),
                            QStringLiteral("Сохранено слов: %1 в файле «%2».").arg(sheet.rows.size()).arg(shown(path)));
}

void TForm1::ImportQuestions1Click()
{
    RowSource *bank = DataModule2->tblTest;
    // The numbers of the new questions follow the bank's last one: a
    // question being added or edited would take one of them.
    if (m_tab5->Button12->isEnabled() || bank->state() != RowSource::State::Browse) {
        MessageBox::information(this, QStringLiteral("Импорт"),
                                QStringLiteral("Сейчас добавляется или изменяется вопрос. Сохраните его кнопкой "
                                               "«Сохранить» и повторите импорт."));
        return;
    }
    const QString path = chooseSpreadsheetToRead();
    if (path.isEmpty())
        return;
    Import::Preview preview;
    {
        WaitCursor wait;
        // Unlike the words, the questions are checked against and added through the shared bank
        // itself. That is why an addition or edit in progress was ruled out above.
        preview = Import::prepare(Import::Kind::Questions, Spreadsheet::readFile(path), *bank, path);
    }
    if (!ImportPreview::confirm(this, preview))
        return;
    int added = 0;
    {
        WaitCursor wait;
        added = Import::apply(preview, *DataModule2->ADOConnection1, *bank);
    }
    // Lists the numbers again up to the new count and leaves the bank on its first row. A question
    // still shown in the boxes is located again by its number when "Button11" starts an edit.
    FillQuestionNumbers();
    // The range is worked out from the count after the import: with 45 questions in the bank, 5 of
    // them just added, it runs from 45 - 5 + 1 = 41 to 45.
    MessageBox::information(this, QStringLiteral("Импорт"),
                            QStringLiteral("Добавлено вопросов: %1 из файла «%2», с номерами с %3 по %4.")
                                .arg(added)
                                .arg(shown(path))
                                .arg(bank->recordCount() - added + 1)
                                .arg(bank->recordCount()));
}

void TForm1::ExportQuestions1Click()
{
    const QString path = chooseSpreadsheetToWrite(QStringLiteral("Тесты.csv"));
    if (path.isEmpty())
        return;
    // The sheet is complete before the file is written, and the message takes its count from the
    // sheet, so the number told is that of the rows handed to the writer.
    const Spreadsheet::Sheet sheet = Export::questions(*DataModule2->tblTest);
    {
        WaitCursor wait;
        Spreadsheet::writeFile(path, sheet);
    }
    MessageBox::information(this, QStringLiteral("Экспорт"),
                            QStringLiteral("Сохранено вопросов: %1 в файле «%2».").arg(sheet.rows.size()).arg(shown(path)));
}

void TForm1::ExportResults1Click()
{
    const QString path = chooseSpreadsheetToWrite(QStringLiteral("Результаты тестирования.csv"));
    if (path.isEmpty())
        return;
    const Spreadsheet::Sheet sheet = Export::results(*DataModule2->tblResult);
    {
        // The cursor is restored at the end of this block, before the message box waits for an
        // answer. If writing throws, the message of success is not reached.
        WaitCursor wait;
        Spreadsheet::writeFile(path, sheet);
    }
    MessageBox::information(this, QStringLiteral("Экспорт"),
                            QStringLiteral("Сохранено результатов: %1 в файле «%2».").arg(sheet.rows.size()).arg(shown(path)));
}
