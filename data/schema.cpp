#include "data/schema.h"

#include "data/errors.h"
#include "data/scoring.h"
#include "data/serverdocuments.h"
#include "data/serverrecordings.h"
#include "data/servernotify.h"
#include "data/sqlitefailure.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace Schema {

namespace {
// A text as an SQL literal; only for names the caller has checked.
QString literal(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}
} // namespace

QStringList statements()
{
    return {
        QStringLiteral("CREATE TABLE Teoria ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom INTEGER,"
                       " file TEXT,"
                       " glava TEXT)"),
        QStringLiteral("CREATE TABLE Glava ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom INTEGER,"
                       " file TEXT,"
                       " tema TEXT)"),
        QStringLiteral("CREATE TABLE Leksika ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " kaz VARCHAR(50) CHECK (length(kaz) <= 50),"
                       " rus VARCHAR(50) CHECK (length(rus) <= 50),"
                       " tema VARCHAR(100) CHECK (length(tema) <= 100))"),
        QStringLiteral("CREATE TABLE Test ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom INTEGER,"
                       " vop TEXT,"
                       " ot1 TEXT, ot2 TEXT, ot3 TEXT, ot4 TEXT, ot5 TEXT,"
                       " ot TEXT)"),
        QStringLiteral("CREATE TABLE Testing ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " nom TEXT,"
                       " nom1 INTEGER,"
                       " otv TEXT)"),
        QStringLiteral("CREATE TABLE Result ("
                       " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " fio VARCHAR(50) CHECK (length(fio) <= 50),"
                       " data DATE,"
                       " kol INTEGER,"
                       " ocenka VARCHAR(50) CHECK (length(ocenka) <= 50))"),
        // Each hand-in's answers, one row per position, kept with its result.
        QStringLiteral("CREATE TABLE ResultAnswer ("
                       " result_id INTEGER NOT NULL,"
                       " pos INTEGER NOT NULL,"
                       " nom INTEGER,"
                       " vop_hash TEXT,"
                       " otv TEXT,"
                       " ot TEXT,"
                       " correct INTEGER NOT NULL,"
                       " PRIMARY KEY (result_id, pos))"),
        // A result deleted in the register takes its answers along, with or
        // without SQLite's foreign keys switched on.
        QStringLiteral("CREATE TRIGGER ResultAnswerGoes AFTER DELETE ON Result BEGIN"
                       " DELETE FROM ResultAnswer WHERE result_id = OLD.id; END"),
        // Each hand-in's key beside its result: a hand-in kept and written
        // too is written once.
        QStringLiteral("CREATE TABLE ResultKey ("
                       " result_id INTEGER PRIMARY KEY,"
                       " key TEXT NOT NULL UNIQUE,"
                       " correct INTEGER)"),
        QStringLiteral("CREATE TRIGGER ResultKeyGoes AFTER DELETE ON Result BEGIN"
                       " DELETE FROM ResultKey WHERE result_id = OLD.id; END"),
        // The topic list and a topic's words are read through this index,
        // not by a scan of every word.
        QStringLiteral("CREATE INDEX LeksikaTema ON Leksika (tema)"),
        // Topics once each; the row source orders them by Kazakh collation.
        QStringLiteral("CREATE VIEW zapLeksika AS SELECT DISTINCT tema FROM Leksika"),
    };
}

