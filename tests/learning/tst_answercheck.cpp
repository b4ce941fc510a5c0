// Typed answers against the stored word: what counts as right, as almost
// right (and which letters are marked), and as wrong.
#include "learning/answercheck.h"
#include "ui/drill/letterbar.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace AnswerCheck;
using namespace Qt::StringLiterals;

// Runs pairs of stored and typed text through AnswerCheck::check and compares the Result field by
// field: verdict, slip, marked positions and accepted form. The rows of check_data feed check one
// at a time, so a failing row does not stop the others. Two more slots follow a result further:
// one turns it into HTML, the other fills a text box through LetterBar and hands its contents back
// to the checker. The slots share no state, so their order does not matter.
class TestAnswerCheck : public QObject
{
    Q_OBJECT

private slots:
    // Positions in "marked" count from 0 in the accepted form, not in what was typed, and spaces
    // count too. Each row must stream its values in the order and with the types of the columns.
    void check_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<Slip>("slip");
        QTest::addColumn<QList<int>>("marked");
        QTest::addColumn<QString>("form"); // the accepted form compared with

        const QList<int> none;
        QTest::newRow("exact") << u"книга"_s << u"книга"_s << Verdict::Correct << Slip::None << none << u"книга"_s;
        QTest::newRow("letter case") << u"Книга"_s << u"кНИГА"_s << Verdict::Correct << Slip::None << none << u"Книга"_s;
        QTest::newRow("Kazakh capitals") << u"ҚАЛА"_s << u"қала"_s << Verdict::Correct << Slip::None << none << u"ҚАЛА"_s;
        // The form keeps the stored spelling: ё stays in it though е was typed.
        QTest::newRow("ё as е") << u"Ёлка"_s << u"елка"_s << Verdict::Correct << Slip::None << none << u"Ёлка"_s;
        QTest::newRow("е for ё the other way") << u"елка"_s << u"ёлка"_s << Verdict::Correct << Slip::None << none
                                               << u"елка"_s;
        QTest::newRow("spaces around and between") << u"Младший брат"_s << u"  младший   брат "_s << Verdict::Correct
                                                   << Slip::None << none << u"Младший брат"_s;
        QTest::newRow("punctuation of the phrase") << u"Сәлем!"_s << u"сәлем"_s << Verdict::Correct << Slip::None
                                                   << none << u"Сәлем!"_s;
        // The form is only the alternative that matched, while the next row, typed in full, gets
        // the whole stored text back.
        QTest::newRow("one of the alternatives") << u"внук, внучка"_s << u"внучка"_s << Verdict::Correct
                                                 << Slip::None << none << u"внучка"_s;
        QTest::newRow("the whole of the alternatives") << u"внук, внучка"_s << u"внук, внучка"_s
                                                       << Verdict::Correct << Slip::None << none << u"внук, внучка"_s;
        QTest::newRow("a remark in brackets is optional") << u"пожалуйста! (прошу)"_s << u"пожалуйста"_s
                                                          << Verdict::Correct << Slip::None << none
                                                          << u"пожалуйста! (прошу)"_s;
        // Unlike внук, внучка above, the part before this comma is no answer by itself, and the
        // form stays whole.
        QTest::newRow("a sentence is not cut at its comma") << u"Хорошо, спасибо."_s << u"хорошо"_s
                                                            << Verdict::Wrong << Slip::None << none
                                                            << u"Хорошо, спасибо."_s;
        QTest::newRow("one letter wrong") << u"библиотека"_s << u"библиатека"_s << Verdict::Almost << Slip::Typo
                                          << QList<int>{5} << u"библиотека"_s;
        // The missing и is marked where it belongs: библ takes 0 to 3, so 4.
        QTest::newRow("one letter missing") << u"библиотека"_s << u"библотека"_s << Verdict::Almost << Slip::Typo
                                            << QList<int>{4} << u"библиотека"_s;
        // A surplus letter has no place in the stored word, so the mark falls where the texts
        // part: книг agrees, then а at 4 meets the second г.
        QTest::newRow("one letter too many") << u"книга"_s << u"книгга"_s << Verdict::Almost << Slip::Typo
                                             << QList<int>{4} << u"книга"_s;
        // A swap of neighbours counts as one slip, and only the first of the two places is marked.
        QTest::newRow("two letters swapped") << u"книга"_s << u"кнгиа"_s << Verdict::Almost << Slip::Typo
                                             << QList<int>{2} << u"книга"_s;
        QTest::newRow("two letters wrong") << u"книга"_s << u"кнаха"_s << Verdict::Wrong << Slip::None << none
                                           << u"книга"_s;
        // One letter is a look-alike (ү as у), but й as а is not, and in a word this short that is
        // already wrong.
        QTest::newRow("a short word has no slip") << u"үй"_s << u"уа"_s << Verdict::Wrong << Slip::None << none
                                                  << u"үй"_s;
        // Spaces alone count as no answer, yet the form is still filled in.
        QTest::newRow("empty") << u"книга"_s << u"  "_s << Verdict::Wrong << Slip::None << none << u"книга"_s;
        QTest::newRow("look-alikes ә қ ң") << u"әңгіме қала"_s << u"ангиме кала"_s << Verdict::Almost
                                           << Slip::LookAlike << QList<int>{0, 1, 3, 7} << u"әңгіме қала"_s;
        // Look-alikes are not held to a single slip: five letters differ here and the verdict is
        // still Almost.
        QTest::newRow("look-alikes ө ұ ү ғ һ") << u"өзен ұлт үй ғылым һауа"_s << u"озен улт уй гылым хауа"_s
                                               << Verdict::Almost << Slip::LookAlike << QList<int>{0, 5, 9, 12, 18}
                                               << u"өзен ұлт үй ғылым һауа"_s;
        QTest::newRow("і typed as a Latin i") << u"білім"_s << u"бiлiм"_s << Verdict::Almost << Slip::LookAlike
                                              << QList<int>{1, 3} << u"білім"_s;
        QTest::newRow("look-alike capitals") << u"Әке"_s << u"аке"_s << Verdict::Almost << Slip::LookAlike
                                             << QList<int>{0} << u"Әке"_s;
        QTest::newRow("Kazakh letters from the bar") << u"Қайырлы таң!"_s << u"қайырлы таң"_s << Verdict::Correct
                                                     << Slip::None << none << u"Қайырлы таң!"_s;
        QTest::newRow("a Kazakh letter for its Russian look-alike")
            << u"кала"_s << u"қала"_s << Verdict::Almost << Slip::LookAlike << QList<int>{0} << u"кала"_s;
    }

    // QCOMPARE leaves the function at the first mismatch, so a wrong verdict is reported before
    // the details that depend on it.
    void check()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(Verdict, verdict);
        QFETCH(Slip, slip);
        QFETCH(QList<int>, marked);
        QFETCH(QString, form);
        const Result r = AnswerCheck::check(stored, typed);
        QCOMPARE(r.verdict, verdict);
        QCOMPARE(r.slip, slip);
        QCOMPARE(r.marked, marked);
        QCOMPARE(r.expected, form);
    }

    // Only the letters listed in "marked" are wrapped in tags; here that is position 0, so ала
    // follows bare.
    void markedLettersAreShown()
    {
        const Result r = AnswerCheck::check(u"қала"_s, u"кала"_s);
        QCOMPARE(markedHtml(r), u"<b><u>қ</u></b>ала"_s);
        // Stored text is escaped, never read as markup.
        const Result tag = AnswerCheck::check(u"<i>үй</i>"_s, u"x"_s);
        // Only the start is compared: the stored < and > must come out as entities.
        QVERIFY(markedHtml(tag).startsWith(u"&lt;i&gt;"_s));
    }

    // The letter bar under the answer box: clicks and Alt with the Russian
    // look-alike type the Kazakh letters.
    void letterBarTypesKazakhLetters()
    {
        QLineEdit edit;
        // The bar works on edit, which is declared first and so outlives it.
        LetterBar bar(&edit);
        QCOMPARE(LetterBar::letters(), u"әғқңөұүһі"_s);
        // Button names count from 1: LetterButton3 is қ, the third of the letters, at index 2.
        auto *first = bar.findChild<QToolButton *>(u"LetterButton3"_s);
        QVERIFY(first);
        QCOMPARE(first->text(), u"қ"_s);
        first->click();
        const auto alt = [&](int key, const QString &text, Qt::KeyboardModifiers more = {}) {
            // sendEvent delivers at once and does not take ownership, so the event can live on the
            // stack and no event loop has to run.
            QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier | more, text);
            QApplication::sendEvent(&edit, &press);
        };
        alt(0x0410, u"а"_s);               // Alt+а in the Russian layout
        alt(Qt::Key_Y, QString());          // Alt+н where the layout gives the Latin key
        alt(0x0423, u"у"_s);               // ұ
        // The second press replaces the ұ just typed instead of adding a letter, so the click and
        // six key presses leave six letters.
        alt(0x0423, u"у"_s);               // once more: ү
        alt(0x0418, u"И"_s, Qt::ShiftModifier); // capital І
        alt(0x0425, u"х"_s);               // һ
        QCOMPARE(edit.text(), u"қәңүІһ"_s);
        // The capital І typed with Shift still matches, since letter case is ignored.
        QCOMPARE(AnswerCheck::check(u"қәңүіһ"_s, edit.text()).verdict, Verdict::Correct);
    }
};

// Widgets need a QApplication, so the guiless main would not do here.
QTEST_MAIN(TestAnswerCheck)
#include "tst_answercheck.moc"
