// The browser engine behind the document viewer, in a module of its own: the
// program loads it on the first document shown, so that start-up does not
// pay for loading the engine's libraries.
#include <QUrl>
#include <QWebEngineView>

extern "C" {

Q_DECL_EXPORT QWidget *praktika_webview_create(QWidget *parent)
{
    return new QWebEngineView(parent);
}

Q_DECL_EXPORT void praktika_webview_navigate(QWidget *view, const QUrl &url)
{
    static_cast<QWebEngineView *>(view)->setUrl(url);
}

} // extern "C"
