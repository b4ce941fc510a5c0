#include "data/unit2.h"

#include "data/connection.h"
#include "data/datasource.h"
#include "data/rowsource.h"

#include "data/errors.h"
#include "data/openlock.h"
#include "data/outbox.h"
#include "data/schema.h"
#include "data/serveraddress.h"
#include "data/servernotify.h"
#include "data/settings.h"
#include "data/sqlitefailure.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

TDataModule2 *DataModule2 = nullptr;

namespace {

// The test table alone, as a new database has it, in a file that lacks it
// (a new one: empty); throws EngineError.
void addTestingTable(QSqlDatabase db)
{
    const QString what = QStringLiteral("Не удалось создать таблицу теста");
    QSqlQuery q(db);
    // As a new database keeps its text; a no-op on a file made already.
    if (!q.exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'")))
        throw EngineError(SqliteFailure::text(what, q.lastError()));
    // Another program of the user may be making it just now: the check and
    // the making are one write transaction, so the second sees the first's table.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw EngineError(SqliteFailure::text(what, q.lastError()));
    const auto fail = [&] {
        const QSqlError error = q.lastError();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return EngineError(SqliteFailure::text(what, error));
    };
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Testing'"))
        || !q.next())
        throw fail();
    const bool made = q.value(0).toInt() > 0;
    q.finish();
    if (!made)
        for (const QString &sql : Schema::statements())
            if (sql.startsWith(QStringLiteral("CREATE TABLE Testing (")) && !q.exec(sql))
                throw fail();
    if (!q.exec(QStringLiteral("COMMIT")))
        throw fail();
}

} // namespace

QString TDataModule2::databaseFileName()
{
    return QStringLiteral("praktika.db");
}

FieldList TDataModule2::declaredFields(const QString &rowSource)
{
    using T = FieldDef::Type;
    if (rowSource == u"tblLeksika")
        return {
            {QStringLiteral("id"), T::Integer, 0, false, true, {}},
            {QStringLiteral("kaz"), T::Text, 50, true, false, {}},
            {QStringLiteral("rus"), T::Text, 50, true, false, {}},
            {QStringLiteral("tema"), T::Text, 100, false, false, {}},
        };
    if (rowSource == u"tblResult")
        return {
            {QStringLiteral("id"), T::Integer, 0, true, true, QStringLiteral("№")},
            {QStringLiteral("fio"), T::Text, 50, true, false, QStringLiteral("ФИО студента")},
            {QStringLiteral("data"), T::DateTime, 0, true, false, QStringLiteral("Дата")},
            {QStringLiteral("kol"), T::Integer, 0, true, false, QStringLiteral("Кол-во")},
            {QStringLiteral("ocenka"), T::Text, 50, true, false, QStringLiteral("Оценка")},
        };
    return {};
}

bool TDataModule2::isSharedFile(const QString &path)
{
    const QFileInfo given(path);
    // Where SQLite writes its journal: beside the file a link leads to.
    const QFileInfo file(given.exists() ? given.canonicalFilePath() : given.absoluteFilePath());
    const QFileInfo folder(file.absolutePath());
#ifdef PRAKTIKA_SHARED_DIR
    const QFileInfo installed(QStringLiteral(PRAKTIKA_SHARED_DIR));
    if (installed.exists() && folder.canonicalFilePath() == installed.canonicalFilePath())
        return true;
#endif
    if (!file.isWritable() || !folder.isWritable())
        return true;
#ifdef Q_OS_UNIX
    const uint me = ::geteuid();
    if (file.ownerId() != me || folder.ownerId() != me)
        return true;
#endif
    return false;
}

QString TDataModule2::ownTestFileName()
{
    return QDir(Outbox::folder()).filePath(QStringLiteral("testing.sqlite"));
}

bool TDataModule2::usesServer()
{
    return !Settings::database().isEmpty();
}

QString TDataModule2::seatKey()
{
    // The login as the session names it, else as the system knows the user.
    QString login;
    for (const char *name : {"LOGNAME", "USER", "USERNAME"}) {
        login = qEnvironmentVariable(name);
        if (!login.isEmpty())
            break;
    }
#ifdef Q_OS_UNIX
    if (login.isEmpty())
        if (const passwd *pw = ::getpwuid(::geteuid()))
            login = QString::fromLocal8Bit(pw->pw_name);
#endif
    return QSysInfo::machineHostName() + u'/' + login;
}

