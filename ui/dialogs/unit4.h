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

private:
    const std::unique_ptr<Ui::TForm4> m_ui;
};

extern TForm4 *Form4;
