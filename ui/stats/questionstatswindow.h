#pragma once

#include "learning/questionstats.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QTimer;
class SaveDialog;

// The teacher's window of question statistics, opened from the register's
// context menu: per question of the bank how it fared with the hand-ins of a
// date range and of names beginning with a text, the scores of the class and
// one student's scores over time. A double click on a question opens it in
// the editor of the tab "Тесты". Hidden, its figures dropped, when the
// teacher's area closes.
class QuestionStatsWindow : public QWidget
{
    Q_OBJECT

public:
    // Adds "Статистика вопросов…" to the register's menu; the window lives
    // beside the main window, and closes with the teacher's area.
    static void attachToRegister(QWidget *mainWindow, QMenu *registerMenu, QWidget *teacherArea);

    explicit QuestionStatsWindow(QWidget *mainWindow);

    // Shows the window and reads the figures anew.
    void open();
    // Reads the figures for the filter as it stands now.
    void refresh();
    const QuestionStats::Report &report() const { return m_report; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildQuestionsPage();
    QWidget *buildClassPage();
    QWidget *buildStudentPage();
    void fillTable();
    void fillHistogram();
    void fillStudents();
    void fillHistory();
    void dropFigures();
    void exportTable();
    void savePicture(QWidget *chart, const QString &suggestedName);
    void openInEditor(const QModelIndex &index);

    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_summary = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_table = nullptr;
    QCheckBox *m_flaggedOnly = nullptr;
    QStandardItemModel *m_model = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QWidget *m_histogram = nullptr;
    QComboBox *m_student = nullptr;
    QWidget *m_history = nullptr;
    QTimer *m_refreshLater = nullptr;
    SaveDialog *m_saveTable = nullptr;
    SaveDialog *m_savePicture = nullptr;
    bool m_datesSet = false;
    QuestionStats::Report m_report;
};
