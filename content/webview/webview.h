#pragma once

// The calls between the document viewer and the module that holds the
// browser engine, which the viewer loads by name.

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace WebView {

// The engine did not show the document at url: it would only have offered it
// for download, or it could not load it.
using NotShown = std::function<void(const QUrl &url)>;

using Create = QWidget *(*)(QWidget *parent, const NotShown &notShown);
using Navigate = void (*)(QWidget *view, const QUrl &url);
using ShowHtml = void (*)(QWidget *view, const QString &html);

} // namespace WebView
