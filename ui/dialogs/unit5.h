#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm5;
}

// The title entry dialog. Created hidden at start-up; closing hides it.
class TForm5 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

private:
    const std::unique_ptr<Ui::TForm5> m_ui;
};

extern TForm5 *Form5;
