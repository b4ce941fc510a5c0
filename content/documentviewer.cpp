#include "content/documentviewer.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWebEngineView>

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

void DocumentViewer::Navigate(const QString &path)
{
    if (!m_view) {
        m_view = new QWebEngineView(this);
        layout()->addWidget(m_view);
    }
    m_url = QUrl::fromLocalFile(path);
    m_view->setUrl(m_url);
}
