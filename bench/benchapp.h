#pragma once

// What every benchmark program sets up before its QApplication.

#include <QString>
#include <QtGlobal>

#include <cstdio>

// Offscreen, unless the caller chose a platform.
inline void drawOffscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The headless platform's notes (no raise(), ...) would drown the figures:
// only what is worse than a warning is printed.
inline void printOnlyFailures()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtWarningMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
}
