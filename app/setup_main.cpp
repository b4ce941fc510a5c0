// praktika-setup: creates a new database and sets the administrator password.
#include "app/setup.h"
#include "app/setup_options.h"
#include "app/setup_spreadsheets.h"
#include "app/startup.h"
#include "data/errors.h"
#include "data/passwordhash.h"
#include "data/schema.h"
#include "data/serveraddress.h"
#include "data/settings.h"
#include "ui/controls/textrules.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Prompts and messages share this one stream on stderr, built at the first call, so they keep
// their order and stay out of the manual page text that main prints to stdout.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// A relative name such as the default praktika.db is made absolute, so that the message tells
// which folder the file is in. The file need not exist for this.
QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool stdinIsTerminal()
{
#ifdef Q_OS_WIN
    DWORD mode = 0;
    // The call fails when the handle is a pipe or a file, so its result is the answer; the mode
    // itself is not used.
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
#else
    return isatty(STDIN_FILENO);
#endif
}

// Reads the current mode and changes the echo bit alone, leaving the other terminal settings as
// they were. The mode belongs to the terminal, not to the process, so each switch off must be
// paired with a switch on, as prompt() does.
void setEcho(bool on)
{
#ifdef Q_OS_WIN
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, on ? (mode | ENABLE_ECHO_INPUT) : (mode & ~ENABLE_ECHO_INPUT));
#else
    termios t{};
    // Fails when stdin is no terminal; there is then no echo to change.
    if (tcgetattr(STDIN_FILENO, &t) != 0)
        return;
    if (on)
        t.c_lflag |= ECHO;
    else
        t.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
#endif
}

// False means that the input ended with nothing read, and then *out is left as it was. An empty
// line is a success with an empty string, and a last line with no line end still counts.
bool readLine(QString *out)
{
    std::string line;
    if (!std::getline(std::cin, line))
        return false;
    // Input piped from a file with Windows line ends keeps its '\r' after getline; left in, it
    // would become part of the password, "abc\r" instead of "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *out = QString::fromStdString(line);
    return true;
}

// End of input and an empty line both come back as an empty string, so a caller cannot tell them
// apart.
QString prompt(const QString &text)
{
    err() << text << Qt::flush;
    setEcho(false);
    QString value;
    const bool ok = readLine(&value);
    // Echo comes back before the result is looked at, so a failed read does not leave the terminal
    // silent.
    setEcho(true);
    // The user's Enter was not echoed, so the line end is written here; otherwise the next message
    // would follow on the prompt's own line.
    err() << Qt::endl;
    return ok ? value : QString();
}

// A new password: twice without echo on a terminal, else one line of stdin.
std::optional<QString> askPassword(const QString &what, bool fromStdin)
{
    QString password;
    // Piped input is taken once, without a repeat. Having no line at all is the failure here; an
    // empty line is returned as it is, and judging the text is left to the callers, which both
    // pass it to TextRules::passwordProblem.
    if (fromStdin || !stdinIsTerminal()) {
        if (!readLine(&password)) {
            err() << "Пароль не получен со стандартного ввода (" << what << ")." << Qt::endl;
            return std::nullopt;
        }
        return password;
    }
    password = prompt(what + QStringLiteral(": "));
    // The second prompt runs inside the comparison, after the first has been answered. Two empty
    // answers are equal too, so they pass on to the caller's check.
    if (password != prompt(QStringLiteral("Повторите пароль: "))) {
        err() << "Пароли не совпадают; ничего не изменено." << Qt::endl;
        return std::nullopt;
    }
    return password;
}

// The new administrator password, asked before anything else is done and
// checked against what the program's password box takes.
std::optional<QString> askAdminPassword(bool fromStdin)
{
    const auto typed = askPassword(QStringLiteral("Новый пароль администратора"), fromStdin);
    if (!typed)
        return std::nullopt;
    // An empty problem text means the password is accepted; otherwise the text goes into the
    // message as the reason. The empty result makes main stop with code 2.
    if (const QString problem = TextRules::passwordProblem(*typed); !problem.isEmpty()) {
        err() << "Пароль не принят: " << problem << "; ничего не изменено." << Qt::endl;
        return std::nullopt;
    }
    return typed;
}