TDataModule2::TDataModule2(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DataModule2"));
    ADOConnection1 = new Connection(QStringLiteral("ADOConnection1"), this);
    const QString server = Settings::database();
    if (server.isEmpty()) {
        m_openLock = std::make_unique<OpenLock>(databaseFileName(), OpenLock::Mode::Shared);
        ADOConnection1->open(databaseFileName());
        m_databasePath = QFileInfo(databaseFileName()).absoluteFilePath();
        // Others' sessions share the file: the test rows are the user's own.
        if (isSharedFile(m_databasePath))
            m_testConnection = new Connection(QStringLiteral("TestConnection"), this);
    } else {
        m_serverAddress = ServerAddress::parse(server);
        // Settings copied with a cloned computer name the other computer's login.
        const QString computer = Settings::databaseComputer();
        if (!computer.isEmpty() && computer != QSysInfo::machineHostName())
            throw EngineError(QStringLiteral("Настройки сервера на этом компьютере сделаны для компьютера «%1», а "
                                             "этот компьютер называется «%2»: похоже, его скопировали с другого. "
                                             "Чтобы у него был свой пользователь на сервере, выполните «sudo "
                                             "praktika-setup --system --use-server АДРЕС» (нужен пароль учителя).")
                                  .arg(computer, QSysInfo::machineHostName()));
        ADOConnection1->openServer(m_serverAddress, Settings::databasePassword());
        int version = 0;
        try {
            version = Schema::serverVersion(ADOConnection1->database());
        } catch (const PraktikaError &) {
            requireClassroomLogin(); // a login without rights is told what it is
            ADOConnection1->close();
            throw;
        }
        if (version < Schema::ServerSchemaVersion) {
            ADOConnection1->close();
            // Only a server from before the computers' own logins needs them set up again.
            if (version < 2)
                throw EngineError(QStringLiteral("База данных «%1» на сервере подготовлена прежней версией программы. "
                                                 "Обновите её командой «praktika-setup --server АДРЕС --upgrade» (от "
                                                 "имени её владельца), затем выполните на каждом компьютере учеников "
                                                 "«sudo praktika-setup --system --use-server АДРЕС».")
                                      .arg(ADOConnection1->shownName()));
            throw EngineError(QStringLiteral("База данных «%1» на сервере подготовлена прежней версией программы. "
                                             "Обновите её командой «praktika-setup --server АДРЕС --upgrade» (от "
                                             "имени её владельца); настраивать компьютеры учеников заново не нужно.")
                                  .arg(ADOConnection1->shownName()));
        }
        requireClassroomLogin();
    }

    auto make = [this](const char *name, const char *table) {
        auto *rs = new RowSource(QString::fromLatin1(name), QString::fromLatin1(table), this);
        rs->setConnection(ADOConnection1);
        return rs;
    };
    tblTeoria = make("tblTeoria", "Teoria");
    tblLeksika = make("tblLeksika", "Leksika");
    tblGlava = make("tblGlava", "Glava");
    zapLeksika = make("zapLeksika", "zapLeksika");
    tblTest = make("tblTest", "Test");
    tblTesting = make("tblTesting", "Testing");
    if (m_testConnection)
        tblTesting->setConnection(m_testConnection);
    tblResult = make("tblResult", "Result");

    tblLeksika->setDeclaredFields(declaredFields(tblLeksika->objectName()));
    tblResult->setDeclaredFields(declaredFields(tblResult->objectName()));
    zapLeksika->setCollatedOrder(QStringLiteral("tema"), QLocale(QLocale::Kazakh, QLocale::Kazakhstan));
    if (ADOConnection1->isServer()) {
        // A shared test table: this seat draws into, answers in and scores
        // only its own rows; a row begun under the filter takes the seat.
        tblTesting->setFilter(QStringLiteral("seat='%1'").arg(QString(seatKey()).replace(u'\'', QStringLiteral("''"))));
        tblTesting->setFiltered(true);
    }

    DataSource1 = new DataSource(QStringLiteral("DataSource1"), tblTeoria, this);
    DataSource2 = new DataSource(QStringLiteral("DataSource2"), tblLeksika, this);
    DataSource3 = new DataSource(QStringLiteral("DataSource3"), tblGlava, this);
    DataSource4 = new DataSource(QStringLiteral("DataSource4"), tblLeksika, this);
    DataSource5 = new DataSource(QStringLiteral("DataSource5"), tblTest, this);
    DataSource6 = new DataSource(QStringLiteral("DataSource6"), tblTesting, this);
    DataSource7 = new DataSource(QStringLiteral("DataSource7"), tblResult, this);
    requireProgramTables();
    serverChanges = new ServerChanges(ADOConnection1, rowSources(), this);
    connect(ADOConnection1, &Connection::loginChanging, this, [this] { m_draw.reset(); });
}

