// The teacher's tabs "Задания" and "Тексты": preview, add and delete the
// documents that students read.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "content/documentcache.h"
#include "content/documents.h"
#include "content/documentviewer.h"
#include "data/connection.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/opendialog.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit5.h"
#include "ui/main/documentpreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// What the teacher's tabs 0 and 1 work on.
struct DocumentList
{
    TopicTree *tree;
    QWidget *panel;
    DocumentViewer *viewer;
    RowSource *rows;
    QString titleColumn;
    QString folder;
};

DocumentList documentList(Ui::TabSheet5 &t, int tab)
{
    if (tab == 0)
        return {t.TreeView4, t.Panel14, t.WebBrowser3, DataModule2->tblTeoria, QStringLiteral("glava"),
                Content::assignmentsFolder()};
    return {t.TreeView5, t.Panel15, t.WebBrowser4, DataModule2->tblGlava, QStringLiteral("tema"),
            Content::textsFolder()};
}

// One more than the largest number in the table; 1 in an empty one.
qint64 nextNumber(RowSource *rows)
{
    const int field = rows->fieldIndex(QStringLiteral("nom"));
    qint64 largest = 0;
    for (int row = 0; field >= 0 && row < rows->recordCount(); ++row) {
        const QVariant v = rows->valueAt(row, field);
        if (!v.isNull())
            largest = qMax(largest, v.toLongLong());
    }
    return largest + 1;
}

// A new entry naming file, numbered after the others.
void storeEntry(const DocumentList &list, const QString &file, const QString &title)
{
    RowSource *rows = list.rows;
    const qint64 number = nextNumber(rows);
    rows->insert();
    try {
        rows->setValue(QStringLiteral("nom"), number);
        rows->setValue(QStringLiteral("file"), file);
        rows->setValue(list.titleColumn, title);
        rows->post();
    } catch (...) {
        rows->cancel(); // the dialog keeps the title; no half-made row is left to a later move
        throw;
    }
}

} // namespace

void TForm1::connectTeacherDocuments()
{
    ErrorGuard::connect(m_tab5->TreeView4, &TopicTree::Click, this, &TForm1::TreeView4Click);
    ErrorGuard::connect(m_tab5->TreeView4, &TopicTree::KeyboardMoved, this, &TForm1::TreeView4Click);
    ErrorGuard::connect(m_tab5->TreeView5, &TopicTree::Click, this, &TForm1::TreeView5Click);
    ErrorGuard::connect(m_tab5->TreeView5, &TopicTree::KeyboardMoved, this, &TForm1::TreeView5Click);
}

void TForm1::TreeView4Click()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    const std::optional<QString> chosen = t.TreeView4->selectedText();
    if (!chosen)
        return; // no entry to act on
    t.Panel14->show();
    t.Button7->setEnabled(true);
    ProgramFolder = DocumentCache::documentsBase();
    CurrentSelection = *chosen;
    previewDocument(t.WebBrowser3, DataModule2->tblTeoria, QStringLiteral("glava"), CurrentSelection, ProgramFolder,
                    Content::assignmentsFolder());
}

void TForm1::TreeView5Click()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    const std::optional<QString> chosen = t.TreeView5->selectedText();
    if (!chosen)
        return;
    t.Button7->setEnabled(true);
    t.Panel15->show();
    ProgramFolder = DocumentCache::documentsBase();
    previewDocument(t.WebBrowser4, DataModule2->tblGlava, QStringLiteral("tema"), *chosen, ProgramFolder,
                    Content::textsFolder());
}

void TForm1::chooseDocumentFile(int tab)
{
    if (!OpenDialog1)
        OpenDialog1 = new OpenDialog(QStringLiteral("OpenDialog1"), this);
    if (!OpenDialog1->Execute())
        return;
    CurrentSelection = OpenDialog1->fileName();
    ChosenFilePath = CurrentSelection;
    ChosenFileName = QFileInfo(CurrentSelection).fileName();
    if (tab == 4)
        return;
    // The entry highlighted before is not the one shown now: nothing to delete
    // until an entry is clicked again.
    m_tab5->Button7->setEnabled(false);
    // The teacher sees the file being added, even right after the tab was chosen.
    const DocumentList list = documentList(*m_tab5, tab);
    list.panel->show();
    list.viewer->Navigate(CurrentSelection);
}

void TForm1::deleteChosenDocument(int tab)
{
    const DocumentList list = documentList(*m_tab5, tab);
    const std::optional<QString> chosen = list.tree->selectedText();
    if (!chosen)
        return; // nothing chosen: nothing to delete
    CurrentSelection = *chosen;
    if (list.rows->locate(list.titleColumn, CurrentSelection, TitleSearch))
        list.rows->deleteCurrent();
    FillTreeFromColumn(list.tree, list.rows, list.titleColumn);
}

void TForm1::openTitleDialog()
{
    Form5->show();
    Form5->raise();
    Form5->activateWindow();
}

bool TForm1::StoreTitledEntry(const QString &title)
{
    if (!m_teacherAreaOpen)
        return true; // the area closed meanwhile: nothing is stored, the dialog goes
    const int tab = teacherTab();
    if (tab == 0 || tab == 1) {
        if (ChosenFileName.isEmpty()) {
            MessageBox::information(Form5, QStringLiteral("Информация"),
                                    QStringLiteral("Сначала выберите файл документа кнопкой «Добавить»: "
                                                   "запись без документа не сохраняется."));
            return false;
        }
        const DocumentList list = documentList(*m_tab5, tab);
        ProgramFolder = DocumentCache::documentsBase();
        Connection &connection = *DataModule2->ADOConnection1;
        if (connection.isServer()) {
            // The document and its entry in one transaction: every computer
            // finds the document its entry names.
            Transaction transaction(connection, {list.rows});
            const DocumentCache::Placed placed =
                DocumentCache::placeOnServer(connection.database(), ChosenFilePath, list.folder);
            storeEntry(list, placed.name, title);
            transaction.commit();
            DocumentCache::keep(ProgramFolder, placed.path, placed.content);
        } else {
            // The document first: an entry is never stored without it.
            const QString folder = ProgramFolder + list.folder;
            const QString placedPath = QDir(folder).filePath(QFileInfo(ChosenFilePath).fileName());
            const bool wasThere = QFileInfo::exists(placedPath);
            const QString name = Content::placeInFolder(ChosenFilePath, folder);
            try {
                storeEntry(list, name, title);
            } catch (...) {
                // A copy made for a row that was not stored is taken away again.
                if (!wasThere && QFileInfo(placedPath).canonicalFilePath() != QFileInfo(ChosenFilePath).canonicalFilePath())
                    QFile::remove(placedPath);
                throw;
            }
        }
        FillTreeFromColumn(list.tree, list.rows, list.titleColumn);
    }
    m_tab5->Button8->setEnabled(false);
    return true;
}
