// The browser engine behind the document viewer, in a module of its own: the
// program loads it on the first document shown, so that start-up does not
// pay for loading the engine's libraries.
#include "content/webview/webview.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

extern "C" {

Q_DECL_EXPORT QWidget *praktika_webview_create(QWidget *parent, const WebView::NotShown &notShown)
{
    auto *view = new QWebEngineView(parent);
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
