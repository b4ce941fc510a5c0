#pragma once

#include "data/errors.h"

#include <QUrl>
#include <QWidget>

// The browser engine cannot be loaded.
class ViewerError : public PraktikaError
{
public:
    using PraktikaError::PraktikaError;
};

// The embedded document viewer: shows the document at a file path and
// nothing else. The browser engine is loaded and its view made on the first
// Navigate, so that start-up does not pay for them; until then the viewer
// is empty.
class DocumentViewer : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentViewer(QWidget *parent = nullptr);
    ~DocumentViewer() override;

    // The document replaces what was shown; the caller does not wait for it.
    // Throws ViewerError when the browser engine is missing.
    void Navigate(const QString &path);

    // The address last handed to Navigate; empty while the viewer is empty.
    QUrl url() const { return m_url; }
    // The browser view (a QWebEngineView); null until the first Navigate.
    QWidget *view() const { return m_view; }

private:
    QWidget *m_view = nullptr;
    QUrl m_url;
};
