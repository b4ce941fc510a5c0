#include "content/documentviewer.h"

#include "content/documents.h"

#include <QLibrary>
#include <QPalette>
#include <QVBoxLayout>

namespace {

struct Engine
{
    using Create = QWidget *(*)(QWidget *parent);
    using Navigate = void (*)(QWidget *view, const QUrl &url);
    Create create = nullptr;
    Navigate navigate = nullptr;
};

// Loaded once, from beside the program; stays loaded for the rest of the run.
const Engine &engine()
{
    static Engine loaded;
    if (loaded.create)
        return loaded;
    QLibrary module(Content::programFolder() + QStringLiteral("praktika_webview"));
    module.setLoadHints(QLibrary::PreventUnloadHint);
    auto create = reinterpret_cast<Engine::Create>(module.resolve("praktika_webview_create"));
    auto navigate = reinterpret_cast<Engine::Navigate>(module.resolve("praktika_webview_navigate"));
    if (!create || !navigate)
        throw ViewerError(QStringLiteral("Просмотр документов недоступен: не удалось загрузить модуль "
                                         "«praktika_webview» из папки программы (%1).")
                              .arg(module.errorString()));
    loaded.create = create;
    loaded.navigate = navigate;
    return loaded;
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

void DocumentViewer::Navigate(const QString &path)
{
    const Engine &browser = engine();
    if (!m_view) {
        m_view = browser.create(this);
        layout()->addWidget(m_view);
    }
    m_url = QUrl::fromLocalFile(path);
    browser.navigate(m_view, m_url);
}
