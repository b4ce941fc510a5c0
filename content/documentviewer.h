#pragma once

#include "content/documents.h"
#include "data/errors.h"

#include <QUrl>
#include <QVariant>
#include <QWidget>

// The browser engine cannot be loaded.
class ViewerError : public PraktikaError
{
public:
    using PraktikaError::PraktikaError;
};

// The embedded document viewer: shows the document at a file path and
// nothing else. The browser engine is loaded and its view made on the first
// document, so that start-up does not pay for them; until then the viewer
// is empty. Where a document cannot be shown, a short page of the program
// takes its place, naming the document and what is wrong, so that the
// document shown before never stays in view under another title.
class DocumentViewer : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentViewer(QWidget *parent = nullptr);
    ~DocumentViewer() override;

    // The document replaces what was shown; the caller does not wait for it.
    // Throws ViewerError when the browser engine is missing.
    void Navigate(const QString &path);

    // The document of a row: its stored file below folder of programFolder,
    // shown only where Content::viewerDocument allows it; title names it on
    // the program's page. A null file fails with ConversionError before
    // anything changes.
    void showDocument(const QString &title, const QString &programFolder, const QString &folder,
                      const QVariant &file);

    // The address of the document last asked for; empty while the viewer is empty.
    QUrl url() const { return m_url; }
    // What the program's page shown in the document's place says; empty
    // while the document itself is shown.
    QString problem() const { return m_problem; }
    // The browser view (a QWebEngineView); null until the first document.
    QWidget *view() const { return m_view; }

private:
    QWidget *ensureView();
    void open(const QString &path, const QString &document, const QString &file, const QString &folder,
              Content::DocumentFault fault);
    void showProblem(const QString &problem);
    void engineDidNotShow(const QUrl &url);

    QWidget *m_view = nullptr;
    QUrl m_url;
    QString m_document; // the name the program's page gives the document
    QString m_file;     // as stored
    QString m_folder;
    QString m_problem;
};
