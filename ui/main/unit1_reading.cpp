// The tabs "Задания" and "Тексты".
#include "ui/main/unit1.h"

#include "ui_tabsheet1.h"
#include "ui_tabsheet2.h"

#include "content/documentcache.h"
#include "content/documents.h"
#include "content/documentviewer.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "office/office.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/pictures.h"
#include "ui/controls/topictree.h"
#include "ui/main/documentpreview.h"

namespace {

// A click on a title: its document in the tab's viewer, over the picture.
void showDocument(TForm1 &form, TopicTree *tree, QWidget *panel, DocumentViewer *viewer, RowSource *rows,
                  const QString &column, const QString &folder)
{
    const std::optional<QString> chosen = tree->selectedText();
    if (!chosen)
        return; // a click with no node selected does nothing
    panel->show();
    form.CurrentSelection = *chosen;
    form.ProgramFolder = DocumentCache::documentsBase();
    previewDocument(viewer, rows, column, form.CurrentSelection, form.ProgramFolder, folder);
}

// The document of the title last chosen, opened in the word processor. The
// path goes as it is, null included: the word processor judges it.
void openInWordProcessor(TForm1 &form, RowSource *rows, const QString &column, const QString &folder)
{
    rows->locate(column, form.CurrentSelection, TitleSearch);
    const std::unique_ptr<office::Application> application = office::createApplication();
    form.ProgramFolder = DocumentCache::documentsBase();
    const QVariant file = rows->value(QStringLiteral("file"));
    // A name that leads out of the documents' folder opens nothing there either.
    if (!file.isNull()
        && Content::viewerDocument(form.ProgramFolder, folder, file).fault == Content::DocumentFault::OutsideFolder)
        throw DocumentError(Content::faultText(Content::DocumentFault::OutsideFolder, file.toString(), folder));
    const QVariant path = Content::documentPath(form.ProgramFolder, folder, file);
    application->documents()->open(path);
}

} // namespace

void TForm1::connectAssignmentsTab()
{
    m_tab1->BitBtn1->setIcon(printerIcon());
    ErrorGuard::connect(m_tab1->TreeView1, &TopicTree::Click, this, &TForm1::TreeView1Click);
    ErrorGuard::connect(m_tab1->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    ErrorGuard::connect(m_tab1->Button14, &QPushButton::clicked, this, &TForm1::Button13Click);
}

void TForm1::connectTextsTab()
{
    m_tab2->BitBtn2->setIcon(printerIcon());
    ErrorGuard::connect(m_tab2->TreeView2, &TopicTree::Click, this, &TForm1::TreeView2Click);
    ErrorGuard::connect(m_tab2->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    ErrorGuard::connect(m_tab2->Button15, &QPushButton::clicked, this, &TForm1::Button13Click);
}

void TForm1::TreeView1Click()
{
    showDocument(*this, m_tab1->TreeView1, m_tab1->Panel9, m_tab1->WebBrowser1, DataModule2->tblTeoria,
                 QStringLiteral("glava"), Content::assignmentsFolder());
}

void TForm1::TreeView2Click()
{
    showDocument(*this, m_tab2->TreeView2, m_tab2->Panel2, m_tab2->WebBrowser2, DataModule2->tblGlava,
                 QStringLiteral("tema"), Content::textsFolder());
}

void TForm1::BitBtn1Click()
{
    openInWordProcessor(*this, DataModule2->tblTeoria, QStringLiteral("glava"), Content::assignmentsFolder());
}

void TForm1::BitBtn2Click()
{
    openInWordProcessor(*this, DataModule2->tblGlava, QStringLiteral("tema"), Content::textsFolder());
}

void TForm1::textsTabEntered()
{
    m_tab2->Panel2->hide();
}

void TForm1::refillTextsTree()
{
    FillTreeFromColumn(m_tab2->TreeView2, DataModule2->tblGlava, QStringLiteral("tema"));
}