TDataModule2::~TDataModule2()
{
    // Row sources hold prepared statements on the connection: they go first.
    for (RowSource *rs : rowSources())
        rs->close();
    m_draw.reset();
    ADOConnection1->close();
    if (m_testConnection)
        m_testConnection->close();
    m_testLock.reset(); // only once SQLite has closed the files
    m_openLock.reset();
    if (DataModule2 == this)
        DataModule2 = nullptr;
}

QList<RowSource *> TDataModule2::rowSources() const
{
    return {tblTeoria, tblLeksika, tblGlava, zapLeksika, tblTest, tblTesting, tblResult};
}

void TDataModule2::requireProgramTables()
{
    QSqlQuery q(ADOConnection1->database());
    const bool server = ADOConnection1->isServer();
    q.prepare(server ? QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = "
                                      "current_schema() AND table_name IN (?, ?, ?, ?, ?, ?, ?)")
                     : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (?, ?, ?, ?, ?, ?, ?)"));
    const QList<RowSource *> all = rowSources();
    for (int i = 0; i < all.size(); ++i)
        q.bindValue(i, server ? all[i]->tableName().toLower() : all[i]->tableName());
    if (q.exec() && q.next() && q.value(0).toInt() > 0)
        return;
    ADOConnection1->close();
    if (server)
        throw EngineError(QStringLiteral("В базе данных «%1» на сервере нет ни одной таблицы этой программы. "
                                         "Создайте их командой «praktika-setup --server АДРЕС --sample» "
                                         "(учебный курс) или «praktika-setup --server АДРЕС --new-database».")
                              .arg(ADOConnection1->shownName()));
    throw EngineError(QStringLiteral("Файл «%1» в рабочей папке «%2» не является базой данных этой программы: "
                                     "в нём нет ни одной её таблицы. Файл оставлен без изменений. Создайте базу "
                                     "данных командой «praktika-setup --sample» (учебный курс) или "
                                     "«praktika-setup --new-database %1» (пустая база).")
                          .arg(databaseFileName(), QDir::toNativeSeparators(QDir::currentPath())));
}

void TDataModule2::requireClassroomLogin()
{
    // The shared students' login of an older server has no rights any more.
    QSqlQuery q(ADOConnection1->database());
    q.prepare(QStringLiteral("SELECT pg_has_role(session_user, computers, 'MEMBER') OR session_user = ? FROM "
                             "praktika_schema"));
    q.addBindValue(m_serverAddress.teacher);
    if (q.exec() && q.next() && q.value(0).toBool())
        return;
    const QString user = m_serverAddress.user;
    ADOConnection1->close();
    throw EngineError(QStringLiteral("Пользователь сервера «%1» не является пользователем компьютера класса. "
                                     "Подключите этот компьютер к серверу его собственным пользователем: «sudo "
                                     "praktika-setup --system --use-server АДРЕС» (нужен пароль учителя).")
                          .arg(user));
}

bool TDataModule2::logInAsTeacher(const QString &password)
{
    if (!ADOConnection1->isServer())
        throw EngineError(QStringLiteral("Вход учителя на сервере возможен только с базой данных на сервере."));
    if (m_teacher)
        return true;
    if (!ADOConnection1->switchLogin(m_serverAddress.teacher, password))
        return false;
    m_teacher = true;
    try {
        readAgainForLogin();
    } catch (...) {
        logOutTeacher();
        throw;
    }
    return true;
}

void TDataModule2::readAgainForLogin()
{
    // What a login may read differs: the teacher's sees the right answers
    // and the register, a computer's neither.
    if (!m_teacher)
        tblResult->close();
    tblTest->open();
    if (m_teacher)
        tblResult->open();
}

