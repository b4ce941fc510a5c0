#pragma once

#include "data/fielddef.h"
#include "data/serveraddress.h"

#include <QObject>

#include <memory>

class Connection;
class DataSource;
class OpenLock;
class QSqlQuery;
class RowSource;
class ServerChanges;

// The data module: the one connection and the seven row sources through
// which every window reads and writes the database.
class TDataModule2 : public QObject
{
    Q_OBJECT

public:
    static QString databaseFileName();
    // The "Database" setting names a server: no file is looked for.
    static bool usesServer();
    // On a server, the key of this seat's own test rows: the computer's
    // host name and the user's login.
    static QString seatKey();
    // The declared field list of a row source (tblLeksika, tblResult), empty
    // for the others: for row sources over the same tables outside the module.
    static FieldList declaredFields(const QString &rowSource);
    // Whether a database file is shared rather than one of the user's own:
    // it lies in the installed program's shared folder, or the file or its
    // folder belongs to another user or cannot be written by this one.
    static bool isSharedFile(const QString &path);
    // The user's own test file on a shared database: in the user's data
    // folder, beside the waiting hand-ins.
    static QString ownTestFileName();

    // Opens the connection; throws EngineError when the database cannot be
    // opened or holds none of the program's tables (then it is left as it was).
    explicit TDataModule2(QObject *parent = nullptr);
    ~TDataModule2() override;

    // Opens the row sources in their order, each on its own; what could not
    // be opened is thrown at the end, one line per row source. On a server
    // the register stays closed until the teacher logs in.
    void DataModuleCreate();
    // The row sources in their opening order.
    QList<RowSource *> rowSources() const;

    // On a server, the teacher's area works through the teacher's login,
    // whose password the server checks. False when the server refused the
    // password; throws EngineError when the server cannot be reached.
    bool logInAsTeacher(const QString &password);
    bool isTeacherLoggedIn() const { return m_teacher; }
    // Back to the settings' login, the register closed again. When that login
    // cannot be made now, the teacher's is dropped all the same and the next
    // step logs in again as the settings say.
    void logOutTeacher() noexcept;

    // On a server the server draws each test (praktika_draw), with the
    // program's own generator, from 0 again when newRun: this seat's old
    // rows go and its 20 new ones come in one statement, and tblTesting is
    // read again. Throws EngineError; a failed draw leaves the old test.
    void drawTestOnServer(bool newRun);

    // On a shared database file each user's test rows (tblTesting) live in
    // the user's own test file, never in the shared one; on a file of one's
    // own and on a server they are the database's.
    bool testInOwnFile() const { return m_testConnection != nullptr; }
    // The connection tblTesting writes through: the draw's transaction runs on it.
    Connection *testingConnection() const;
    // One program of the user at a time draws and answers in the user's own
    // test file: the first that enters the testing tab takes it and keeps it
    // until it ends (the system lets it go with a killed program), reading
    // the rows again as it takes it. False while another program of the
    // user holds it; true wherever the test is not in the user's own file.
    // Throws EngineError when the file cannot be made or opened.
    bool holdOwnTest();
    bool holdsOwnTest() const { return !m_testConnection || m_testLock; }
    // Whether this user may write the register in the database file: the
    // file and its folder can be written. False on a server, whose scoring
    // writes the register.
    bool registerWritable() const;

    Connection *ADOConnection1 = nullptr;
    RowSource *tblTeoria = nullptr;
    RowSource *tblLeksika = nullptr;
    RowSource *tblGlava = nullptr;
    RowSource *zapLeksika = nullptr;
    RowSource *tblTest = nullptr;
    RowSource *tblTesting = nullptr;
    RowSource *tblResult = nullptr;

    DataSource *DataSource1 = nullptr;
    DataSource *DataSource2 = nullptr;
    DataSource *DataSource3 = nullptr;
    DataSource *DataSource4 = nullptr;
    DataSource *DataSource5 = nullptr;
    DataSource *DataSource6 = nullptr;
    DataSource *DataSource7 = nullptr;

    // On a server: which row sources others have changed since they were read.
    ServerChanges *serverChanges = nullptr;

private:
    void requireProgramTables();
    void requireClassroomLogin();
    // After a change of login on a server: the question bank read again, the
    // register open only for the teacher.
    void readAgainForLogin();
    // Makes the user's own test file where it is missing and opens it.
    void openOwnTestFile();

    ServerAddress m_serverAddress; // the settings' server, when there is one
    bool m_teacher = false;
    // Held while the file is open: the setup command leaves the file alone.
    std::unique_ptr<OpenLock> m_openLock;
    QMetaObject::Connection m_readTestAgain; // after a teacher's login dropped unreachable
    std::unique_ptr<QSqlQuery> m_draw;       // prepared once per login
    QString m_databasePath;                  // the file's, absolute; empty on a server
    Connection *m_testConnection = nullptr;  // the user's own test file, on a shared file
    std::unique_ptr<OpenLock> m_testLock;    // held while this program has the user's test
};

// The single instance, reachable from every window.
extern TDataModule2 *DataModule2;