void create(QSqlDatabase db)
{
    QSqlQuery q(db);
    // Text is kept as the program holds it, so reading a table converts
    // nothing. Only a new, empty database takes it; any encoding still reads.
    const QString what = QStringLiteral("Не удалось создать схему базы данных");
    if (!q.exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'")))
        throw EngineError(SqliteFailure::text(what, q.lastError()));
    for (const QString &sql : statements())
        if (!q.exec(sql))
            throw EngineError(SqliteFailure::text(what, q.lastError()));
}

bool addNewTables(QSqlDatabase db)
{
    // Each new table with what goes with it: the statements that name it.
    QStringList missing;
    QSqlQuery q(db);
    for (const QString &table : {QStringLiteral("ResultAnswer"), QStringLiteral("ResultKey")}) {
        q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
        q.addBindValue(table);
        if (!q.exec() || !q.next())
            return false;
        if (q.value(0).toInt() == 0)
            missing << table;
    }
    q.finish();
    if (missing.isEmpty())
        return true;
    if (!db.transaction())
        return false;
    for (const QString &sql : statements()) {
        if (std::none_of(missing.cbegin(), missing.cend(), [&sql](const QString &t) { return sql.contains(t); }))
            continue;
        if (!q.exec(sql)) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

QStringList serverStatements()
{
    // Sizes as in the file; the engine refuses a longer value before the
    // server is asked, the server's own check stays behind it.
    return {
        QStringLiteral("CREATE TABLE Teoria ("
                       " id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " nom integer,"
                       " file text,"
                       " glava text)"),
        QStringLiteral("CREATE TABLE Glava ("
                       " id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " nom integer,"
                       " file text,"
                       " tema text)"),
        QStringLiteral("CREATE TABLE Leksika ("
                       " id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " kaz varchar(50),"
                       " rus varchar(50),"
                       " tema varchar(100))"),
        QStringLiteral("CREATE TABLE Test ("
                       " id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " nom integer,"
                       " vop text,"
                       " ot1 text, ot2 text, ot3 text, ot4 text, ot5 text,"
                       " ot text)"),
        QStringLiteral("CREATE TABLE Testing ("
                       " id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " nom text,"
                       " nom1 integer,"
                       " otv text,"
                       // Whose test: every seat of a room keeps its own rows here;
                       // the program's rows always name theirs.
                       " seat text NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE INDEX TestingSeat ON Testing (seat)"),
        QStringLiteral("CREATE TABLE Result ("
                       " id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
                       " fio varchar(50),"
                       " data date,"
                       " kol integer,"
                       " ocenka varchar(50))"),
        QStringLiteral("CREATE INDEX LeksikaTema ON Leksika (tema)"),
        QStringLiteral("CREATE VIEW zapLeksika AS SELECT DISTINCT tema FROM Leksika"),
    };
}

QString computerLoginPrefix(const QString &computers)
{
    return computers + u'_';
}

namespace {

// The short grade of a count of correct answers, as Scoring::grade gives it:
// the same table, the same fixed divisor.
QString gradeCase(const QString &correct)
{
    QString sql = QStringLiteral("CASE");
    const QString p = QStringLiteral("(%1 * 100)::double precision / %2").arg(correct).arg(TestLength);
    for (const Scoring::GradeBand &b : Scoring::gradeBands())
        sql += QStringLiteral(" WHEN %1 >= %2 AND %1 <= %3 THEN '%4'")
                   .arg(p)
                   .arg(b.lower)
                   .arg(b.upper)
                   .arg(QString::fromUtf16(b.shortText));
    return sql + QStringLiteral(" END");
}

QString handInFunction(const ServerRoles &r)
{
    // Answers and a name come from a computer: each is checked, bound as a
    // value, never run. One key, one result: a repeat gets the first figures.
    return QStringLiteral(
               "CREATE FUNCTION praktika_hand_in(p_key uuid, p_seat text, p_fio text, p_data date, "
               "p_nom1 integer[], p_otv text[]) RETURNS TABLE (correct integer, kol integer, ocenka text) "
               "LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1, pg_temp AS $body$\n"
               "#variable_conflict use_column\n"
               "DECLARE v_correct integer; v_grade text; v_id integer; v_n integer; v_ot text[]; v_hash text[];\n"
               "BEGIN\n"
               "  IF p_key IS NULL THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Сдача теста без ключа не принимается.';\n"
               "  END IF;\n"
               "  PERFORM pg_advisory_xact_lock(hashtextextended(p_key::text, 0));\n"
               "  RETURN QUERY SELECT k.correct, r.kol, r.ocenka::text FROM resultkey k JOIN result r ON r.id = "
               "k.result_id WHERE k.key = p_key;\n"
               "  IF FOUND THEN RETURN; END IF;\n"
               "  v_n := coalesce(array_length(p_nom1, 1), 0);\n"
               "  IF v_n = 0 OR v_n > %2 OR v_n <> coalesce(array_length(p_otv, 1), 0) THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Сдача теста не принята: в ней должно быть "
               "от 1 до %2 ответов, по одному на каждый вопрос теста.';\n"
               "  END IF;\n"
               "  IF length(p_fio) > 50 THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Сдача теста не принята: ФИО длиннее 50 "
               "знаков.';\n"
               "  END IF;\n"
               "  IF p_data IS NULL OR p_data > current_date + 1 THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Сдача теста не принята: неверная дата.';\n"
               "  END IF;\n"
               // A position counts when a letter was chosen and it is the right
               // letter of the first question, in row order, that carries the number.
               // Only a test the server drew for this computer and seat counts:
               // nobody hands in questions of their own choosing.
               "  IF NOT EXISTS (SELECT FROM testdraw d WHERE d.owner = session_user AND d.seat = p_seat AND d.nom1 "
               "= p_nom1) THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Сдача теста не принята: такой тест этому "
               "компьютеру не выдавался (или выдан больше 30 дней назад).';\n"
               "  END IF;\n"
               // The first question in row order that carries each number.
               "  SELECT array_agg(q.ot ORDER BY a.pos), array_agg(q.hash ORDER BY a.pos) INTO v_ot, v_hash FROM "
               "unnest(p_nom1) WITH ORDINALITY AS a(nom1, pos) LEFT JOIN (SELECT DISTINCT ON (t.nom) t.nom, t.ot, "
               "encode(sha256(convert_to(concat_ws(E'\\x1f', coalesce(t.vop, ''), coalesce(t.ot1, ''), "
               "coalesce(t.ot2, ''), coalesce(t.ot3, ''), coalesce(t.ot4, ''), coalesce(t.ot5, '')), 'UTF8')), "
               "'hex') AS hash FROM test t WHERE t.nom = ANY (p_nom1) ORDER BY t.nom, t.id) q ON q.nom = a.nom1;\n"
               "  SELECT count(*) INTO v_correct FROM unnest(p_otv, v_ot) AS x(otv, ot) WHERE x.otv IS NOT NULL "
               "AND x.otv <> '' AND x.otv = x.ot;\n"
               "  v_grade := %3;\n"
               "  INSERT INTO result (fio, data, kol, ocenka) VALUES (p_fio, p_data, %2, v_grade) RETURNING id "
               "INTO v_id;\n"
               "  INSERT INTO resultkey (result_id, key, correct) VALUES (v_id, p_key, v_correct);\n"
               "  INSERT INTO resultanswer (result_id, pos, nom, vop_hash, otv, ot, correct) SELECT v_id, x.pos, "
               "x.nom1, x.hash, x.otv, x.ot, coalesce(x.otv <> '' AND x.otv = x.ot, false) FROM unnest(p_nom1, "
               "p_otv, v_ot, v_hash) WITH ORDINALITY AS x(nom1, otv, ot, hash, pos);\n"
               "  RETURN QUERY SELECT v_correct, %2, v_grade;\n"
               "END\n"
               "$body$")
        .arg(r.schema, QString::number(TestLength), gradeCase(QStringLiteral("v_correct")));
}

QString drawFunction(const ServerRoles &r)
{
    // The program's own generator, run where no computer can steer it: a
    // new run of the program starts it at 0, as the program does.
    return QStringLiteral(
               "CREATE FUNCTION praktika_draw(p_seat text, p_new_run boolean) RETURNS void LANGUAGE plpgsql "
               "SECURITY DEFINER SET search_path = %1, pg_temp AS $body$\n"
               "DECLARE v_state bigint; v_n bigint; v_nom integer[] := '{}';\n"
               "BEGIN\n"
               "  IF p_seat IS NULL OR length(p_seat) > 200 THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Тест не составлен: неверное место.';\n"
               "  END IF;\n"
               "  SELECT s.state INTO v_state FROM drawstate s WHERE s.owner = session_user AND s.seat = p_seat FOR "
               "UPDATE;\n"
               "  IF NOT FOUND OR p_new_run THEN v_state := 0; END IF;\n"
               "  SELECT count(*) INTO v_n FROM test;\n"
               "  FOR k IN 1..%2 LOOP\n"
               "    v_state := mod(v_state * 134775813 + 1, 4294967296);\n"
               "    v_nom := v_nom || ((v_state * v_n) >> 32)::integer + 1;\n"
               "  END LOOP;\n"
               "  INSERT INTO drawstate (owner, seat, state) VALUES (session_user, p_seat, v_state) ON CONFLICT "
               "(owner, seat) DO UPDATE SET state = EXCLUDED.state;\n"
               "  DELETE FROM testing WHERE owner = session_user AND seat = p_seat;\n"
               "  INSERT INTO testing (nom, nom1, seat, owner) SELECT g.k::text, v_nom[g.k], p_seat, session_user FROM "
               "generate_series(1, %2) AS g(k) ORDER BY g.k;\n"
               "  INSERT INTO testdraw (owner, seat, nom1) VALUES (session_user, p_seat, v_nom);\n"
               "  DELETE FROM testdraw WHERE owner = session_user AND seat = p_seat AND drawn < now() - interval '30 "
               "days';\n"
               "END\n"
               "$body$")
        .arg(r.schema, QString::number(TestLength));
}

QString enrolFunction(const ServerRoles &r)
{
    // Run for the teacher by the setup command of a computer: makes that
    // computer's login, or gives it a new password when the computer holds it.
    return QStringLiteral(
               "CREATE FUNCTION praktika_enrol_computer(p_login text, p_verifier text, p_renew boolean) RETURNS "
               "void LANGUAGE plpgsql SECURITY DEFINER SET search_path = %1, pg_temp AS $body$\n"
               "BEGIN\n"
               "  IF p_login IS NULL OR p_login !~ ('^' || %2 || '[a-z0-9_]{1,40}$') THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = format('Имя компьютера «%s» не подходит.', "
               "p_login);\n"
               "  END IF;\n"
               "  IF p_verifier IS NULL OR p_verifier !~ '^SCRAM-SHA-256\\$' THEN\n"
               "    RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE = 'Пароль компьютера передан не в виде "
               "SCRAM-SHA-256.';\n"
               "  END IF;\n"
               "  IF EXISTS (SELECT FROM pg_roles WHERE rolname = p_login) THEN\n"
               "    IF NOT p_renew OR NOT pg_has_role(p_login, %3, 'MEMBER') THEN\n"
               "      RAISE EXCEPTION USING ERRCODE = '42710', MESSAGE = format('Имя «%s» на сервере уже занято "
               "другим компьютером.', p_login);\n"
               "    END IF;\n"
               "    EXECUTE format('ALTER ROLE %I WITH LOGIN PASSWORD %L', p_login, p_verifier);\n"
               "  ELSE\n"
               "    EXECUTE format('CREATE ROLE %I WITH LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION "
               "NOBYPASSRLS CONNECTION LIMIT 8 PASSWORD %L IN ROLE %I', p_login, p_verifier, %3);\n"
               "  END IF;\n"
               // No computer holds a lock, a statement or an open transaction
               // long enough to stop the others.
               "  EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', p_login, '5s');\n"
               "  EXECUTE format('ALTER ROLE %I SET lock_timeout = %L', p_login, '3s');\n"
               "  EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', p_login, '10s');\n"
               "END\n"
               "$body$")
        .arg(r.schema, literal(computerLoginPrefix(r.computers)), literal(r.computers));
}

} // namespace

QStringList serverVersion2(const ServerRoles &r)
{
    QStringList sql{
        QStringLiteral("CREATE TABLE praktika_schema (version integer NOT NULL, computers text NOT NULL DEFAULT '')"),
        QStringLiteral("INSERT INTO praktika_schema (version) VALUES (%1)").arg(ServerSchemaVersion),
        // Only the server numbers results: no computer can take the next ids.
        QStringLiteral("ALTER TABLE result ALTER COLUMN id SET GENERATED ALWAYS"),
        QStringLiteral("CREATE TABLE resultkey ("
                       " result_id integer PRIMARY KEY REFERENCES result (id) ON DELETE CASCADE,"
                       " key uuid NOT NULL UNIQUE,"
                       " correct integer NOT NULL)"),
        QStringLiteral("CREATE TABLE resultanswer ("
                       " result_id integer NOT NULL REFERENCES result (id) ON DELETE CASCADE,"
                       " pos integer NOT NULL,"
                       " nom integer,"
                       " vop_hash text,"
                       " otv text,"
                       " ot text,"
                       " correct boolean NOT NULL,"
                       " PRIMARY KEY (result_id, pos))"),
        // Each computer's login sees and changes only its own test rows.
        QStringLiteral("ALTER TABLE testing ADD COLUMN owner text NOT NULL DEFAULT session_user"),
        QStringLiteral("CREATE INDEX TestingOwner ON testing (owner, seat)"),
        QStringLiteral("ALTER TABLE testing ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY testing_own ON testing TO %1 USING (owner = session_user) "
                       "WITH CHECK (owner = session_user)")
            .arg(r.computers),
        QStringLiteral("CREATE POLICY testing_teacher ON testing TO %1 USING (true) WITH CHECK (true)").arg(r.teacher),
        // The tests the server drew: only those can be handed in.
        QStringLiteral("CREATE TABLE drawstate (owner text NOT NULL, seat text NOT NULL, state bigint NOT NULL, "
                       "PRIMARY KEY (owner, seat))"),
        QStringLiteral("CREATE TABLE testdraw (owner text NOT NULL, seat text NOT NULL, nom1 integer[] NOT NULL, "
                       "drawn timestamptz NOT NULL DEFAULT now())"),
        QStringLiteral("CREATE INDEX TestdrawSeat ON testdraw (owner, seat)"),
        drawFunction(r),
        handInFunction(r),
        enrolFunction(r),
        // Functions are everyone's to run unless taken back.
        QStringLiteral("REVOKE ALL ON FUNCTION praktika_hand_in(uuid, text, text, date, integer[], text[]) FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON FUNCTION praktika_enrol_computer(text, text, boolean) FROM PUBLIC"),
        QStringLiteral("REVOKE ALL ON FUNCTION praktika_draw(text, boolean) FROM PUBLIC"),
        QStringLiteral("GRANT EXECUTE ON FUNCTION praktika_draw(text, boolean) TO %1").arg(r.computers),
        QStringLiteral("GRANT EXECUTE ON FUNCTION praktika_hand_in(uuid, text, text, date, integer[], text[]) TO %1")
            .arg(r.computers),
        QStringLiteral("GRANT EXECUTE ON FUNCTION praktika_enrol_computer(text, text, boolean) TO %1").arg(r.teacher),
        // The computers read the course but not the right answers, keep their
        // test rows and hand in through the server's scoring; the register is
        // the teacher's alone.
        QStringLiteral("REVOKE ALL ON teoria, glava, leksika, zapleksika, test, testing, result, resultkey, "
                       "resultanswer, drawstate, testdraw, praktika_schema FROM %1")
            .arg(r.computers),
        QStringLiteral("GRANT SELECT ON teoria, glava, leksika, zapleksika, praktika_schema TO %1").arg(r.computers),
        QStringLiteral("GRANT SELECT (id, nom, vop, ot1, ot2, ot3, ot4, ot5) ON test TO %1").arg(r.computers),
        // The draw writes the test rows; a computer only answers in them.
        QStringLiteral("GRANT SELECT, UPDATE (otv) ON testing TO %1").arg(r.computers),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON teoria, glava, leksika, test, testing, result TO %1")
            .arg(r.teacher),
        QStringLiteral("GRANT SELECT ON zapleksika, praktika_schema TO %1").arg(r.teacher),
        QStringLiteral("GRANT SELECT, DELETE ON resultkey, resultanswer TO %1").arg(r.teacher),
        // Only the classroom's roles connect, and nobody makes temporary objects.
        QStringLiteral("REVOKE CONNECT, TEMPORARY ON DATABASE %1 FROM PUBLIC").arg(r.database),
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3").arg(r.database, r.computers, r.teacher),
    };
    sql << ServerDocuments::statements(r.computers, r.teacher) << ServerNotify::statements();
    sql << ServerRecordings::statements(r.computers, r.teacher);
    return sql;
}

int serverVersion(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT to_regclass('praktika_schema') IS NOT NULL")) || !q.next())
        throw EngineError(QStringLiteral("Не удалось прочитать версию схемы базы данных на сервере: %1")
                              .arg(q.lastError().text()));
    if (!q.value(0).toBool())
        return 1;
    if (!q.exec(QStringLiteral("SELECT max(version) FROM praktika_schema")) || !q.next())
        throw EngineError(QStringLiteral("Не удалось прочитать версию схемы базы данных на сервере: %1")
                              .arg(q.lastError().text()));
    return q.value(0).toInt();
}

QStringList existingOnServer(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                               "current_schema() AND table_name IN ('teoria', 'glava', 'leksika', 'test', "
                               "'testing', 'result', 'zapleksika') ORDER BY table_name")))
        throw EngineError(QStringLiteral("Не удалось прочитать схему базы данных на сервере: %1")
                              .arg(q.lastError().text()));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace Schema
