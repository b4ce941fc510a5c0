// The print-out of a topic's words into the word processor.
#include "ui/main/printout.h"
#include "ui/main/unit1.h"

#include "data/rowsource.h"
#include "data/unit2.h"
#include "office/office.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/pictures.h"
#include "ui/controls/radiogroup.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>

namespace {

// The print-out takes a while with a long topic: show that we are busy.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so this push is matched by exactly one pop in the
    // destructor, which also runs when an exception leaves the print-out.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor a second time for a single push.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

const QLocale Kazakh(QLocale::Kazakh, QLocale::Kazakhstan);
const QLocale Russian(QLocale::Russian, QLocale::Russia);

// A heading holding a letter of the Kazakh alphabet that Russian lacks is
// Kazakh; any other is Russian, as "Тема: " is.
QLocale languageOfHeading(const QString &heading)
{
    static const QString kazakhOnly = QStringLiteral("әғқңөұүһіӘҒҚҢӨҰҮҺІ");
    for (const QChar c : heading) {
        // One such letter settles it: "Тема: Үй" returns Kazakh at "Ү", while a Kazakh topic spelt
        // without any of them falls through to Russian.
        if (kazakhOnly.contains(c))
            return Kazakh;
    }
    return Russian;
}

} // namespace

// Walks the table's own current row from first to last and does not put it back, so a caller that
// needs its position must save it.
void PrintWordList(const QString &topic, RowSource &words, const std::function<int()> &layoutIndex)
{
    const QString dash = QStringLiteral(" - ");
    auto app = office::createApplication();
    app->setVisible(true);
    app->documents()->add();
    auto selection = app->selection();

    selection->font()->setName(QStringLiteral("Times New Roman"));
    selection->font()->setSize(18);
    selection->font()->setBold(true);
    selection->font()->setColor(255);
    const QString heading = QStringLiteral("Тема: ") + topic;
    selection->typeText(heading, languageOfHeading(heading));
    selection->typeParagraph();
    selection->typeParagraph();

    // Font settings hold for whatever is typed next, so the heading's look has to be replaced
    // before the first word.
    selection->font()->setItalic(1);
    selection->font()->setBold(false);
    selection->font()->setSize(14);
    selection->font()->setUnderline(false);
    selection->font()->setColor(0);

    words.first();
    const int count = words.recordCount();
    for (int i = 0; i < count; ++i) {
        // Asked again for each row, so a layout changed during the print-out applies from the next
        // row on.
        switch (layoutIndex()) {
        case 0:
            selection->typeText(words.text(QStringLiteral("rus")) + dash, Russian);
            break;
        case 1:
            selection->typeText(words.text(QStringLiteral("kaz")) + dash, Kazakh);
            break;
        // Both languages: the word is bold, and bold goes off before the translation, which also
        // leaves it off for the next row.
        case 2:
            selection->font()->setBold(true);
            selection->typeText(words.text(QStringLiteral("kaz")) + dash, Kazakh);
            selection->font()->setBold(false);
            selection->typeText(words.text(QStringLiteral("rus")), Russian);
            break;
        default:
            break;
        }
        // Outside the switch, so an index other than 0 to 2 still advances: three rows at -1 give
        // three empty paragraphs.
        words.next();
        selection->typeParagraph();
    }
    selection->send();
}

void TForm1::connectPrintout()
{
    // The button comes with the vocabulary tab's form.
    if (auto *button = findChild<QAbstractButton *>(QStringLiteral("BitBtn3"))) {
        button->setIcon(printerIcon());
        ErrorGuard::connect(button, &QAbstractButton::clicked, this, &TForm1::BitBtn3Click);
    }
}

void TForm1::BitBtn3Click()
{
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("Edit1")))
        edit->clear();
    WaitCursor busy;
    // The pointer turns null if the group is destroyed while printing; the lambda then answers -1,
    // as it does when no group was found.
    QPointer<RadioGroup> layout = findChild<RadioGroup *>(QStringLiteral("RadioGroup1"));
    PrintWordList(CurrentSelection, *DataModule2->tblLeksika,
                  [layout] { return layout ? layout->itemIndex() : -1; });
}