void TDataModule2::logOutTeacher() noexcept
{
    if (!m_teacher)
        return;
    m_teacher = false;
    const QString password = Settings::databasePassword();
    try {
        if (ADOConnection1->switchLogin(m_serverAddress.user, password)) {
            readAgainForLogin();
            return;
        }
    } catch (const PraktikaError &) {
        // Unreachable now, or the questions not read again: dropped below all the same.
    }
    ADOConnection1->dropLogin(m_serverAddress.user, password);
    // Nothing the teacher's login read stays in memory; the questions are
    // read again once the settings' login is back.
    tblResult->close();
    tblTest->close();
    disconnect(m_readTestAgain);
    m_readTestAgain = connect(
        ADOConnection1, &Connection::loggedIn, this,
        [this] {
            try {
                tblTest->open();
            } catch (const PraktikaError &) {
                // Still closed: the step that needs the questions says so.
            }
        },
        Qt::SingleShotConnection);
}

void TDataModule2::drawTestOnServer(bool newRun)
{
    const QString what = QStringLiteral("Новый тест не составлен");
    if (!m_draw)
        m_draw = std::make_unique<QSqlQuery>();
    QSqlQuery &q = *m_draw;
    if (q.driver() != ADOConnection1->database().driver())
        ADOConnection1->prepare(q, QStringLiteral("SELECT praktika_draw(?, ?)"), what);
    q.bindValue(0, seatKey());
    q.bindValue(1, newRun);
    // A new run draws the same test however often it is sent; the next
    // test of a run is drawn once, or told as possibly drawn.
    ADOConnection1->exec(q, newRun ? Connection::Repeat::Safe : Connection::Repeat::IfUnsent, what);
    q.finish();
    tblTesting->open(); // under its filter on the seat, as before
}

void TDataModule2::DataModuleCreate()
{
    // Each row source on its own: a missing table stops only the tabs that need it.
    QStringList failures;
    for (RowSource *rs : rowSources()) {
        // A computer's login has no right on a server's register: it is
        // opened by the teacher's login.
        if (rs == tblResult && ADOConnection1->isServer() && !m_teacher)
            continue;
        try {
            if (rs == tblTesting && m_testConnection)
                openOwnTestFile();
            rs->open();
        } catch (const PraktikaError &e) {
            failures << e.message();
        }
    }
    if (!failures.isEmpty())
        throw EngineError(failures.join(u'\n'));
}

Connection *TDataModule2::testingConnection() const
{
    return m_testConnection ? m_testConnection : ADOConnection1;
}

void TDataModule2::openOwnTestFile()
{
    const QString path = ownTestFileName();
    const QString folder = QFileInfo(path).absolutePath();
    const auto failed = [&path](const QString &why) {
        return EngineError(QStringLiteral("Тест недоступен: не удалось подготовить файл теста этого пользователя "
                                          "«%1»: %2")
                               .arg(QDir::toNativeSeparators(path), why));
    };
    if (!QDir().mkpath(folder))
        throw failed(QStringLiteral("не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder)));
    {
        const QString name = QStringLiteral("praktika-own-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QString problem;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            // Another program of the user may be writing it just now.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            if (!db.open()) {
                problem = SqliteFailure::why(db.lastError());
            } else {
                try {
                    addTestingTable(db);
                } catch (const PraktikaError &e) {
                    problem = e.message();
                }
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
        if (!problem.isEmpty())
            throw failed(problem);
    }
    m_testConnection->open(path);
}

bool TDataModule2::holdOwnTest()
{
    if (holdsOwnTest())
        return true;
    if (!m_testConnection->isOpen())
        openOwnTestFile();
    try {
        m_testLock = std::make_unique<OpenLock>(ownTestFileName(), OpenLock::Mode::Exclusive);
    } catch (const EngineError &) {
        return false; // another program of the user has it
    }
    // What another program of the user left there since it was read.
    tblTesting->open();
    return true;
}

bool TDataModule2::registerWritable() const
{
    if (m_databasePath.isEmpty())
        return false;
    const QFileInfo given(m_databasePath);
    const QFileInfo file(given.exists() ? given.canonicalFilePath() : m_databasePath);
    return file.isWritable() && QFileInfo(file.absolutePath()).isWritable();
}
