#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace Setup {

// The setup command's options, in the order its --help lists them: one table
// that the help and the manual page are both made from.
struct CommandLine
{
    CommandLine();
    // Every option, the hidden one too.
    QList<QCommandLineOption> all() const;

    QCommandLineOption newDb, sample, course, password, passwordStdin, system, restore, database;
    QCommandLineOption importWords, importQuestions, exportWords, exportQuestions, exportResults;
    QCommandLineOption server, computersGroup, teacherLogin, upgrade, studentLogin, useServer;
    // Not in the help: prints the OPTIONS section of the manual page.
    QCommandLineOption manPage;
};

// The OPTIONS section of the manual page in roff: the help options and
// every option of the help, with its value and its text.
QString manPageOptions(const CommandLine &options);

} // namespace Setup
