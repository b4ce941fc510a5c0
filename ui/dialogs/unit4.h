#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm4;
}

// The test results dialog. Created hidden at start-up; closing hides it.
class TForm4 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    // Shows the dialog without waiting for it (brought to the front when it
    // is open already) and fills in the results of a hand-in.
    void showResults(const QString &name, int offered, int correct, const QString &mark,
                     const QString &grade);

    // "Закрыть": hides the dialog; it keeps its values.
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void layOut();
    void setFonts();
    void placeNumbersInGaps();

    const std::unique_ptr<Ui::TForm4> m_ui;
    bool m_laidOut = false;
};

extern TForm4 *Form4;
