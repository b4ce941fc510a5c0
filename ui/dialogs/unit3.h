#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm3;
}

// The texts last taken from the entry dialog's boxes by either of its
// buttons, as typed; empty until then.
extern QString EnteredRus;
extern QString EnteredKaz;
extern QString EnteredTopic;

// The vocabulary entry dialog of the teacher's "Лексика". Created hidden at
// start-up; closing hides it and stores nothing.
class TForm3 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

    // Empties the three boxes, as every opening of the dialog does.
    void emptyBoxes();

    // "Добавить в текущий раздел": the word into the topic chosen in the
    // main window's list; the topic box is not used.
    void Button5Click();
    // "Сохранить в новом, указанном разделе": the word under the typed topic.
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_fontsSet = false;
    void takeEnteredTexts();
    // Closes the dialog and brings the main window to the front.
    void done();

    const std::unique_ptr<Ui::TForm3> m_ui;
};

extern TForm3 *Form3;
