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
#include <QPointer>

namespace {

// The print-out takes a while with a long topic: show that we are busy.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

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
    selection->typeText(QStringLiteral("Тема: ") + topic);
    selection->typeParagraph();
    selection->typeParagraph();

    selection->font()->setItalic(1);
    selection->font()->setBold(false);
    selection->font()->setSize(14);
    selection->font()->setUnderline(false);
    selection->font()->setColor(0);

    words.first();
    const int count = words.recordCount();
    for (int i = 0; i < count; ++i) {
        switch (layoutIndex()) {
        case 0:
            selection->typeText(words.text(QStringLiteral("rus")) + dash);
            break;
        case 1:
            selection->typeText(words.text(QStringLiteral("kaz")) + dash);
            break;
        case 2:
            selection->font()->setBold(true);
            selection->typeText(words.text(QStringLiteral("kaz")) + dash);
            selection->font()->setBold(false);
            selection->typeText(words.text(QStringLiteral("rus")));
            break;
        default:
            break;
        }
        words.next();
        selection->typeParagraph();
    }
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
    QPointer<RadioGroup> layout = findChild<RadioGroup *>(QStringLiteral("RadioGroup1"));
    PrintWordList(CurrentSelection, *DataModule2->tblLeksika,
                  [layout] { return layout ? layout->itemIndex() : -1; });
}
