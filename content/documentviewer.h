#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

// The embedded document viewer: shows the document at a file path and
// nothing else. The web view itself is made on the first Navigate, so that
// start-up does not pay for the browser engine; until then the viewer is
// empty.
class DocumentViewer : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentViewer(QWidget *parent = nullptr);
    ~DocumentViewer() override;

    // The document replaces what was shown; the caller does not wait for it.
    void Navigate(const QString &path);

    // The address last handed to Navigate; empty while the viewer is empty.
    QUrl url() const { return m_url; }
    // Null until the first Navigate.
    QWebEngineView *view() const { return m_view; }

private:
    QWebEngineView *m_view = nullptr;
    QUrl m_url;
};
