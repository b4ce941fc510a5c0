// The row-source engine over a real SQLite file, and over a real PostgreSQL
// server when the test command started one: the same cases on both.
#include "data/connection.h"
#include "data/datasource.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "data/values.h"
#include "support/testdb.h"
#include "support/testserver.h"

#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTest>

using Options = RowSource::LocateOptions;
// The mode of a search by typed text: the key need only begin the stored text, and case does not
// count. Cases that mean an exact match pass 0 instead.
static const Options Partial = RowSource::CaseInsensitive | RowSource::PartialKey;

// QtTest calls each private slot as a test, with init before it and cleanup after it, and a slot
// ending in _data supplies the rows for the slot of the same name. A case fills the tables by SQL
// through m_db, works on them through a RowSource on m_conn, then compares what the row source
// holds in memory with what a query through m_db finds stored.
class TestRowSource : public QObject
{
    Q_OBJECT

public:
    // The engine stays the same for the life of the object, so one object makes one full run of
    // the cases on one kind of database.
    explicit TestRowSource(TestDatabase::Engine engine) : m_engine(engine) {}

private:
    // Passed to the TestDatabase that init creates. Cases that differ between the engines ask
    // m_db->onServer() instead of this field.
    TestDatabase::Engine m_engine;
    // The database of the case under way, replaced by init. It is also the way past the row
    // source: exec prepares rows and scalar checks what was really written.
    std::unique_ptr<TestDatabase> m_db;
    // The connection the row sources work on. They refer to it by name or pointer, so it must
    // outlive them: they are locals of the test slots and are gone before cleanup runs.
    std::unique_ptr<Connection> m_conn;

    // Leksika with the given words (kaz; rus = kaz upper; tema given or "T").
    std::unique_ptr<RowSource> words(const QVariantList &kaz, const QVariantList &tema = {})
    {
        // Inserted in list order, so a word's place in the list is its record number once the
        // table is read. A tema list may be shorter than kaz: with two words and one topic the
        // second word gets "T". A null variant in either list is stored as null.
        for (qsizetype i = 0; i < kaz.size(); ++i)
            m_db->exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"),
                       {kaz[i], kaz[i], i < tema.size() ? tema[i] : QVariant(QStringLiteral("T"))});
        // Opened after the inserts, so the rows are in the table before the row source first reads
        // it.
        return source(QStringLiteral("Leksika"));
    }
    // Opens a table or view by name and hands the row source over to the caller. open() reads no
    // rows yet: they come at the first use, which matters to cases that compare old and new
    // contents.
    std::unique_ptr<RowSource> source(const QString &table)
    {
        auto rs = std::make_unique<RowSource>(QStringLiteral("tbl") + table, table);
        // Set before open(), which already looks for the table on this connection and throws if it
        // is not there, as missingTable shows.
        rs->setConnectionName(m_conn->connectionName());
        rs->open();
        return rs;
    }

