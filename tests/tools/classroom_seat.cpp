// Not a test: one seat of the classroom load test (tst_classroom). Starts
// the program offscreen on the server that the user's own settings name
// (XDG_CONFIG_HOME), waits for the go file so that every seat begins at
// once, then draws, answers and hands in a test as a student does, round
// after round. Before answering and again before handing in, it reads its
// rows of the test table on a connection of its own and checks that they
// are the 20 it drew, under its seat key, holding the answers it gave. Like
// any classroom computer it never sees the right answers: the server scores.
// Every line goes to stdout at once:
//   ready                    the window set is up
//   stored <name> <correct> <answers>
//                            "Сдать тест" returned without a message; the
//                            count the results window showed, and position
//                            by position "question=letter" ("-" for none)
//   fault <text>             anything else; the seat stops
//   waiting <n>              at the end: hand-ins left in the outbox
//
// classroom_seat <seat> <rounds> <go file>
#include "../ui/testing_tab.h"

#include "app/startup.h"
#include "data/errors.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "ui/controls/messagebox.h"
#include "data/scoring.h"
#include "ui/dialogs/unit4.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace TestingTab;

namespace {

void say(const QString &line)
{
    const QByteArray bytes = (QString(line).replace(u'\n', u' ') + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

struct Row
{
    qint64 id = 0;
    QString nom;
    qint64 nom1 = 0;
    QVariant otv;

    bool operator==(const Row &o) const
    {
        return id == o.id && nom == o.nom && nom1 == o.nom1 && otv.isNull() == o.otv.isNull()
               && (otv.isNull() || otv.toString() == o.otv.toString());
    }
    QString text() const
    {
        return QStringLiteral("(%1, %2, %3, %4)")
            .arg(id)
            .arg(nom)
            .arg(nom1)
            .arg(otv.isNull() ? QStringLiteral("null") : otv.toString());
    }
};

QString describe(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out << r.text();
    return out.join(u' ');
}

// The server's view, on a connection of its own: only what was committed.
class Check
{
public:
    Check()
    {
        const ServerAddress address = ServerAddress::parse(Settings::database());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name());
        db.setHostName(address.host);
        db.setPort(address.port);
        db.setDatabaseName(address.database);
        db.setUserName(address.user);
        db.setPassword(Settings::databasePassword());
        if (!db.open())
            throw EngineError(db.lastError().text());
    }
    ~Check() { QSqlDatabase::removeDatabase(name()); }

    QList<Row> seatRows(const QString &seat) const
    {
        QSqlQuery q(QSqlDatabase::database(name(), false));
        q.prepare(QStringLiteral("SELECT id, nom, nom1, otv FROM testing WHERE seat = ? ORDER BY id"));
        q.addBindValue(seat);
        if (!q.exec())
            throw EngineError(q.lastError().text());
        QList<Row> rows;
        while (q.next())
            rows << Row{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(), q.value(3)};
        return rows;
    }

    // The question bank as a computer may read it: number -> question.
    QHash<qint64, QString> questions() const
    {
        QSqlQuery q(QSqlDatabase::database(name(), false));
        if (!q.exec(QStringLiteral("SELECT nom, vop FROM test")))
            throw EngineError(q.lastError().text());
        QHash<qint64, QString> out;
        while (q.next())
            out.insert(q.value(0).toLongLong(), q.value(1).toString());
        return out;
    }

private:
    static QString name() { return QStringLiteral("classroom-check"); }
};

// The rows the program holds as this seat's test, in position order.
QList<Row> drawnRows()
{
    RowSource *testing = DataModule2->tblTesting;
    const int nom = testing->fieldIndex(QStringLiteral("nom"));
    const int nom1 = testing->fieldIndex(QStringLiteral("nom1"));
    QList<Row> rows;
    for (int r = 0; r < testing->recordCount(); ++r)
        rows << Row{testing->rowIdAt(r), testing->valueAt(r, nom).toString(), testing->valueAt(r, nom1).toLongLong(), {}};
    return rows;
}

// One round; an empty text when all went as it should.
QString round(const Check &check, const QHash<qint64, QString> &bank, const QString &name,
              QRandomGenerator &random, QStringList &shown, QString *result)
{
    const QString seat = TDataModule2::seatKey();
    enter(); // a new test: the seat's old rows go, 20 new ones come
    if (!shown.isEmpty())
        return QStringLiteral("drawing: ") + shown.join(u' ');
    QList<Row> rows = drawnRows();
    if (rows.size() != TestLength)
        return QStringLiteral("the program holds %1 rows after drawing").arg(rows.size());
    for (int k = 0; k < TestLength; ++k)
        if (rows[k].nom != QString::number(k + 1))
            return QStringLiteral("position %1 holds the row %2").arg(k + 1).arg(rows[k].text());
    if (const QList<Row> stored = check.seatRows(seat); stored != rows)
        return QStringLiteral("after drawing the server holds under %1: %2; drawn: %3")
            .arg(seat, describe(stored), describe(rows));

    // Most positions answered, a few left open, each with a letter of its own.
    QStringList answers;
    for (int k = 0; k < TestLength; ++k) {
        show(k + 1);
        if (memos().first()->toPlainText() != bank.value(rows[k].nom1))
            return QStringLiteral("position %1 shows «%2», drawn was question %3")
                .arg(k + 1)
                .arg(memos().first()->toPlainText())
                .arg(rows[k].nom1);
        if (random.bounded(10) == 0) {
            answers << QStringLiteral("%1=-").arg(rows[k].nom1);
            continue;
        }
        const int item = int(random.bounded(5));
        choose(item);
        rows[k].otv = Scoring::answerLetter(item);
        answers << QStringLiteral("%1=%2").arg(rows[k].nom1).arg(rows[k].otv.toString());
    }
    show(1); // back to the first question: the last answer is written
    if (!shown.isEmpty())
        return QStringLiteral("answering: ") + shown.join(u' ');
    if (const QList<Row> stored = check.seatRows(seat); stored != rows)
        return QStringLiteral("before handing in the server holds under %1: %2; given: %3")
            .arg(seat, describe(stored), describe(rows));

    type(nameBox(), name);
    handIn();
    if (!shown.isEmpty())
        return QStringLiteral("handing in: ") + shown.join(u' ');
    auto *count = Form4 ? Form4->findChild<QLineEdit *>(QStringLiteral("Edit2")) : nullptr;
    if (!count || !Form4->isVisible())
        return QStringLiteral("handing in: no results shown");
    *result = count->text() + u' ' + answers.join(u',');
    return {};
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_LINUX
    // Never outlives the test that started it, however that test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    prepareApplication();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        qFatal("usage: classroom_seat <seat> <rounds> <go file>");
    const int seatNo = args[1].toInt();
    const int rounds = args[2].toInt();
    const QString go = args[3];
    // The user's own settings file, as XDG_CONFIG_HOME places it; the
    // computer's system-wide file never counts here.
    Settings::useFilesForTests(QDir::current().filePath(QStringLiteral("no-system.ini")), {});

    QStringList shown;
    MessageBox::setHook([&shown](const MessageBox::Shown &s) {
        shown << s.text;
        return true;
    });
    if (!createWindowSet()) {
        say(QStringLiteral("fault start-up: ") + shown.join(u' '));
        return 2;
    }
    Form1->show();
    int status = 0;
    try {
        const Check check;
        const QHash<qint64, QString> bank = check.questions();
        QRandomGenerator random(quint32(seatNo) * 7919u + 1u);
        say(QStringLiteral("ready"));
        for (int i = 0; i < 6000 && !QFile::exists(go); ++i)
            QTest::qWait(10);

        for (int r = 1; r <= rounds; ++r) {
            const QString name = QStringLiteral("seat%1-round%2").arg(seatNo).arg(r);
            QString result;
            const QString fault = round(check, bank, name, random, shown, &result);
            if (!fault.isEmpty()) {
                say(QStringLiteral("fault %1: %2").arg(name, fault));
                status = 1;
                break;
            }
            say(QStringLiteral("stored %1 %2").arg(name, result));
        }
    } catch (const PraktikaError &e) {
        say(QStringLiteral("fault ") + e.message());
        status = 1;
    }
    say(QStringLiteral("waiting %1").arg(Outbox::waiting()));
    destroyWindowSet();
    return status;
}