// Returns the exit code for main. The password must have been through askAdminPassword already, as
// nothing is checked here.
int setPassword(const QString &password, bool system)
{
    const auto scope = system ? Settings::Scope::System : Settings::Scope::User;
    if (!Settings::setAdminPasswordHash(PasswordHash::make(password), scope)) {
        err() << "Не удалось записать настройки в «" << Settings::fileName(scope) << "»." << Qt::endl;
        return 1;
    }
    err() << "Пароль администратора сохранён (только его хеш) в «" << Settings::fileName(scope) << "»."
          << Qt::endl;
    // The user's password has been saved, but it has no effect while the system file exists. That
    // is a warning and not a failure, so the code stays 0.
    if (!system && Settings::systemFileExists())
        err() << "Внимание: есть общесистемный файл настроек «" << Settings::fileName(Settings::Scope::System)
              << "»; пока он есть, действует только пароль из него (его задаёт «praktika-setup --set-password "
                 "--system»)."
              << Qt::endl;
    return 0;
}

// What to run on each students' computer for a server made or upgraded.
void printComputerCommand(const QString &url, const Setup::ServerLogins &logins)
{
    const ServerAddress a = ServerAddress::parse(url, false);
    QString address = QStringLiteral("postgresql://%1:%2/%3").arg(a.host).arg(a.port).arg(a.database);
    QStringList query;
    // The teacher's login is added when it differs from the one a default ServerAddress has, and
    // sslmode when the address gave one. With teacher anna and sslmode require the address ends in
    // ?teacher=anna&sslmode=require. The quotes around it in the printed command keep the shell
    // from taking '&' as its own sign.
    if (logins.teacher != ServerAddress().teacher)
        query << QStringLiteral("teacher=") + logins.teacher;
    if (!a.sslMode.isEmpty())
        query << QStringLiteral("sslmode=") + a.sslMode;
    if (!query.isEmpty())
        address += u'?' + query.join(u'&');
    err() << "На каждом компьютере учеников выполните (будет спрошен пароль учителя):" << Qt::endl
          << "  sudo praktika-setup --system --use-server '" << address << "'" << Qt::endl;
}

// This computer gets a login of its own on the server, made by the teacher's.
int useServerHere(const QString &url, bool fromStdin, bool system)
{
    // Returns 2 when no password could be read, 1 when the server or the settings file refuses,
    // and 0 when done. The server comes first because the settings are written from what
    // enrolComputer returns.
    QString teacherPassword;
    if (fromStdin || !stdinIsTerminal()) {
        if (!readLine(&teacherPassword)) {
            err() << "Пароль учителя не получен со стандартного ввода." << Qt::endl;
            return 2;
        }
    } else {
        teacherPassword = prompt(QStringLiteral("Пароль учителя на сервере: "));
    }
    const auto scope = system ? Settings::Scope::System : Settings::Scope::User;
    // This name is also compared with the one in the settings. Settings that carry another
    // computer's name do not count as this computer's own, and a login is then asked for as new,
    // not renewed.
    const QString host = QSysInfo::machineHostName();
    // Settings made here before: the login is this computer's own, and gets a new password.
    const bool renew = !Settings::database().isEmpty() && Settings::databaseComputer() == host;
    // Made afresh on each run. The same value goes to the server with the login and into the
    // settings below; the two must agree or the program could not log in.
    const QString secret = PasswordHash::randomSecret();
    Setup::ComputerLogin made;
    try {
        made = Setup::enrolComputer(url, teacherPassword, host, secret, renew);
    } catch (const PraktikaError &e) {
        err() << "Настройки не изменены: " << e.message() << Qt::endl;
        return 1;
    }
    // Reached only after the server has made the login. What is passed on for storing is the
    // computer's own secret; the teacher's password is not among the arguments.
    if (!Settings::setComputerDatabase(made.setting, secret, made.computer, scope)) {
        err() << "Не удалось записать настройки в «" << Settings::fileName(scope)
              << "»; повторите команду с правами администратора." << Qt::endl;
        return 1;
    }
    err() << "Для компьютера «" << host << "» на сервере создан пользователь «" << made.login
          << "»; программа будет работать с базой данных на сервере. Настройки записаны в «"
          << Settings::fileName(scope) << "»." << Qt::endl;
    if (!system && Settings::systemFileExists())
        err() << "Внимание: есть общесистемный файл настроек «" << Settings::fileName(Settings::Scope::System)
              << "»; пока он есть, действуют только его настройки (их записывает «praktika-setup --system "
                 "--use-server …»)."
              << Qt::endl;
    return 0;
}

} // namespace