private slots:
    // Runs before each data row too, not just once for each slot, so no case sees the rows of
    // another. Cases that name a row by id rely on the fresh tables: id = 2 is the second word
    // inserted.
    void init()
    {
        m_db = std::make_unique<TestDatabase>(m_engine);
        m_conn = std::make_unique<Connection>(QStringLiteral("ADOConnection1"));
        // Comes last because it joins the two objects made above: the connection is opened on the
        // new database.
        m_db->open(*m_conn);
    }
    // QtTest calls this after a failed or skipped case as well, so an early return from a slot
    // leaves nothing open for the next one.
    void cleanup()
    {
        // The connection goes first, while the database it is open on still exists.
        m_conn.reset();
        m_db.reset();
    }

    // Record numbers count from 0. Moves past either end hold at the end row, and on an empty
    // table the number is -1 and moves do nothing.
    void moves()
    {
        auto rs = words({QStringLiteral("бір"), QStringLiteral("екі"), QStringLiteral("үш")});
        // No move was made yet: the first use of an opened row source stands on its first row.
        QCOMPARE(rs->recordNo(), 0);
        rs->next();
        rs->next();
        QCOMPARE(rs->text(QStringLiteral("kaz")), QStringLiteral("үш"));
        rs->next(); // next on the last row stays there
        QCOMPARE(rs->recordNo(), 2);
        rs->first();
        // The mirror of next() on the last row: prior() on the first row stays there.
        rs->prior();
        QCOMPARE(rs->recordNo(), 0);
        rs->last();
        QCOMPARE(rs->recordNo(), 2);
        QCOMPARE(rs->recordCount(), 3);

        // init made the tables afresh and words() filled only Leksika, so this one has no rows.
        auto empty = source(QStringLiteral("Teoria"));
        QCOMPARE(empty->recordCount(), 0);
        QCOMPARE(empty->recordNo(), -1);
        empty->first();
        empty->next();
        empty->last();
        // With no current row there is nothing to read, yet neither call throws: value() gives an
        // invalid variant and text() an empty string.
        QVERIFY(!empty->value(QStringLiteral("glava")).isValid());
        QCOMPARE(empty->text(QStringLiteral("glava")), QString());
    }

    // A row holds the stored words in row order, the key, the options and the record number the
    // search must land on. Where several words match, the expected number shows which rule
    // decides: the same spelling first, then alphabet order, then row order.
    void locate_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("expected"); // -1: not found

        // The options travel as int, the type of the column declared above, and locate() turns
        // them back into Options.
        const int P = int(Partial);
        auto s = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
        QTest::newRow("prefix") << QVariantList{s("кітап"), s("книга"), s("дәптер")} << s("кни") << P << 1;
        // "ига" stands at the end of "книга", and a partial key must stand at the beginning.
        QTest::newRow("inside is no match") << QVariantList{s("книга")} << s("ига") << P << -1;
        QTest::newRow("lower finds capital") << QVariantList{s("мектеп"), s("Книга")} << s("кн") << P << 1;
        // SQLite's own LIKE folds the case of ASCII letters only by default, so Cyrillic and
        // Kazakh letters need folding by the search itself: "қа" must reach "ҚАЛА" in row 3.
        QTest::newRow("Kazakh capitals") << QVariantList{s("ана"), s("ӘЖЕ"), s("ҒАЛЫМ"), s("ҚАЛА")} << s("қа") << P << 3;
        QTest::newRow("Kazakh ә ө ұ ү һ і") << QVariantList{s("Өзен"), s("Ұл"), s("Үй"), s("Һа"), s("Іні")} << s("үй") << P << 2;
        QTest::newRow("Kazakh і") << QVariantList{s("Өзен"), s("Іні")} << s("іні") << P << 1;
        QTest::newRow("Kazakh ң ғ") << QVariantList{s("Таң"), s("Тағы")} << s("ТАҒ") << P << 1;
        // Full case folding turns ß into ss, so "Straße" becomes "strasse", which begins with the
        // folded key "strass". Lowering letter by letter would keep the ß and miss it.
        QTest::newRow("full folding") << QVariantList{s("Tor"), s("Straße")} << s("STRASS") << P << 1;
        // "урок 1" begins all three titles. The one it equals, in row 1, wins over "Урок 10",
        // which comes earlier in the table.
        QTest::newRow("shorter title first") << QVariantList{s("Урок 10"), s("Урок 1"), s("Урок 11")} << s("урок 1") << P << 1;
        // "Урок 1" begins rows 1 and 2 but equals neither. "урок 11" sorts before "Урок 12", so
        // row 2 wins although row 1 comes first.
        QTest::newRow("ascending order, not row order") << QVariantList{s("Урок 2"), s("Урок 12"), s("урок 11")} << s("Урок 1") << P << 2;
        // Both words equal the key once case is folded; the one spelled exactly like it, in row 1,
        // is preferred.
        QTest::newRow("exact before case variant") << QVariantList{s("Абай"), s("абай")} << s("абай") << P << 1;
        // Neither word is spelled like the key, so nothing but row order tells them apart and row
        // 0 wins.
        QTest::newRow("case variant by row order") << QVariantList{s("абай"), s("Абай")} << s("АБАЙ") << P << 0;
        QTest::newRow("Russian ё") << QVariantList{s("ель"), s("Ёлка")} << s("ёл") << P << 1;
        // A search reads ё as е, on the stored side here and on the typed side in the next row.
        QTest::newRow("е typed, ё stored") << QVariantList{s("река"), s("ребёнок")} << s("ребе") << P << 1;
        QTest::newRow("ё typed, е stored") << QVariantList{s("река"), s("ребенок")} << s("ребё") << P << 1;
        QTest::newRow("Ё stored, capital Е typed") << QVariantList{s("мама"), s("Ёж")} << s("ЕЖ") << P << 1;
        // Both words are read as "елка", so they tie in alphabet order as well and the earlier row
        // is taken.
        QTest::newRow("ё and е one letter: row order decides") << QVariantList{s("ёлка"), s("елка")} << s("ел") << P << 0;
        // Reading ё as е goes with ignoring case, not with partial matching: here the whole text
        // must match, and "ребёнок" still does.
        QTest::newRow("ё equals е without partial key")
            << QVariantList{s("река"), s("ребёнок")} << s("РЕБЕНОК") << int(RowSource::CaseInsensitive) << 1;
        // By character code қ (U+049B) comes after т (U+0442), so comparing codes would choose
        // "ат" in row 0. In the Kazakh alphabet қ follows к, so "ақ" in row 1 comes first.
        QTest::newRow("alphabet order: қ before т") << QVariantList{s("ат"), s("ақ")} << s("а") << P << 1;
        // The same for ң (U+04A3), which follows н in the alphabet but comes after р (U+0440) by
        // code. The capital in "Аң" must not change the order.
        QTest::newRow("alphabet order: ң before р") << QVariantList{s("ар"), s("Аң")} << s("А") << P << 1;
        // і (U+0456) is coded after я (U+044F) but stands before it in the Kazakh alphabet.
        QTest::newRow("alphabet order: і before я") << QVariantList{s("ая"), s("аі")} << s("а") << P << 1;
        QTest::newRow("not found") << QVariantList{s("бір"), s("екі")} << s("жоқ") << P << -1;
        // By the prefix rule an empty key would begin any text. It is taken as a whole value
        // instead: the null in row 0 and "а" in row 1 are passed over for the empty text in row 2.
        QTest::newRow("empty key matches empty text only") << QVariantList{QVariant(), s("а"), s("")} << s("") << P << 2;
        // Null is not taken for empty text, so nothing is found.
        QTest::newRow("empty key, no empty text") << QVariantList{QVariant(), s("а")} << s("") << P << -1;
        // Without options case counts, so "кітап" in row 0 is passed over.
        QTest::newRow("exact, no options") << QVariantList{s("кітап"), s("Кітап")} << s("Кітап") << 0 << 1;
        QTest::newRow("exact keeps case") << QVariantList{s("кітап")} << s("КІТАП") << 0 << -1;
        QTest::newRow("exact is not partial") << QVariantList{s("кітап")} << s("кіт") << 0 << -1;
        // A null key is a valid one: it finds the row whose column is null.
        QTest::newRow("null key finds null") << QVariantList{s("а"), QVariant()} << QVariant() << 0 << 1;
        // The apostrophe is part of the word and ends nothing, so a key with quotes is found like
        // other text.
        QTest::newRow("quotes in key") << QVariantList{s("a"), s("O'Neil \"x\"")} << s("o'neil") << P << 1;
    }

    // Checks both halves of the contract: the result says whether a row was found, and the
    // position moves only if one was.
    void locate()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QVariant, key);
        QFETCH(int, options);
        QFETCH(int, expected);

        auto rs = words(rows);
        // Starting from the last row shows that the search covers the whole table and not just the
        // rows after the current one: in the "prefix" case it starts at 2 and must go back to 1.
        rs->last();
        const int before = rs->recordNo();
        const bool found = rs->locate(QStringLiteral("kaz"), key, Options(options));
        QCOMPARE(found, expected >= 0);
        // A search that finds nothing leaves the current row where it was.
        QCOMPARE(rs->recordNo(), expected >= 0 ? expected : before);
    }

    // A search for a beginning lands on the word that the topic lists (in
    // Kazakh collation) show first among those it begins.
    void locateFollowsTheTopicListsOrder()
    {
        // ё is left out: a search reads it as е.
        const QString letters = QString::fromUtf8("аәбвгғдежзийкқлмнңоөпрстуұүфхһцчшщъыіьэюя");
        // One two-letter topic for each letter, "а" and then the letter, so that the second letter
        // alone decides the order.
        QVariantList topics;
        for (QChar c : letters)
            topics.prepend(QStringLiteral("а") + c); // code order reversed, so that row order cannot help
        // The same list serves as words and as topics, so no topic occurs twice.
        auto rs = words(topics, topics);
        auto list = std::make_unique<RowSource>(QStringLiteral("zapLeksika"), QStringLiteral("zapLeksika"));
        list->setConnectionName(m_conn->connectionName());
        // Set before opening, so the rows are already in Kazakh order when the loop below reads
        // them.
        list->setCollatedOrder(QStringLiteral("tema"), QLocale(QLocale::Kazakh, QLocale::Kazakhstan));
        list->open();
        QStringList listed;
        // Ends by the number collected, since next() stays on the last row and gives no sign of
        // the end. An empty list is not entered at all.
        for (list->first(); listed.size() < list->recordCount(); list->next())
            listed << list->text(QStringLiteral("tema"));

        QStringList found;
        // The search returns the first match in its own order. Deleting that row makes the next
        // search return the one after it, so the loop writes down the whole order of the search
        // and ends when no topic begins with "а".
        while (rs->locate(QStringLiteral("tema"), QStringLiteral("а"), Partial)) {
            found << rs->text(QStringLiteral("tema"));
            rs->deleteCurrent();
        }
        // Checked before the comparison below, as two lists that are both empty or cut short in
        // the same way would pass as equal.
        QCOMPARE(listed.size(), int(letters.size()));
        QCOMPARE(found, listed);
    }

    // In a number column the key is compared as a number, whether it comes as a number or as text,
    // and PartialKey makes no difference.
    void locateIntegerColumn()
    {
        // vop repeats the number, so a found row is known by its text: nom 2 has "q2".
        for (int n : {3, 1, 2})
            m_db->exec(QStringLiteral("INSERT INTO Test (nom, vop) VALUES (?, ?)"), {n, QStringLiteral("q%1").arg(n)});
        auto rs = source(QStringLiteral("Test"));
        QVERIFY(rs->locate(QStringLiteral("nom"), 2));
        QCOMPARE(rs->text(QStringLiteral("vop")), QStringLiteral("q2"));
        QVERIFY(rs->locate(QStringLiteral("nom"), QStringLiteral("1"), Partial));
        QCOMPARE(rs->text(QStringLiteral("vop")), QStringLiteral("q1"));
        QVERIFY(!rs->locate(QStringLiteral("nom"), 10, Partial)); // equal values only: 1 is no prefix match
        QCOMPARE(rs->text(QStringLiteral("vop")), QStringLiteral("q1"));
    }

    // Here the numbers are text, so the prefix rule does apply and the order of the matches has to
    // pick the right one.
    void locateTextNumbers()
    {
        // Testing.nom holds positions as text: "1" must land on 1, not 10.
        for (int k = 1; k <= 20; ++k)
            m_db->exec(QStringLiteral("INSERT INTO Testing (nom, nom1) VALUES (?, ?)"), {QString::number(k), 100 + k});
        auto rs = source(QStringLiteral("Testing"));
        // "1" begins 1 and 10 to 19, and "2" begins 2 and 20; the value equal to the key must win.
        // nom1 tells the rows apart: 101 for "1", but 110 for "10".
        for (int k : {1, 2, 10, 19, 20}) {
            QVERIFY(rs->locate(QStringLiteral("nom"), QString::number(k), Partial));
            QCOMPARE(rs->value(QStringLiteral("nom1")).toInt(), 100 + k);
        }
    }

    void locateAfterChanges()
    {
        // The search index follows inserts, edits and deletes.
        auto rs = words({QStringLiteral("алма"), QStringLiteral("бал")});
        // A search before the changes, so that there is already an index which they could leave
        // out of date.
        QVERIFY(rs->locate(QStringLiteral("kaz"), QStringLiteral("бал"), Partial));
        rs->insert();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("балық"));
        rs->post();
        // Moves from the new row to "алма" in row 0, which the edit turns into "жаңа".
        rs->first();
        rs->edit();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("жаңа"));
        rs->post();
        QVERIFY(!rs->locate(QStringLiteral("kaz"), QStringLiteral("алма"), Partial));
        QVERIFY(rs->locate(QStringLiteral("kaz"), QStringLiteral("ЖАҢ"), Partial));
        // An edited row keeps its place; only what it is found by has changed.
        QCOMPARE(rs->recordNo(), 0);
        QVERIFY(rs->locate(QStringLiteral("kaz"), QStringLiteral("балы"), Partial));
        // The inserted row went to the end, after the two that were there.
        QCOMPARE(rs->recordNo(), 2);
        rs->deleteCurrent();
        QVERIFY(!rs->locate(QStringLiteral("kaz"), QStringLiteral("балы"), Partial));
    }

    // A filter has the form column='text', with a quote inside the text doubled. The expected
    // words are listed in row order.
    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QStringLiteral("tema='Отбасы'") << QStringList{QStringLiteral("ана"), QStringLiteral("әке")};
        // The doubled quote stands for one: the value compared is Ана'ның тілі.
        QTest::newRow("doubled quote") << QStringLiteral("tema='Ана''ның тілі'") << QStringList{QStringLiteral("тіл")};
        QTest::newRow("spaces around") << QStringLiteral(" tema = 'Отбасы' ") << QStringList{QStringLiteral("ана"), QStringLiteral("әке")};
        QTest::newRow("no such topic") << QStringLiteral("tema='Жоқ'") << QStringList{};
        QTest::newRow("case counts") << QStringLiteral("tema='отбасы'") << QStringList{};
        // With the quotes undoubled the value is x' OR '1'='1, which no row has. Put back between
        // quotes in a statement without doubling them again, it would let all rows through.
        QTest::newRow("SQL text is just a value") << QStringLiteral("tema='x'' OR ''1''=''1'") << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        // The last word has a null topic, which matches none of the filters.
        auto rs = words({QStringLiteral("ана"), QStringLiteral("тіл"), QStringLiteral("әке"), QStringLiteral("бір")},
                        {QStringLiteral("Отбасы"), QStringLiteral("Ана'ның тілі"), QStringLiteral("Отбасы"), QVariant()});
        // Filtering is switched on before there is a filter text; newRowUnderAFilterTakesItsValue
        // does it the other way round, and both orders work.
        rs->setFiltered(true);
        rs->setFilter(filter);
        QCOMPARE(rs->recordCount(), int(expected.size()));
        QStringList seen;
        rs->first();
        // Runs by count because next() holds on the last row, which is also why the position
        // checked below is the last one and not one past it.
        for (int i = 0; i < rs->recordCount(); ++i, rs->next())
            seen << rs->text(QStringLiteral("kaz"));
        QCOMPARE(seen, expected);
        QCOMPARE(rs->recordNo(), expected.isEmpty() ? -1 : int(expected.size()) - 1);
    }

    // A value without quotes, a single quote inside the text, a missing column name and an unknown
    // column are all refused by setFilter itself, not at the next read.
    void filterErrors()
    {
        auto rs = words({QStringLiteral("ана")});
        rs->setFiltered(true);
        for (const QString &bad : {QStringLiteral("tema=Отбасы"), QStringLiteral("tema='a'b'"), QStringLiteral("='a'"),
                                   QStringLiteral("nosuch='a'")})
            QVERIFY_THROWS_EXCEPTION(EngineError, rs->setFilter(bad));
        QCOMPARE(rs->recordCount(), 1); // a refused filter changes nothing
    }

    void countWhileInsertingAndUnderFilter()
    {
        auto rs = words({QStringLiteral("а"), QStringLiteral("б")}, {QStringLiteral("X"), QStringLiteral("Y")});
        rs->insert();
        // A row being inserted is not counted until it is posted.
        QCOMPARE(rs->recordCount(), 2);
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("в"));
        rs->setValue(QStringLiteral("tema"), QStringLiteral("X"));
        rs->post();
        QCOMPARE(rs->recordCount(), 3);
        rs->setFiltered(true);
        rs->setFilter(QStringLiteral("tema='X'"));
        // "а" and the new "в" have the topic X.
        QCOMPARE(rs->recordCount(), 2);
        // A new row outside the filter is written but not seen.
        rs->insert();
        // The row names a topic of its own, so it does not take the filter's X and falls outside
        // the view.
        rs->setValue(QStringLiteral("tema"), QStringLiteral("Y"));
        rs->post();
        QCOMPARE(rs->recordCount(), 2);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 4);
    }

    // Combines edit or insert, a column set or not, and five ways of leaving the row: 2 × 2 × 5 =
    // 20 cases.
    void pendingChanges_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("setColumn");
        QTest::addColumn<QString>("move");
        for (const QString &move : {QStringLiteral("first"), QStringLiteral("next"), QStringLiteral("last"),
                                   QStringLiteral("locate"), QStringLiteral("insert")}) {
            QTest::addRow("edit, set, %s", qPrintable(move)) << false << true << move;
            QTest::addRow("edit, nothing set, %s", qPrintable(move)) << false << false << move;
            QTest::addRow("insert, set, %s", qPrintable(move)) << true << true << move;
            QTest::addRow("insert, nothing set, %s", qPrintable(move)) << true << false << move;
        }
    }

    // Leaving a row that has changes writes them, while leaving one in which nothing was set
    // writes nothing: the edit just ends, and a new row is dropped instead of being stored empty.
    void pendingChanges()
    {
        QFETCH(bool, inserting);
        QFETCH(bool, setColumn);
        QFETCH(QString, move);
        auto rs = words({QStringLiteral("бір"), QStringLiteral("екі")});
        if (inserting)
            rs->insert();
        else
            rs->edit();
        if (setColumn)
            rs->setValue(QStringLiteral("kaz"), QStringLiteral("жаңа"));

        if (move == u"first")
            rs->first();
        else if (move == u"next")
            rs->next();
        else if (move == u"last")
            rs->last();
        else if (move == u"locate")
            rs->locate(QStringLiteral("kaz"), QStringLiteral("екі"), Partial);
        else
            rs->insert();

        // Counted in the database, since the question is what the move wrote there.
        const int rows = m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt();
        const int renamed = m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = 'жаңа'")).toInt();
        // Of the four combinations only an insert with a column set adds a third row.
        QCOMPARE(rows, inserting && setColumn ? 3 : 2);
        QCOMPARE(renamed, setColumn ? 1 : 0);
        // insert() first settles the row it leaves and then opens a new one, so the row source is
        // inserting again; the other moves end in browsing.
        QCOMPARE(rs->state(), move == u"insert" ? RowSource::State::Insert : RowSource::State::Browse);
    }

    // The second insert() posts the first row, so two rows are stored with one call of post().
    void insertAfterInsert()
    {
        auto rs = words({});
        rs->insert();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("бір"));
        rs->insert();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("екі"));
        rs->post();
        QCOMPARE(rs->recordCount(), 2);
        QCOMPARE(rs->recordNo(), 1);
        QCOMPARE(rs->text(QStringLiteral("kaz")), QStringLiteral("екі"));
        // Closing and opening reads the table anew and stands on the first row, which shows the
        // stored order and not the one in memory.
        rs->close();
        rs->open();
        QCOMPARE(rs->text(QStringLiteral("kaz")), QStringLiteral("бір")); // row order is insertion order
    }

    // close() is the exception among the ways of leaving a row: a pending change is dropped, not
    // written.
    void closeDropsPending()
    {
        auto rs = words({QStringLiteral("бір")});
        rs->edit();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("жаңа"));
        rs->close();
        QVERIFY(!rs->isOpen());
        // A closed row source refuses to move instead of acting like an empty one.
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->first());
        rs->open();
        QCOMPARE(rs->text(QStringLiteral("kaz")), QStringLiteral("бір"));
    }

    // writePending() settles the row in place: with nothing set it just ends the edit, otherwise
    // it writes the columns that were set.
    void writePendingWritesOnlyWhatWasSet()
    {
        auto rs = words({QStringLiteral("бір")});
        rs->edit();
        rs->writePending();
        QCOMPARE(rs->state(), RowSource::State::Browse);
        rs->edit();
        rs->setValue(QStringLiteral("rus"), QStringLiteral("один"));
        rs->writePending();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT rus FROM Leksika")).toString(), QStringLiteral("один"));
    }

    // setValue() needs an edit or insert under way, and then a column that exists. The two calls
    // fail for these two different reasons.
    void setWhileBrowsingFails()
    {
        auto rs = words({QStringLiteral("бір")});
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->setValue(QStringLiteral("kaz"), QStringLiteral("x")));
        rs->edit();
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->setValue(QStringLiteral("nosuch"), QStringLiteral("x")));
    }

    // The limits are in characters, for the text columns of two tables.
    void declaredSizes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("limit");
        QTest::newRow("kaz") << QStringLiteral("Leksika") << QStringLiteral("kaz") << 50;
        QTest::newRow("rus") << QStringLiteral("Leksika") << QStringLiteral("rus") << 50;
        QTest::newRow("tema") << QStringLiteral("Leksika") << QStringLiteral("tema") << 100;
        QTest::newRow("fio") << QStringLiteral("Result") << QStringLiteral("fio") << 50;
        QTest::newRow("ocenka") << QStringLiteral("Result") << QStringLiteral("ocenka") << 50;
    }

    void declaredSizes()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, limit);
        auto rs = source(table);
        rs->insert();
        // ә takes two bytes in UTF-8, so a limit counted in bytes would also refuse the text of
        // exactly the allowed length that is posted further down: 50 letters are 100 bytes.
        const QString tooLong(limit + 1, QChar(u'ә'));
        rs->setValue(column, tooLong);
        try {
            rs->post();
            QFAIL("a value over the limit was written");
        } catch (const EngineError &e) {
            // The message must name the column and its limit, so the user can tell what to shorten
            // and to what length.
            QVERIFY2(e.message().contains(column) && e.message().contains(QString::number(limit)),
                     qPrintable(e.message()));
        }
        // Nothing typed is lost: the row stays pending with its value.
        QCOMPARE(rs->state(), RowSource::State::Insert);
        // setValue() took the text; it is post() that refuses it, and the row still holds it in
        // full.
        QCOMPARE(rs->text(column), tooLong);
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->first()); // a move cannot write it either
        QCOMPARE(rs->state(), RowSource::State::Insert);
        // The row is still pending, so it is enough to set a fitting value and post again. A text
        // of exactly the limit must pass.
        rs->setValue(column, QString(limit, QChar(u'ә')));
        rs->post();
        // Table and column names cannot be bound as parameters, so they are put into the text;
        // they come from the data rows above.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT length(%1) FROM %2").arg(column, table)).toInt(), limit);
    }

    // An empty text set by an edit or an insert is stored as empty text, as
    // the row in memory holds it, not as null.
    void emptyTextIsStoredAsText_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("edit") << false;
        QTest::newRow("insert") << true;
    }

    void emptyTextIsStoredAsText()
    {
        QFETCH(bool, inserting);
        auto rs = words({QStringLiteral("бір")});
        if (inserting)
            rs->insert();
        else
            rs->edit();
        // QString() is not just empty but null in Qt's sense, the case in which empty text could
        // end up as SQL null.
        rs->setValue(QStringLiteral("kaz"), QString());
        rs->post();
        QVERIFY(!rs->value(QStringLiteral("kaz")).isNull());
        // kaz = '' is not true of a null in SQL, so this count finds the row only if empty text
        // was stored.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = ''")).toInt(), 1);
        rs->close();
        rs->open();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz IS NULL")).toInt(), 0);
    }

    // A row typed under a filter takes the filter's value for that column when it is posted with
    // the column unset. Otherwise it would vanish from view as soon as it was stored.
    void newRowUnderAFilterTakesItsValue()
    {
        auto rs = words({});
        rs->setFilter(QStringLiteral("tema='Үй'"));
        rs->setFiltered(true);
        rs->insert();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("есік"));
        // tema was never set here; post() fills in "Үй".
        rs->post();
        QCOMPARE(rs->recordCount(), 1); // still in view
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT tema FROM Leksika WHERE kaz = 'есік'")).toString(),
                 QStringLiteral("Үй"));
        rs->insert();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("терезе"));
        rs->setValue(QStringLiteral("tema"), QStringLiteral("Басқа"));
        rs->post(); // a topic of its own is kept
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT tema FROM Leksika WHERE kaz = 'терезе'")).toString(),
                 QStringLiteral("Басқа"));
    }

    // Refused are control characters other than tab, carriage return and line feed, and half of a
    // surrogate pair standing alone.
    void unfitCharactersAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("tab and line breaks") << QStringLiteral("бір\tекі\r\nүш") << false;
        // The emoji lies beyond U+FFFF, so a QString holds it as two units. Together they are one
        // valid character.
        QTest::newRow("a pair of halves") << QStringLiteral("сөз 😀") << false;
        QTest::newRow("right-to-left and combining marks") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd e\u0301") << false;
        // PostgreSQL text cannot hold a NUL, so refusing it here keeps both engines alike.
        QTest::newRow("NUL") << QStringLiteral("сөз") + QChar(u'\0') << true;
        QTest::newRow("escape") << QStringLiteral("\x1b[31mсөз") << true;
        QTest::newRow("C1 control") << QStringLiteral("сөз\u0085") << true;
        // The first unit of a pair without its second, which has no valid form in UTF-8.
        QTest::newRow("a lone half") << QStringLiteral("сөз") + QChar(0xd83d) << true;
    }

    void unfitCharactersAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        auto rs = source(QStringLiteral("Test"));
        rs->insert();
        rs->setValue(QStringLiteral("vop"), text);
        if (refused) {
            // The refusal comes from post(), not from setValue(), so the row is still pending and
            // its text can be corrected.
            QVERIFY_THROWS_EXCEPTION(EngineError, rs->post());
            QCOMPARE(rs->state(), RowSource::State::Insert); // kept, as typed
            QCOMPARE(rs->text(QStringLiteral("vop")), text);
            // Drops the refused row; without it the row source would go out of scope still
            // inserting.
            rs->cancel();
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Test")).toInt(), 0);
        } else {
            rs->post();
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT vop FROM Test")).toString(), text);
        }
    }

    // After a delete the current row is the one that moved into the same place, or the new last
    // row if the last was deleted.
    void deleteRows()
    {
        auto rs = words({QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в"), QStringLiteral("г")});
        // Record 1 is "б". Once it is deleted, "в" has that number.
        rs->moveTo(1);
        rs->deleteCurrent(); // stands on the next row
        QCOMPARE(rs->text(QStringLiteral("kaz")), QStringLiteral("в"));
        rs->last();
        rs->deleteCurrent(); // the last row: stands on the one before
        QCOMPARE(rs->text(QStringLiteral("kaz")), QStringLiteral("в"));
        // "а" and "в" are left, with "в" current. This delete falls back to "а" and the next one
        // empties the table.
        rs->deleteCurrent();
        rs->deleteCurrent();
        QCOMPARE(rs->recordCount(), 0);
        QCOMPARE(rs->recordNo(), -1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 0);
        // With no current row there is nothing to delete, and that is an error, not a call without
        // effect.
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->deleteCurrent());
    }

    void deleteAsManyAsRowsUnderFilter()
    {
        auto rs = words({QStringLiteral("а"), QStringLiteral("б"), QStringLiteral("в")},
                        {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("X")});
        rs->setFiltered(true);
        rs->setFilter(QStringLiteral("tema='X'"));
        rs->first();
        // The count is taken once, before the loop, because recordCount() drops with each delete.
        // As each delete stands on the next row, the same call repeated clears the view.
        for (int n = rs->recordCount(); n > 0; --n)
            rs->deleteCurrent();
        // The row hidden by the filter must not be touched.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika")).toString(), QStringLiteral("б"));
    }

    // A delete while inserting drops the unsaved row and leaves the stored ones alone, although
    // "а" was current before the insert.
    void deleteWhileInsertingDropsTheNewRow()
    {
        auto rs = words({QStringLiteral("а")});
        rs->insert();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("б"));
        rs->deleteCurrent();
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 1);
    }

    // Null and empty text are kept apart throughout: text() shows both as "", while value() and
    // the Values functions tell them apart.
    void nullReads()
    {
        m_db->exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (1, NULL, '')"));
        auto rs = source(QStringLiteral("Teoria"));
        QCOMPARE(rs->text(QStringLiteral("file")), QString());
        const QVariant file = rs->value(QStringLiteral("file"));
        QVERIFY(file.isNull());
        // Unlike the row source's text(), this conversion throws on null, so a caller that must
        // have a value cannot mistake its absence for empty text.
        QVERIFY_THROWS_EXCEPTION(ConversionError, Values::toText(file, QStringLiteral("file")));
        QVERIFY_THROWS_EXCEPTION(ConversionError, Values::toInteger(file));
        QCOMPARE(Values::toText(rs->value(QStringLiteral("glava"))), QString());
        QVERIFY(!Values::equal(file, rs->value(QStringLiteral("glava")))); // null is not empty text
        // Two nulls are equal even if one comes from a column and the other is a bare QVariant.
        QVERIFY(Values::equal(file, QVariant()));
        // No leniency here, unlike in a search: case counts, and so does a trailing space.
        QVERIFY(!Values::equal(QStringLiteral("A"), QStringLiteral("a")));
        QVERIFY(!Values::equal(QStringLiteral("A"), QStringLiteral("A ")));
    }

    // Texts that would break a statement or a filter if they were pasted in unquoted, and
    // characters outside ASCII.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QStringLiteral("O'Neil \"Jr\"");
        QTest::newRow("SQL") << QStringLiteral("'); DROP TABLE Leksika; --");
        QTest::newRow("Kazakh") << QStringLiteral("Әә Ғғ Ққ Ңң Өө Ұұ Үү Һһ Іі");
        QTest::newRow("emoji and newline") << QStringLiteral("жол\nекі 😀");
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, text);
        auto rs = words({});
        rs->insert();
        // kaz holds 50 characters at most, so the text is cut to fit; tema has room for 100 and
        // takes it whole.
        rs->setValue(QStringLiteral("kaz"), text.left(50));
        rs->setValue(QStringLiteral("tema"), text);
        rs->post();
        // Reopened so that the values compared come from the database and not from the row in
        // memory.
        rs->close();
        rs->open();
        QCOMPARE(rs->text(QStringLiteral("kaz")), text.left(50));
        rs->setFiltered(true);
        QString filter = text;
        // Follows the filter's own quoting: O'Neil is written O''Neil.
        filter.replace(QStringLiteral("'"), QStringLiteral("''"));
        rs->setFilter(QStringLiteral("tema='%1'").arg(filter));
        QCOMPARE(rs->recordCount(), 1);
        // The text with DROP TABLE in it was stored as text and not run.
        QVERIFY(m_db->hasTable(QStringLiteral("Leksika")));
    }

    // Whole tables may be read past the Qt driver; what comes out must be
    // what the driver gives, in a database of either text encoding.
    void readsValuesAsTheDriverGivesThem_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-16, as the program creates them") << QStringLiteral("UTF-16le");
        QTest::newRow("UTF-8, as older databases are") << QStringLiteral("UTF-8");
    }

    void readsValuesAsTheDriverGivesThem()
    {
        QFETCH(QString, encoding);
        // On the server there is nothing to compare, so the case is skipped, not passed.
        if (m_db->onServer())
            QSKIP("the straight path past the driver is SQLite's own");
        TestDatabase db(false);
        // SQLite fixes the encoding when the first table is created, so this has to come before
        // CREATE TABLE, and a database that already has tables would not do.
        db.exec(QStringLiteral("PRAGMA encoding = '%1'").arg(encoding));
        db.exec(QStringLiteral("CREATE TABLE Mixed (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER, r REAL, t TEXT, b BLOB)"));
        // SQLite lets a column hold values of other types, so "он" stays text in the INTEGER
        // column. 9007199254740993 is 2^53 + 1, which a double would round to ...992. The byte
        // array is given its length because it begins with a zero byte, which would otherwise end
        // it.
        const QVariantList rows[] = {
            {42, 2.5, QStringLiteral("Әже 😀"), QByteArray("\x00\x01z", 3)},
            {QVariant(), QVariant(), QVariant(), QVariant()},
            {QStringLiteral("он"), QStringLiteral("x"), QStringLiteral(""), QByteArray()},
            {Q_INT64_C(9007199254740993), -0.0, 7, QStringLiteral("мәтін")},
        };
        for (const QVariantList &row : rows)
            db.exec(QStringLiteral("INSERT INTO Mixed (n, r, t, b) VALUES (?, ?, ?, ?)"), row);
        // Stored as such, whatever the column says.
        db.exec(QStringLiteral("INSERT INTO Mixed (n, r, t, b) VALUES (1.25, 3, x'41', '')"));

        Connection connection(QStringLiteral("mixed"));
        connection.open(db.path());
        RowSource rs(QStringLiteral("tblMixed"), QStringLiteral("Mixed"));
        rs.setConnectionName(connection.connectionName());
        rs.open();
        // Four rows from the list and one from the statement with literals.
        QCOMPARE(rs.recordCount(), 5);

        // The yardstick: the same table read by a plain query on the same connection, in rowid
        // order so that row numbers agree.
        QSqlQuery q(QSqlDatabase::database(connection.connectionName()));
        QVERIFY(q.exec(QStringLiteral("SELECT id, n, r, t, b FROM Mixed ORDER BY rowid")));
        int row = 0;
        for (; q.next(); ++row) {
            for (const char *column : {"id", "n", "r", "t", "b"}) {
                // Looked up by name, so the comparison does not depend on the order in which the
                // row source keeps its fields.
                const int field = rs.fieldIndex(QString::fromLatin1(column));
                const QVariant expected = q.value(QString::fromLatin1(column));
                const QVariant read = rs.valueAt(row, field);
                const QByteArray where = QByteArray("row ") + QByteArray::number(row) + ", " + column;
                // Types are compared first, because QVariant's == converts between number types:
                // an int 42 and a 64-bit 42 would pass as equal.
                QVERIFY2(read.metaType() == expected.metaType(), where.constData());
                QVERIFY2(read.isNull() == expected.isNull(), where.constData());
                QVERIFY2(read == expected, where.constData());
            }
        }
        // Makes sure the loop really went through all the rows and did not end early on a query
        // that returned fewer.
        QCOMPARE(row, 5);
    }

    // setValue() converts to the column's type at once, so unfit text fails there and not at
    // post(). A refused value leaves the one set before it in place.
    void conversions()
    {
        auto rs = source(QStringLiteral("Result"));
        rs->insert();
        // Text that reads as a number is accepted for the number column.
        rs->setValue(QStringLiteral("kol"), QStringLiteral("20"));
        rs->setValue(QStringLiteral("data"), QDate(2026, 12, 21));
        QVERIFY_THROWS_EXCEPTION(ConversionError, rs->setValue(QStringLiteral("kol"), QStringLiteral("двадцать")));
        QVERIFY_THROWS_EXCEPTION(ConversionError, rs->setValue(QStringLiteral("data"), QStringLiteral("вчера")));
        // The id is given by the database and cannot be set.
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->setValue(QStringLiteral("id"), 5));
        rs->post();
        // Still 20: the failed attempt to set "двадцать" did not disturb it.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kol FROM Result")).toInt(), 20);
        // typeof tells how SQLite stored this very value, which shows that the number 20 was
        // written and not the text "20".
        if (!m_db->onServer()) // the server's column holds integers only
            QCOMPARE(m_db->scalar(QStringLiteral("SELECT typeof(kol) FROM Result")).toString(), QStringLiteral("integer"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT data FROM Result")).toString(), QStringLiteral("2026-12-21"));
        QCOMPARE(rs->value(QStringLiteral("data")).toDate(), QDate(2026, 12, 21));
        // post() brings back the id that the database gave the new row.
        QVERIFY(rs->value(QStringLiteral("id")).toInt() > 0);
    }

    // A view can be opened and read like a table, but it refuses an insert before anything is
    // typed.
    void viewIsReadOnly()
    {
        auto rs = source(QStringLiteral("zapLeksika"));
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->insert());
    }

    void missingTable()
    {
        RowSource rs(QStringLiteral("tblNone"), QStringLiteral("NoSuchTable"));
        rs.setConnectionName(m_conn->connectionName());
        QVERIFY_THROWS_EXCEPTION(EngineError, rs.open());
        // A failed open() leaves the row source closed, not half open.
        QVERIFY(!rs.isOpen());
    }

    void transactionRollsBackAndRereads()
    {
        auto rs = words({QStringLiteral("а")});
        try {
            // Takes the row sources that have to be read again after a rollback. Leaving the block
            // without a commit, here by an exception, rolls back.
            Transaction t(*m_conn, {rs.get()});
            rs->insert();
            rs->setValue(QStringLiteral("kaz"), QStringLiteral("б"));
            rs->post();
            // Inside the transaction the posted row counts as stored.
            QCOMPARE(rs->recordCount(), 2);
            throw EngineError(QStringLiteral("half-way"));
        } catch (const EngineError &) {
        }
        // Without the new read the row source would still show the row that the rollback took
        // away.
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 1);
    }

    void dataSourceFollowsRowSource()
    {
        auto rs = words({QStringLiteral("а"), QStringLiteral("б")}, {QStringLiteral("X"), QStringLiteral("Y")});
        DataSource ds(QStringLiteral("DataSource2"), rs.get());
        // Checks the model's signals and indexes at each change and reports a breach as a test
        // failure, so it is created before the changes begin.
        QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(ds.rowCount(), 2);
        QCOMPARE(ds.columnCount(), 4); // undeclared fields: all columns of the table
        rs->insert();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("в"));
        rs->post();
        QCOMPARE(ds.rowCount(), 3);
        rs->setFiltered(true);
        rs->setFilter(QStringLiteral("tema='X'"));
        // Only "а" has the topic X; "в" was posted before there was a filter to take a topic from.
        QCOMPARE(ds.rowCount(), 1);
        rs->deleteCurrent();
        QCOMPARE(ds.rowCount(), 0);
        rs->close();
        QCOMPARE(ds.rowCount(), 0);
    }

    void rowsAreReadOnFirstUse()
    {
        // Opened but not yet used: the rows come when first asked, by a view
        // or by a handler, and every data source on the row source sees them.
        auto rs = words({QStringLiteral("а"), QStringLiteral("б")});
        // Closed first, so that both data sources are attached before the row source is opened.
        rs->close();
        DataSource shown(QStringLiteral("DataSource2"), rs.get());
        DataSource other(QStringLiteral("DataSource4"), rs.get());
        {
            rs->open();
            // open() alone reads no rows; the row count asked for below does.
            QVERIFY(!rs->isLoaded());
            // Kept to this block because a tester questions its model at each change and would
            // itself have the rows read after the second open() below, before last() could.
            QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QCOMPARE(shown.rowCount(), 2);
            QCOMPARE(other.rowCount(), 2);
            QCOMPARE(rs->recordNo(), 0);
            QVERIFY(rs->isLoaded());
            rs->insert();
            rs->setValue(QStringLiteral("kaz"), QStringLiteral("в"));
            rs->post();
            QCOMPARE(shown.rowCount(), 3);
            QCOMPARE(other.rowCount(), 3);
            rs->close();
        }
        rs->open();
        QVERIFY(!rs->isLoaded());
        // Created after open(), so it counts only resets that come from reading the rows.
        QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
        rs->last(); // a handler's first use tells the models
        // A handler that uses the row source directly also fills it, and the views must hear of
        // it, once.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(shown.rowCount(), 3);
        QCOMPARE(other.rowCount(), 3);
        QCOMPARE(rs->recordNo(), 2);
    }

    // A view of a long list shows its first rows before the rest are read:
    // the rows are counted and only the first read from the file. A row
    // further down, or the row source's first use, reads them all, and the
    // views go on as they were unless the file changed meanwhile. A server,
    // or a filter in force, has the rows read whole at once.
    void longListIsShownBeforeItIsRead_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<int>("asked");     // the row a view asks for after the first ones
        QTest::addColumn<bool>("changed"); // a row added to the file in between
        QTest::newRow("a row further down") << false << 240 << false;
        // -1 asks for no row of the model; the row source itself is used instead.
        QTest::newRow("the row source used") << false << -1 << false;
        QTest::newRow("the file changed in between") << false << 240 << true;
        QTest::newRow("under a filter") << true << 240 << false;
    }

    void longListIsShownBeforeItIsRead()
    {
        QFETCH(bool, filtered);
        QFETCH(int, asked);
        QFETCH(bool, changed);
        QVariantList kaz;
        // Long enough for row 3 to be among the first rows read and row 240 beyond them.
        for (int i = 0; i < 250; ++i)
            kaz << QStringLiteral("сөз %1").arg(i);
        auto rs = words(kaz);
        if (filtered) {
            rs->setFilter(QStringLiteral("tema='T'"));
            rs->setFiltered(true);
        }
        DataSource ds(QStringLiteral("DataSource2"), rs.get());
        QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&ds, &QAbstractItemModel::modelReset);
        // The model numbers the visible fields, not all fields, so the field's index is turned
        // into its place among them.
        const int kazColumn = rs->visibleFields().indexOf(rs->fieldIndex(QStringLiteral("kaz")));
        QCOMPARE(ds.rowCount(), 250);
        QCOMPARE(ds.currentRow(), 0);
        QCOMPARE(ds.data(ds.index(3, kazColumn)).toString(), QStringLiteral("сөз 3"));
        // Only an unfiltered list in a file is counted first. In the other cases the rows above
        // have already brought the whole list into memory.
        const bool counted = !filtered && !m_db->onServer();
        QCOMPARE(rs->isLoaded(), !counted);
        // Holds in both cases, even while isLoaded() still says the list is not fully read.
        QVERIFY(ds.rowsRead());

        // Written past the row source, so the count of 250 it gave the views is now out of date.
        if (changed)
            m_db->exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('жаңа', 'новое', 'T')"));
        if (asked >= 0)
            QCOMPARE(ds.data(ds.index(asked, kazColumn)).toString(), QStringLiteral("сөз %1").arg(asked));
        else
            QCOMPARE(rs->recordNo(), 0);
        QVERIFY(rs->isLoaded());
        // Lets through what is waiting in the event loop, so that a reset made there is counted
        // too.
        QCoreApplication::processEvents();
        const bool startedAgain = counted && changed;
        // The views start again only if the rows were counted first and the file then changed: 251
        // rows and one reset. Otherwise reading the rest must not disturb them.
        QCOMPARE(resets.count(), startedAgain ? 1 : 0);
        QCOMPARE(ds.rowCount(), startedAgain ? 251 : 250);
        QCOMPARE(ds.data(ds.index(3, kazColumn)).toString(), QStringLiteral("сөз 3"));
        QCOMPARE(ds.currentRow(), 0);
    }

    void dataSourceEditIsWrittenAtTheNextMove()
    {
        auto rs = words({QStringLiteral("а"), QStringLiteral("б")});
        // Closed for the change of fields, so the next open() works with the declared ones.
        rs->close();
        rs->setDeclaredFields({{QStringLiteral("id"), FieldDef::Type::Integer, 0, false, true, {}},
                               {QStringLiteral("kaz"), FieldDef::Type::Text, 50, true, false, {}},
                               {QStringLiteral("rus"), FieldDef::Type::Text, 50, true, false, {}},
                               {QStringLiteral("tema"), FieldDef::Type::Text, 100, false, false, {}}});
        rs->open();
        DataSource ds(QStringLiteral("DataSource2"), rs.get());
        QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // kaz and rus are the fields declared as shown; id and tema are loaded but have no column.
        // Column 0 below is therefore kaz.
        QCOMPARE(ds.columnCount(), 2);
        // Typing into a cell of another row moves the row source there and starts an edit.
        QVERIFY(ds.setData(ds.index(1, 0), QStringLiteral("жаңа")));
        QCOMPARE(rs->recordNo(), 1);
        QCOMPARE(ds.data(ds.index(1, 0)).toString(), QStringLiteral("жаңа"));
        // The model shows the new text, but the database keeps the old one until the row is left.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 2")).toString(), QStringLiteral("б"));
        rs->first();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 2")).toString(), QStringLiteral("жаңа"));
    }
    void dataSourceShowsTheRowBeingInserted()
    {
        auto rs = words({QStringLiteral("а"), QStringLiteral("б")}, {QStringLiteral("X"), QStringLiteral("Y")});
        DataSource ds(QStringLiteral("DataSource2"), rs.get());
        QAbstractItemModelTester tester(&ds, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const int kaz = 1; // column of kaz: id, kaz, rus, tema
        QCOMPARE(ds.currentRow(), 0);

        // Dropped: the new row comes and goes.
        rs->insert();
        QCOMPARE(ds.rowCount(), 3);
        // The row being inserted is shown after the stored ones: with two rows its index is 2.
        QVERIFY(ds.isInsertRow(2));
        QCOMPARE(ds.currentRow(), 2);
        // Nothing was typed yet, so the cell has no value at all, not an empty text.
        QVERIFY(!ds.data(ds.index(2, kaz)).isValid());
        rs->cancel();
        QCOMPARE(ds.rowCount(), 2);
        // Cancelling returns to the row that was current before the insert.
        QCOMPARE(ds.currentRow(), 0);

        // Typed into and written by the next move: it stays, as a row of the source.
        rs->insert();
        QVERIFY(ds.setData(ds.index(2, kaz), QStringLiteral("в")));
        QCOMPARE(ds.data(ds.index(2, kaz)).toString(), QStringLiteral("в"));
        QCOMPARE(rs->state(), RowSource::State::Insert);
        rs->first();
        QCOMPARE(ds.rowCount(), 3);
        // Written by first(), it is an ordinary row now, and the row count did not change on the
        // way.
        QVERIFY(!ds.isInsertRow(2));
        QCOMPARE(ds.data(ds.index(2, kaz)).toString(), QStringLiteral("в"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 3);

        // Posted under the filter: it takes the filter's topic and stays in view.
        rs->setFilter(QStringLiteral("tema='X'"));
        rs->setFiltered(true);
        // Only "а" has the topic X; "в" was written without one.
        QCOMPARE(ds.rowCount(), 1);
        rs->insert();
        QCOMPARE(ds.rowCount(), 2);
        ds.setData(ds.index(1, kaz), QStringLiteral("г"));
        rs->post();
        QCOMPARE(ds.rowCount(), 2);
        QCOMPARE(ds.data(ds.index(1, kaz)).toString(), QStringLiteral("г"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE kaz = 'г' AND tema = 'X'")).toInt(), 1);

        // An edit typed on a shown row while inserting leaves the new row first.
        rs->insert();
        // Nothing was typed into the new row, so leaving it for row 0 drops it: the count goes
        // back to 2, and the edit is on "а".
        QVERIFY(ds.setData(ds.index(0, kaz), QStringLiteral("а2")));
        QCOMPARE(ds.rowCount(), 2);
        QCOMPARE(rs->state(), RowSource::State::Edit);
        rs->post();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = 1")).toString(), QStringLiteral("а2"));
        // "а", "б", "в" and "г": the dropped row added nothing.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 4);
    }

    // Two teachers on one word: the later write wins, each grid shows what
    // is stored after its own post, and a row the other deleted is said so.
    void twoEditorsOfOneRow()
    {
        auto mine = words({QStringLiteral("су")});
        // A connection of its own, under another name, stands for the second user.
        Connection other(QStringLiteral("other"));
        m_db->open(other);
        RowSource theirs(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
        theirs.setConnection(&other);
        theirs.open();
        // More than a check: this first use reads the row, so theirs now holds the old value.
        // Reading it later would show what mine had written and leave nothing to test.
        QCOMPARE(theirs.text(QStringLiteral("kaz")), QStringLiteral("су"));

        mine->edit();
        mine->setValue(QStringLiteral("kaz"), QStringLiteral("су (жаңа)"));
        mine->post();
        theirs.edit(); // on what it read before
        theirs.setValue(QStringLiteral("rus"), QStringLiteral("вода"));
        theirs.post();
        // theirs wrote only rus and then read the row back, so the word changed by mine shows up
        // and was not overwritten by the old one.
        QCOMPARE(theirs.text(QStringLiteral("kaz")), QStringLiteral("су (жаңа)"));
        QCOMPARE(theirs.text(QStringLiteral("rus")), QStringLiteral("вода"));

        mine->edit();
        mine->setValue(QStringLiteral("kaz"), QStringLiteral("бірінші"));
        mine->post();
        theirs.edit();
        theirs.setValue(QStringLiteral("kaz"), QStringLiteral("екінші"));
        // Both set the same column. The later post replaces the earlier without complaint,
        // although theirs had not seen "бірінші".
        theirs.post();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika")).toString(), QStringLiteral("екінші"));
        QCOMPARE(theirs.text(QStringLiteral("kaz")), QStringLiteral("екінші"));

        mine->deleteCurrent();
        theirs.edit();
        theirs.setValue(QStringLiteral("kaz"), QStringLiteral("үшінші"));
        try {
            theirs.post();
            QFAIL("an edit of a deleted row passed as stored");
        } catch (const EngineError &e) {
            // An update that hits no row must not pass as a success; the message says that another
            // user deleted the row.
            QVERIFY2(e.message().contains(QStringLiteral("удалил другой пользователь")), qPrintable(e.message()));
        }
        // The edit stays open with its text, so what was typed can still be copied or put into a
        // new row.
        QCOMPARE(theirs.state(), RowSource::State::Edit);
        QCOMPARE(theirs.text(QStringLiteral("kaz")), QStringLiteral("үшінші"));
        theirs.cancel();
        // The failed post did not bring the deleted row back.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 0);
    }

    // The server drops the program's connection (a restart, a cable): the
    // failing step says so and keeps what was typed; the next step logs in
    // again once, and again at each later step while the server refuses.
    void lostConnection()
    {
        if (!m_db->onServer())
            QSKIP("a file's connection is not lost");
        ServerAddress teacher = ServerAddress::parse(m_db->programUrl());
        teacher.user = m_db->teacherLogin();
        // Opens the connection anew under the teacher's login, the role that is later barred from
        // logging in.
        m_conn->openServer(teacher, TestDatabase::teacherPassword());
        auto rs = words({QStringLiteral("бір"), QStringLiteral("екі")});
        rs->setConnection(m_conn.get());
        // Reads the rows now, while the connection is still there.
        rs->ensureLoaded();
        // Ends the program's sessions by their application name; m_db's own session goes on and is
        // used to give the order. The 5000 ms make the call wait until a session has really ended,
        // so the next step does not still find it alive.
        const auto dropConnection = [this] {
            m_db->exec(QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = "
                                      "current_database() AND application_name = 'praktika'"));
        };
        // Expects post() to fail with these words and the edit to stay pending. Callers must have
        // set kaz to "жаңа" beforehand, as that is the text it looks for.
        const auto expectFailure = [&](const QString &words) {
            try {
                rs->post();
                QFAIL("posted on a lost connection");
            } catch (const EngineError &e) {
                QVERIFY2(e.message().contains(words), qPrintable(e.message()));
            }
            QCOMPARE(rs->state(), RowSource::State::Edit);
            QCOMPARE(rs->text(QStringLiteral("kaz")), QStringLiteral("жаңа"));
        };
        // The same for a new row: the message must open with the lost connection and also contain
        // the given words.
        const auto expectFailureWhileInserting = [&](const QString &words) {
            try {
                rs->post();
                QFAIL("posted on a lost connection");
            } catch (const EngineError &e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("Связь с сервером базы данных")), qPrintable(e.message()));
                QVERIFY2(e.message().contains(words), qPrintable(e.message()));
            }
        };

        // Dropped between two steps: the next one logs in again, its
        // statement, prepared on the old connection, prepared anew.
        QSignalSpy loggedIn(m_conn.get(), &Connection::loggedIn);
        // This first post goes through, so there is a statement prepared on the connection that is
        // about to be dropped.
        rs->edit();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("бірінші"));
        rs->post();
        rs->edit();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("жаңа"));
        dropConnection();
        rs->post();
        // One new login for the step, made by post() itself and without an error for the user.
        QCOMPARE(loggedIn.size(), 1);
        QVERIFY(!m_conn->isLost());
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT kaz FROM Leksika WHERE id = ?"), {rs->value(QStringLiteral("id"))})
                     .toString(),
                 QStringLiteral("жаңа"));

        // The server refuses the login for a while: each step tries once.
        QSqlQuery admin(m_db->db());
        rs->edit();
        rs->setValue(QStringLiteral("kaz"), QStringLiteral("жаңа"));
        rs->setValue(QStringLiteral("rus"), QStringLiteral("новое"));
        // NOLOGIN stops new logins but leaves running sessions alone, so the session is dropped
        // after it.
        QVERIFY(admin.exec(QStringLiteral("ALTER ROLE %1 NOLOGIN").arg(m_db->teacherLogin())));
        dropConnection();
        // The first attempt reports the loss. The second finds the connection already lost, tries
        // to log in and says that this failed. The typed values survive both.
        expectFailure(QStringLiteral("Связь с сервером базы данных"));
        expectFailure(QStringLiteral("подключиться снова не удалось"));
        QVERIFY(admin.exec(QStringLiteral("ALTER ROLE %1 LOGIN").arg(m_db->teacherLogin())));
        // The role may log in again, so the same pending edit is now written without being typed
        // anew.
        rs->post();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE rus = 'новое'")).toInt(), 1);
        QCOMPARE(m_conn->login(), m_db->teacherLogin());

        // A transaction that broke with the connection: what it had written
        // is gone from the server, and from memory once the server is back.
        {
            Transaction transaction(*m_conn, {rs.get()});
            rs->insert();
            rs->setValue(QStringLiteral("kaz"), QStringLiteral("үш"));
            // Sent to the server but not committed, so the third row exists only as long as the
            // transaction does.
            rs->post();
            QCOMPARE(rs->recordCount(), 3);
            dropConnection();
            rs->insert();
            rs->setValue(QStringLiteral("kaz"), QStringLiteral("төрт"));
            // Not sent again on a new login: the rest of it would land alone.
            expectFailureWhileInserting(QStringLiteral("Начатые изменения на сервере не сохранены"));
            // Still lost: inside a transaction no new login is tried, because the steps already
            // made could not be brought back.
            QVERIFY(m_conn->isLost());
        }
        QCOMPARE(rs->state(), RowSource::State::Browse); // the transaction's own insert went with it
        // A change typed before the server is back stays through the new
        // read and is written.
        rs->first();
        rs->edit();
        rs->setValue(QStringLiteral("rus"), QStringLiteral("после"));
        // This post has to log in, read the rows again and then write the change typed before
        // that, without the read wiping it out.
        rs->post();
        // "үш" and "төрт" are gone from memory as they are from the server.
        QCOMPARE(rs->recordCount(), 2);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika")).toInt(), 2);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM Leksika WHERE rus = 'после'")).toInt(), 1);
        QCOMPARE(rs->text(QStringLiteral("rus")), QStringLiteral("после"));
    }
};

// Written out instead of using QTEST_MAIN because the same class runs twice, once for each engine.
// The application object must exist before the database drivers and the event loop are used.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestRowSource onFile(TestDatabase::Engine::SQLite);
    // The arguments go to both runs, so a test function named on the command line is run on both
    // engines.
    int failures = QTest::qExec(&onFile, argc, argv);
    if (TestServer::configured()) {
        TestRowSource onServer(TestDatabase::Engine::PostgreSQL);
        failures += QTest::qExec(&onServer, argc, argv);
    } else {
        // Said aloud so that a run with no failures is not taken to cover the server.
        qInfo("PRAKTIKA_TEST_PG is not set: the server's run is left out");
    }
    // Zero only if neither run had a failure, which is what the caller of the test program goes
    // by.
    return failures;
}
#include "tst_rowsource.moc"
