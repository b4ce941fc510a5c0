#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm3;
}

// The vocabulary entry dialog. Created hidden at start-up; closing hides it.
class TForm3 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
    ~TForm3() override;

private:
    const std::unique_ptr<Ui::TForm3> m_ui;
};

extern TForm3 *Form3;
