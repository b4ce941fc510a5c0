/*
 * Shows a document in a browser view whose engine is resolved at run time from a library beside
 * the program. Both public entry points work out a fault and hand it to one routine, which makes
 * the view if needed, records what was asked for, then navigates or puts up a problem page. The
 * engine reports failures through a callback; a report is matched against the recorded address
 * before the same kind of page replaces the document.
 */
#include "content/documentviewer.h"

#include "content/documents.h"
#include "content/webview/webview.h"
#include "data/values.h"

#include <QFileInfo>
#include <QLibrary>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

namespace {

struct Engine
{
    WebView::Create create = nullptr;
    WebView::Navigate navigate = nullptr;
    WebView::ShowHtml showHtml = nullptr;
};

// Loaded once, from beside the program; stays loaded for the rest of the run.
const Engine &engine()
{
    static Engine loaded;
    // A set create pointer means the whole table is filled; after a failed load it is still null,
    // so the next call tries again.
    if (loaded.create)
        return loaded;
    QLibrary module(Content::programFolder() + QStringLiteral("praktika_webview"));
    module.setLoadHints(QLibrary::PreventUnloadHint);
    auto create = reinterpret_cast<WebView::Create>(module.resolve("praktika_webview_create"));
    auto navigate = reinterpret_cast<WebView::Navigate>(module.resolve("praktika_webview_navigate"));
    auto showHtml = reinterpret_cast<WebView::ShowHtml>(module.resolve("praktika_webview_show_html"));
    if (!create || !navigate || !showHtml)
        throw ViewerError(QStringLiteral("Просмотр документов недоступен: не удалось загрузить модуль "
                                         "«praktika_webview» из папки программы (%1).")
                              .arg(module.errorString()));
    // Stored once all three calls are found, so that a library lacking one of them does not pass
    // for loaded next time.
    loaded.create = create;
    loaded.navigate = navigate;
    loaded.showHtml = showHtml;
    return loaded;
}

QString problemPage(const QString &heading, const QString &text)
{
    // The two-argument arg() replaces both places in one pass: a "%2" inside a document's name
    // stays as it is.
    return QStringLiteral("<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body { font-family: sans-serif; margin: 2em; color: #222; }"
                          " h1 { font-size: 1.3em; }</style></head>"
                          "<body><h1>%1</h1><p>%2</p></body></html>")
        .arg(heading.toHtmlEscaped(), text.toHtmlEscaped());
}

} // namespace

DocumentViewer::DocumentViewer(QWidget *parent) : QWidget(parent)
{
    // Empty, as a browser without a page looks.
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

DocumentViewer::~DocumentViewer() = default;

QWidget *DocumentViewer::ensureView()
{
    const Engine &browser = engine();
    if (!m_view) {
        // The callback is handed to the engine's view; the guarded pointer turns a report that
        // comes after the viewer is gone into nothing.
        const QPointer<DocumentViewer> self(this);
        m_view = browser.create(this, [self](const QUrl &url) {
            if (self)
                self->engineDidNotShow(url);
        });
        layout()->addWidget(m_view);
    }
    return m_view;
}

void DocumentViewer::Navigate(const QString &path)
{
    const QFileInfo info(path);
    open(path, info.fileName(), info.fileName(), info.absolutePath(), Content::fileFault(path));
}

void DocumentViewer::showDocument(const QString &title, const QString &programFolder, const QString &folder,
                                  const QVariant &file)
{
    const Content::ViewerDocument document = Content::viewerDocument(programFolder, folder, file);
    open(document.path, title, Values::asText(file), programFolder + folder, document.fault);
}

void DocumentViewer::open(const QString &path, const QString &document, const QString &file,
                          const QString &folder, Content::DocumentFault fault)
{
    // Comes first because it can throw: the fields then still describe the document asked for
    // before.
    ensureView();
    m_url = QUrl::fromLocalFile(path);
    m_document = document;
    m_file = file;
    m_folder = folder;
    // Cleared before navigating, since a failure report is ignored while a problem is set.
    m_problem.clear();
    if (fault != Content::DocumentFault::None)
        showProblem(Content::faultText(fault, file, folder));
    else
        engine().navigate(m_view, m_url);
}

void DocumentViewer::showProblem(const QString &problem)
{
    m_problem = problem;
    engine().showHtml(m_view, problemPage(QStringLiteral("Документ «%1» не показан").arg(m_document), problem));
}

void DocumentViewer::engineDidNotShow(const QUrl &url)
{
    // If A is asked for and then B, A's late failure carries A's address and is dropped. A second
    // report for B finds the problem already set.
    if (url != m_url || !m_problem.isEmpty())
        return; // an older request, or a link followed inside the document
    // The file is looked at again, as it may have gone since the request; when nothing is wrong
    // with it, the engine is what could not show it.
    Content::DocumentFault fault = Content::fileFault(m_url.toLocalFile());
    if (fault == Content::DocumentFault::None)
        fault = Content::DocumentFault::CannotShow;
    showProblem(Content::faultText(fault, m_file, m_folder));
}
