#pragma once

#include <QWidget>

#include <memory>

class DocumentViewer;

namespace Ui {
class TForm6;
}

// The user guide window. Created hidden at start-up; closing hides it.
class TForm6 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm6(QWidget *parent = nullptr);
    ~TForm6() override;

    // WebBrowser1, filling the window.
    DocumentViewer *viewer() const;

private:
    const std::unique_ptr<Ui::TForm6> m_ui;
};

extern TForm6 *Form6;