// The modes are tried in a fixed order: manual page, --server, --use-server, then work on a local
// file. The first three return, so local options given along with them are not carried out. The
// branches below return 2 for missing or refused input, 1 for work that failed and 0 for success.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    installTranslations(); // the help's own words ("Usage", "Options") in Russian
    // Both names are set before the option table is built: its constructor asks Settings for the
    // system file's name, and Qt forms its default settings paths from these names.
    QCoreApplication::setOrganizationName(QStringLiteral("praktika"));
    QCoreApplication::setApplicationName(QStringLiteral("praktika"));

    // With --server, "--new-database" names no file: it stands alone.
    QStringList arguments = QCoreApplication::arguments();
    bool newServerDatabase = false;
    if (arguments.contains(QStringLiteral("--server"))) {
        const qsizetype at = arguments.indexOf(QStringLiteral("--new-database"));
        // --new-database is declared with a value, so in "--server URL --new-database --sample"
        // the parser would take "--sample" as the file name. Here it is at index 3 and the next
        // word starts with '-', so it is removed and remembered in the flag. Followed by a plain
        // word, it stays for the parser. Index 0 is the program and -1 means not found, hence at >
        // 0; the size test must come before arguments[at + 1].
        if (at > 0 && (at + 1 >= arguments.size() || arguments[at + 1].startsWith(u'-'))) {
            arguments.removeAt(at);
            newServerDatabase = true;
        }
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Подготовка программы «Практические материалы по казахскому языку»: "
        "создание базы данных и пароль администратора."));
    parser.addHelpOption();
    const Setup::CommandLine o;
    parser.addOptions(o.all());
    // Takes the edited list, not the application's own. It ends the program itself for --help, an
    // unknown option or a missing value, so the code below sees well-formed options only.
    parser.process(arguments);
    if (parser.isSet(o.manPage)) {
        QTextStream(stdout) << Setup::manPageOptions(o);
        return 0;
    }

    if (parser.isSet(o.server)) {
        Setup::ServerLogins logins;
        logins.computers = parser.value(o.computersGroup);
        logins.teacher = parser.value(o.teacherLogin);
        const QString documents = Setup::defaultDocumentsFolder();
        if (parser.isSet(o.upgrade)) {
            // Receives the schema version found on the server before the upgrade, and the replies
            // below are chosen by it. A version not below ServerSchemaVersion means there was
            // nothing to do.
            int from = 0;
            try {
                from = Setup::upgradeServerDatabase(parser.value(o.server), Settings::databasePassword(), documents,
                                                    logins, parser.value(o.studentLogin));
            } catch (const PraktikaError &e) {
                err() << e.message() << Qt::endl;
                return 1;
            }
            if (from >= Schema::ServerSchemaVersion) {
                err() << "База данных на сервере уже обновлена; ничего не изменено." << Qt::endl;
                return 0;
            }
            // From version 2 on, the computers' logins stay valid. From an older version the
            // shared student login loses its rights, so the command for setting up each computer
            // has to be printed.
            if (from >= 2) {
                // The computers keep their logins and settings.
                err() << "База данных на сервере обновлена; компьютеры учеников настраивать заново не нужно."
                      << Qt::endl;
                return 0;
            }
            err() << "База данных на сервере обновлена. Пользователь учеников «" << parser.value(o.studentLogin)
                  << "» больше не имеет прав на её таблицы." << Qt::endl;
            printComputerCommand(parser.value(o.server), logins);
            return 0;
        }
        // The flag is false when --new-database was followed by a file name, so "--server URL
        // --new-database x.db" without --sample ends here too.
        if (!newServerDatabase && !parser.isSet(o.sample)) {
            err() << "С --server укажите --sample (учебный курс), --new-database (пустая база) или --upgrade."
                  << Qt::endl;
            return 2;
        }
        // An empty folder stands for a database without the course, here and in the message after
        // creation. --course counts only together with --sample.
        const QString folder = parser.isSet(o.sample)
                                   ? (parser.isSet(o.course) ? parser.value(o.course) : Setup::defaultCourseFolder())
                                   : QString();
        const auto teacherPassword = askPassword(
            QStringLiteral("Пароль учителя «%1» (пароль администратора в программе)").arg(logins.teacher),
            parser.isSet(o.passwordStdin));
        if (!teacherPassword)
            return 2;
        // The teacher types it into the program's password box.
        if (const QString problem = TextRules::passwordProblem(*teacherPassword); !problem.isEmpty()) {
            err() << "Пароль учителя не принят: " << problem << "; база данных на сервере не создана." << Qt::endl;
            return 2;
        }
        logins.teacherPassword = *teacherPassword;
        try {
            // Two passwords are in play: the one from the settings opens the connection for
            // creating the database, while logins.teacherPassword is for the teacher's login. The
            // latter has been checked by now, so a refused one leaves the server untouched.
            Setup::createServerDatabase(parser.value(o.server), Settings::databasePassword(), folder, documents, logins);
        } catch (const PraktikaError &e) {
            err() << e.message() << Qt::endl;
            return 1;
        }
        err() << "База данных на сервере создана" << (folder.isEmpty() ? "." : " и заполнена учебным курсом.")
              << Qt::endl
              << "Группа компьютеров «" << logins.computers << "» и пользователь учителя «" << logins.teacher
              << "» созданы с их правами." << Qt::endl;
        printComputerCommand(parser.value(o.server), logins);
        return 0;
    }

    if (parser.isSet(o.useServer))
        return useServerHere(parser.value(o.useServer), parser.isSet(o.passwordStdin), parser.isSet(o.system));

    // Database, password and spreadsheet work can be combined in one run. --sample alone is enough
    // to ask for a new database, under the default name.
    const bool wantsDb = parser.isSet(o.newDb) || parser.isSet(o.sample);
    // --password-stdin asks for a new password by itself, without --set-password.
    const bool wantsPassword = parser.isSet(o.password) || parser.isSet(o.passwordStdin);
    const bool wantsSheets = parser.isSet(o.importWords) || parser.isSet(o.importQuestions) ||
                             parser.isSet(o.exportWords) || parser.isSet(o.exportQuestions) ||
                             parser.isSet(o.exportResults);
    if (!wantsDb && !wantsPassword && !parser.isSet(o.restore) && !wantsSheets) {
        // Does not return: it prints the help and ends the program with code 2.
        parser.showHelp(2);
    }
    std::optional<QString> newPassword;
    // The assignment is inside the condition and runs only when a password is wanted. Otherwise
    // newPassword stays empty, which the end of main takes as nothing to save.
    if (wantsPassword && !(newPassword = askAdminPassword(parser.isSet(o.passwordStdin))))
        return 2;

    if (parser.isSet(o.restore)) {
        // --new-database is not looked at here: without --database the restore goes to praktika.db
        // in the current folder, even if the same command names a new file.
        const QString file = parser.isSet(o.database) ? parser.value(o.database) : QStringLiteral("praktika.db");
        QString before;
        try {
            // Returns the name under which the previous database was kept, or an empty string when
            // there is none to report.
            before = Setup::restoreDatabase(file, parser.value(o.restore));
        } catch (const PraktikaError &e) {
            err() << "База данных не восстановлена: " << e.message() << Qt::endl;
            return 1;
        }
        err() << "База данных «" << shownPath(file) << "» восстановлена из копии «" << shownPath(parser.value(o.restore))
              << "»; копия осталась на месте." << Qt::endl;
        if (!before.isEmpty())
            err() << "Прежняя база данных сохранена в «" << shownPath(before) << "»." << Qt::endl;
    }

    if (wantsDb) {
        const QString file = parser.isSet(o.newDb) ? parser.value(o.newDb) : QStringLiteral("praktika.db");
        const QString folder = parser.isSet(o.sample)
                                   ? (parser.isSet(o.course) ? parser.value(o.course) : Setup::defaultCourseFolder())
                                   : QString();
        try {
            // A failure returns at once, so neither the spreadsheet work nor the saving of the
            // password is reached.
            Setup::createDatabase(file, folder);
        } catch (const PraktikaError &e) {
            err() << e.message() << Qt::endl;
            return 1;
        }
        err() << "База данных «" << file << "» создана" << (folder.isEmpty() ? "." : " и заполнена учебным курсом.")
              << Qt::endl;
    }
    if (wantsSheets) {
        // --database wins over --new-database. "--new-database a.db --import-words w.csv" imports
        // into a.db; adding "--database b.db" sends the words to b.db.
        const QString file = parser.isSet(o.database) ? parser.value(o.database)
                             : parser.isSet(o.newDb)  ? parser.value(o.newDb)
                                                    : QStringLiteral("praktika.db");
        Setup::SpreadsheetWork work;
        // An option that was not given yields an empty string, which runSpreadsheetWork reads as
        // nothing to do for that field.
        work.importWords = parser.value(o.importWords);
        work.importQuestions = parser.value(o.importQuestions);
        work.exportWords = parser.value(o.exportWords);
        work.exportQuestions = parser.value(o.exportQuestions);
        work.exportResults = parser.value(o.exportResults);
        // With --database the work may go to a file other than the one just made, so it is then
        // treated as holding data and is copied before an import.
        work.databaseJustCreated = wantsDb && !parser.isSet(o.database);
        if (const int rc = Setup::runSpreadsheetWork(file, work, err()); rc != 0)
            return rc;
    }
    // Saved last: if an earlier step failed, main has already returned and the old password stays
    // in force.
    if (newPassword)
        return setPassword(*newPassword, parser.isSet(o.system));
    return 0;
}
