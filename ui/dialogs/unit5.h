#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm5;
}

// The title entry dialog of the teacher's "Задания" and "Тексты". Created
// hidden at start-up; closing hides it and stores nothing.
class TForm5 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    // Empties the title box, as every opening of the dialog does.
    void emptyTitle();

    // "ОК": the main window stores the entry on its teacher's tab selected
    // now; the dialog closes unless that failed or needs a file first.
    void Button5Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_fontsSet = false;
    const std::unique_ptr<Ui::TForm5> m_ui;
};

extern TForm5 *Form5;
