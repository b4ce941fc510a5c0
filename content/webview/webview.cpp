// The browser engine behind the document viewer, in a module of its own: the
// program loads it on the first document shown, so that start-up does not
// pay for loading the engine's libraries.
#include "content/webview/webview.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Qt 6.4's engine describes its start in this category, reading the format
// of the shared OpenGL context that it takes to be there: without one it
// would crash, so the description is left out.
void quietEngineStart(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0) {
        category->setEnabled(QtDebugMsg, false);
        category->setEnabled(QtInfoMsg, false);
    }
}

// A lesson's menu: back and forth, the page read again, copying from it.
// The engine's own also saved the page and showed its source, each of which
// took the lesson's place in the view.
void offerLessonMenu(QWebEngineView *view)
{
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint &at) {
        QWebEnginePage *page = view->page();
        auto *menu = new QMenu(view);
        menu->setObjectName(QStringLiteral("LessonMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const QWebEnginePage::WebAction action : {QWebEnginePage::Back, QWebEnginePage::Forward,
                                                       QWebEnginePage::Reload})
            menu->addAction(page->action(action));
        menu->addSeparator();
        QAction *copy = page->action(QWebEnginePage::Copy);
        copy->setEnabled(page->hasSelection());
        menu->addAction(copy);
        menu->addAction(page->action(QWebEnginePage::SelectAll));
        menu->popup(view->mapToGlobal(at));
    });
}

} // namespace

extern "C" {

Q_DECL_EXPORT QWidget *praktika_webview_create(QWidget *parent, const WebView::NotShown &notShown)
{
    // The program shares no OpenGL context, so that start-up does not load
    // the system's GL driver: the views draw in software and the engine
    // composites the pages in software, set before the first view is made.
    static const bool drawnInSoftware = [] {
        QQuickWindow::setSceneGraphBackend(QStringLiteral("software"));
        // On X, Qt loads the GL driver (Mesa's with its compiler, 50 MB) the
        // first time anyone asks whether there is OpenGL, as the engine does:
        // Qt settles that here, without GL, unless the user chose otherwise.
        if (QGuiApplication::platformName() == u"xcb" && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
            qputenv("QT_XCB_GL_INTEGRATION", "none");
            QOpenGLContext::supportsThreadedOpenGL();
            qunsetenv("QT_XCB_GL_INTEGRATION");
        }
        previousFilter = QLoggingCategory::installFilter(quietEngineStart);
        return true;
    }();
    Q_UNUSED(drawnInSoftware);
    auto *view = new QWebEngineView(parent);
    offerLessonMenu(view);
    QWebEngineSettings *settings = view->settings();
    // The program says in its own words what it cannot show.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // PDF documents are shown by the engine's own PDF viewer.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);

    QWebEnginePage *page = view->page();
    // A file the engine cannot show turns into a download; nothing is saved.
    QObject::connect(page->profile(), &QWebEngineProfile::downloadRequested, view,
                     [page, notShown](QWebEngineDownloadRequest *download) {
                         if (download->page() != page)
                             return;
                         download->cancel();
                         notShown(download->url());
                     });
    QObject::connect(page, &QWebEnginePage::loadingChanged, view, [notShown](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            notShown(info.url());
    });
    return view;
}

Q_DECL_EXPORT void praktika_webview_navigate(QWidget *view, const QUrl &url)
{
    static_cast<QWebEngineView *>(view)->setUrl(url);
}

Q_DECL_EXPORT void praktika_webview_show_html(QWidget *view, const QString &html)
{
    static_cast<QWebEngineView *>(view)->setHtml(html);
}

} // extern "C"
