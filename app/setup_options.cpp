/*
 * Holds the setup command's options as one set of QCommandLineOption objects and turns them into
 * roff text for the manual page. The constructor fixes their names, texts, value names and
 * defaults, and all() hands them out as a list. That list feeds both the parser in main and
 * manPageOptions, so a text changed here changes in the help and in the manual alike. For the
 * manual, each option passes through item(), which lays out one entry and has roff() escape its
 * parts.
 */
#include "app/setup_options.h"

#include "app/setup.h"
#include "data/settings.h"

namespace Setup {

// An option with a value name takes a value; the others are plain switches. Only computersGroup,
// teacherLogin and studentLogin have a parser default, so value() returns something for them even
// when they are not given. The praktika.db and course defaults named in the texts are applied by
// main, and value() is empty there. The group and teacher defaults come from ServerLogins, for
// text and value alike, but praktika_student is written twice and both places must change
// together. Members are initialized in the header's order; none reads another.
CommandLine::CommandLine()
    : newDb(QStringLiteral("new-database"),
            QStringLiteral("Создать новую базу данных <файл> (по умолчанию praktika.db в текущей папке)."),
            QStringLiteral("файл"))
    , sample(QStringLiteral("sample"), QStringLiteral("Заполнить новую базу учебным курсом."))
    , course(QStringLiteral("course"), QStringLiteral("Папка учебного курса (по умолчанию course рядом с программой)."),
             QStringLiteral("папка"))
    , password(QStringLiteral("set-password"),
               QStringLiteral("Задать пароль администратора (вводится дважды без отображения)."))
    , passwordStdin(QStringLiteral("password-stdin"),
                    QStringLiteral("Прочитать пароль одной строкой со стандартного ввода."))
    , system(QStringLiteral("system"),
             QStringLiteral("Записать пароль в общесистемный файл настроек %1 (нужны права "
                            "администратора); пока этот файл есть, пароли пользователей не действуют.")
                 .arg(Settings::fileName(Settings::Scope::System)))
    , restore(QStringLiteral("restore"),
              QStringLiteral("Восстановить базу данных из резервной копии <копия> (файл "
                             "praktika.db.ГГГГ-ММ-ДД.bak); прежняя база сначала копируется рядом под своим "
                             "именем. Пока база открыта в программе, восстановление не выполняется."),
              QStringLiteral("копия"))
    , database(QStringLiteral("database"),
               QStringLiteral("База данных для --restore, --import-words, --import-questions, "
                              "--export-words, --export-questions и --export-results (по умолчанию "
                              "praktika.db в текущей папке или "
                              "база, созданная той же командой)."),
               QStringLiteral("файл"))
    , importWords(QStringLiteral("import-words"),
                  QStringLiteral("Добавить слова из таблицы <файл> (CSV, ODS или XLSX; первая "
                                 "строка — заголовки «Казахский», «Русский», «Раздел»)."),
                  QStringLiteral("файл"))
    , importQuestions(QStringLiteral("import-questions"),
                      QStringLiteral("Добавить вопросы теста из таблицы <файл> (заголовки "
                                     "«Вопрос», «Ответ A» … «Ответ E», «Правильный ответ»); "
                                     "номера продолжают нумерацию."),
                      QStringLiteral("файл"))
    , exportWords(QStringLiteral("export-words"),
                  QStringLiteral("Сохранить все слова в <файл>; формат по расширению: .csv, .ods или .xlsx."),
                  QStringLiteral("файл"))
    , exportQuestions(QStringLiteral("export-questions"),
                      QStringLiteral("Сохранить вопросы теста в <файл> (.csv, .ods или .xlsx)."),
                      QStringLiteral("файл"))
    , exportResults(QStringLiteral("export-results"),
                    QStringLiteral("Сохранить журнал результатов в <файл> (.csv, .ods или .xlsx)."),
                    QStringLiteral("файл"))
    , server(QStringLiteral("server"),
             QStringLiteral("Создать базу данных на сервере PostgreSQL <адрес> "
                            "(postgresql://сервер:5432/база?user=имя) вместе с --sample или "
                            "--new-database; пароль берётся из настройки DatabasePassword."),
             QStringLiteral("адрес"))
    , computersGroup(QStringLiteral("computers"),
                     QStringLiteral("С --server: группа пользователей сервера, в которую "
                                    "входят пользователи компьютеров учеников (по умолчанию %1).")
                         .arg(ServerLogins().computers),
                     QStringLiteral("имя"), ServerLogins().computers)
    , teacherLogin(QStringLiteral("teacher-login"),
                   QStringLiteral("С --server: пользователь сервера для учителя; его пароль "
                                  "и есть пароль администратора в программе (по умолчанию %1).")
                       .arg(ServerLogins().teacher),
                   QStringLiteral("имя"), ServerLogins().teacher)
    , upgrade(QStringLiteral("upgrade"),
              QStringLiteral("С --server: обновить базу данных на сервере, созданную прежней "
                             "версией программы (одной транзакцией)."))
    , studentLogin(QStringLiteral("student-login"),
                   QStringLiteral("С --upgrade: прежний общий пользователь учеников, который "
                                  "теряет свои права (по умолчанию praktika_student)."),
                   QStringLiteral("имя"), QStringLiteral("praktika_student"))
    , useServer(QStringLiteral("use-server"),
                QStringLiteral("Работать с базой на сервере <адрес> (строка, которую выводит "
                               "--server): для этого компьютера создаётся свой пользователь "
                               "сервера (нужен пароль учителя), его пароль записывается в "
                               "настройки вместе с адресом (с --system — для всех "
                               "пользователей компьютера)."),
                QStringLiteral("адрес"))
    , manPage(QStringLiteral("man-page-options"),
              QStringLiteral("Раздел ПАРАМЕТРЫ страницы руководства (man) этих параметров, для сборки."))
{
    // The flag works twice: Qt leaves the option out of --help, and manPageOptions skips it by the
    // same test. The parser still accepts it.
    manPage.setFlags(QCommandLineOption::HiddenFromHelp);
}

// The order here is the order in the help and in the manual. A new member must be added to this
// list as well: the parser learns its options from it and ends the program on a name it does not
// know.
QList<QCommandLineOption> CommandLine::all() const
{
    return {newDb,        sample,    course,      password,        passwordStdin, system,
            restore,      database,  server,      computersGroup,  teacherLogin,  upgrade,
            studentLogin, useServer, importWords, importQuestions, exportWords, exportQuestions, exportResults, manPage};
}

namespace {

// Text as roff takes it: a backslash doubled, a hyphen a minus, no line
// that begins as a request would.
QString roff(const QString &text)
{
    QString out = text;
    // The backslash must be replaced first. "--a" becomes "\-\-a"; in the other order the
    // backslashes just added would be replaced too, giving "\e-\e-a", which prints backslashes.
    out.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
    // roff reads a line that starts with a dot or an apostrophe as a request and would not print
    // it. The "\&" has no width and only moves that character from the first place, as in
    // "\&.csv". Only the start of the whole text is looked at, so a text must be a single line.
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// Builds one .TP entry: the request, a line with the names as its tag, then the description as the
// indented paragraph.
QString item(const QStringList &names, const QString &value, const QString &text)
{
    QStringList shown;
    // One letter gets one dash and a longer name two, as on the command line: "h" becomes -h and
    // "help" becomes --help. The dashes are added before roff() so that they are escaped too.
    for (const QString &name : names)
        shown << roff((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    // .BR and .BI switch fonts from one argument to the next, so each separator is an argument of
    // its own. Names h and help without a value give: .BR \-h ", " \-\-help, with the comma in
    // roman. The name course with the value папка gives: .BI \-\-course " папка", a bold name and
    // an italic value. The space is inside the quotes because the macro joins its arguments
    // without one.
    QString head = value.isEmpty() ? QStringLiteral(".BR ") + shown.join(QStringLiteral(" \", \" "))
                                   : QStringLiteral(".BI ") + shown.join(QStringLiteral(" \", \" ")) +
                                         QStringLiteral(" \" ") + roff(value) + u'"';
    // A single name without a value has nothing to alternate with, so plain bold is enough: .B
    // \-\-sample.
    if (value.isEmpty() && shown.size() == 1)
        head = QStringLiteral(".B ") + shown.first();
    // The line end after the text matters: the next entry's .TP is a request only at the start of
    // a line.
    return QStringLiteral(".TP\n") + head + u'\n' + roff(text) + u'\n';
}

} // namespace

QString manPageOptions(const CommandLine &options)
{
    // The two help entries are written by hand because the parser adds those options itself
    // through addHelpOption, so all() does not contain them.
    QString out =
        item({QStringLiteral("h"), QStringLiteral("help")}, {}, QStringLiteral("Показать список параметров."));
    out +=
        item({QStringLiteral("help-all")}, {}, QStringLiteral("Показать список параметров вместе с параметрами Qt."));
    // valueName() is empty for a switch, and that makes item() choose the form without a value.
    for (const QCommandLineOption &o : options.all())
        if (!(o.flags() & QCommandLineOption::HiddenFromHelp))
            out += item(o.names(), o.valueName(), o.description());
    return out;
}

} // namespace Setup
