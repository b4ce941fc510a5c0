#pragma once

#include "exchange/import.h"

#include <QDialog>

#include <functional>

class ImportModel;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;

// What an import will add, shown before anything is written: every row of
// the file with what becomes of it, the refused ones with the reason.
// "Добавить" confirms, "Отмена" or closing adds nothing.
class ImportPreview : public QDialog
{
    Q_OBJECT

public:
    ImportPreview(const Import::Preview &preview, QWidget *parent);
    ~ImportPreview() override;

    // Shows the preview and waits; true when the teacher chose "Добавить".
    static bool confirm(QWidget *parent, const Import::Preview &preview);

    // Sees each preview instead of the teacher and answers for it. While a
    // hook is set no dialog is shown.
    using Hook = std::function<bool(ImportPreview &)>;
    static void setHook(Hook hook);
    static void clearHook();

    QLabel *Label1 = nullptr;  // the file and its rows
    QLabel *Label2 = nullptr;  // what will and will not be added
    QLabel *Label3 = nullptr;  // columns of the file that are not used
    QTableView *ImportGrid = nullptr;
    QCheckBox *CheckBox1 = nullptr; // only the rows not added
    QPushButton *Button1 = nullptr; // "Добавить"
    QPushButton *Button2 = nullptr; // "Отмена"
    ImportModel *model() const { return m_model; }

private:
    ImportModel *m_model = nullptr;
};
