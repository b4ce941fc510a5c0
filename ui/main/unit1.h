#pragma once

#include "ui/main/tabcontrols.h"

#include <QString>
#include <QWidget>

#include <memory>

class OpenDialog;
class RowSource;
class SaveDialog;

namespace Ui {
class TForm1;
class TabSheet1;
class TabSheet2;
class TabSheet3;
class TabSheet4;
class TabSheet5;
class TabSheet6;
} // namespace Ui

// The main window. Its handlers are split by area over unit1_*.cpp.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Variables shared by the handlers of the main window.
    QString CurrentSelection;
    QString ChosenFileName;
    QString ProgramFolder;
    int VocabDeleteMode = 0;
    int QuestionNoToSave = 0;
    // The full path behind ChosenFileName, for the copy into the documents'
    // folder; CurrentSelection may be overwritten by a click in a list meanwhile.
    QString ChosenFilePath;

    // Navigation (unit1_navigation.cpp)
    void FormShow();
    void PageControl1Change();
    void Button1Click();
    void Button2Click();
    void Button13Click();

    // Assignments and texts (unit1_reading.cpp)
    void TreeView1Click();
    void TreeView2Click();
    void BitBtn1Click();
    void BitBtn2Click();

    // Vocabulary (unit1_vocabulary.cpp, unit1_printout.cpp)
    void TreeView3Click();
    void Button3Click();
    void Button4Click();
    void Edit1Click();
    void GroupBox1Click();
    void BitBtn3Click();

    // Testing (unit1_testing.cpp)
    void DrawNewTest();
    void TreeView8Click();
    void RadioGroup3Click();
    void Button9Click();

    // Administration: the gate and the shared buttons (unit1_admin.cpp)
    void Button5Click();
    void PageControl2Change();
    void FillQuestionNumbers();
    void Button6Click();
    void Button7Click();
    void Button8Click();

    // Administration: assignments and texts (unit1_admin_documents.cpp)
    void TreeView4Click();
    void TreeView5Click();
    // The title dialog's "ОК": stores the new entry on the teacher's tab
    // selected now. False when the dialog must stay open (no file chosen).
    bool StoreTitledEntry(const QString &title);

    // Administration: vocabulary (unit1_admin_vocabulary.cpp)
    void TreeView6Click();
    void DBGrid2CellClick();
    // The entry dialog's two buttons store the word: into the topic chosen
    // in TreeView6, or under the dialog's own topic (then the topic lists
    // are read again). False when the dialog must stay open.
    bool StoreWordInChosenTopic(const QString &rus, const QString &kaz);
    bool StoreWordInNewTopic(const QString &rus, const QString &kaz, const QString &topic);

    // Administration: the question bank (unit1_admin_questions.cpp)
    void TreeView7Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();

    // Administration: spreadsheets (unit1_admin_spreadsheets.cpp), from the
    // context menus of the lists and grids
    void ImportWords1Click();
    void ExportWords1Click();
    void ImportQuestions1Click();
    void ExportQuestions1Click();
    void ExportResults1Click();

    // Right after the row sources were opened: the tabs (and the teacher's
    // tabs) whose row sources could not be opened are disabled, so that no
    // other step runs into them; returns their titles, the teacher's tabs'
    // as "Администрирование — …".
    QStringList disableTabsWithoutTables();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A tab selected by the program raises no change handler.
    void selectPageByProgram(int index);

    void setFonts();
    // The first tab is built with the window, the others when first needed;
    // each tab's handlers are connected as its controls are built.
    void ensureTabBuilt(int index);
    void tabBuilt(int index);
    void connectNavigation();     // unit1_navigation.cpp
    void connectExitTab();        // unit1_navigation.cpp
    void connectAssignmentsTab(); // unit1_reading.cpp
    void connectTextsTab();       // unit1_reading.cpp
    void connectVocabulary();     // unit1_vocabulary.cpp
    void connectPrintout();       // unit1_printout.cpp
    void connectTesting();        // unit1_testing.cpp
    void connectAdministration(); // unit1_admin.cpp
    void connectTeacherDocuments(); // unit1_admin_documents.cpp
    void connectResultsRegister(); // unit1_admin_results.cpp
    void connectTeacherVocabulary(); // unit1_admin_vocabulary.cpp
    void connectQuestionEditor();  // unit1_admin_questions.cpp

    // Steps of PageControl1Change that belong to the tabs' own areas.
    void textsTabEntered();       // unit1_reading.cpp
    void refillTextsTree();       // unit1_reading.cpp
    void vocabularyTabEntered();  // unit1_vocabulary.cpp
    void refillTopicsTree();      // unit1_vocabulary.cpp
    void closeAdministration();   // unit1_admin.cpp
    // The teacher's area closes: what the teacher typed is written, on a
    // server the teacher's login ends, then every teacher's dialog closes and
    // every edit still begun is cancelled.
    void leaveTeacherLogin();
    // Every handler of the teacher's area does nothing while it is closed.
    bool m_teacherAreaOpen = false;
    // Closes the area after the idle time without input ("AdminIdleMinutes").
    QObject *m_adminIdleWatch = nullptr;
    void closeTeacherDialogsAndEdits();

    // --- navigation: private members ---
    // Whether the row source could not be opened at start-up: its lists stay
    // empty, without a message.
    bool tableMissing(const RowSource *rows) const { return m_missingTables.contains(rows); }
    QList<const RowSource *> m_missingTables;
    void disableTeacherTabsWithoutTables();
    // Writes every pending change in which a column was set, then closes the
    // row sources in their opening order. Never throws: a change that cannot
    // be written is told in one box and dropped.
    void writeAndCloseRowSources();
    // --- reading: private members ---
    // --- vocabulary: private members ---
    // Edit1Click also runs on a click into this box (Edit2, Edit3), bound
    // once, when the box's tab is built.
    void bindEdit1Click(QWidget *edit);
    void bindVocabularyGrid();
    // --- print-out: private members ---
    // --- testing: private members ---
    quint32 RandomState = 0; // the draw's generator; never seeded, so every run draws the same tests
    bool m_serverRunDrawn = false; // on a server: this run has drawn, the server's generator goes on
    quint32 RandomBelow(quint32 N);
    void layOutTestingTab();
    void showNoQuestion();
    void handInToServer();
    void handInToFile();
    // --- administration: private members ---
    int teacherTab() const;
    void selectTeacherTabByProgram(int index);
    bool m_selectingTeacherTabByProgram = false;
    void chooseDocumentFile(int tab);     // unit1_admin_documents.cpp
    void deleteChosenDocument(int tab);   // unit1_admin_documents.cpp
    void openTitleDialog();               // unit1_admin_documents.cpp
    void openWordDialog();                // unit1_admin_vocabulary.cpp
    void deleteChosenVocabulary();        // unit1_admin_vocabulary.cpp
    void questionsTabEntered();           // unit1_admin_questions.cpp
    int m_questionShown = 0;              // the number of the question last chosen in TreeView7
    void resultsTabEntered();             // unit1_admin_results.cpp
    OpenDialog *OpenDialog1 = nullptr;
    void connectVocabularyMenu();         // unit1_admin_spreadsheets.cpp
    void connectQuestionsMenu();          // unit1_admin_spreadsheets.cpp
    void connectResultsMenu();            // unit1_admin_spreadsheets.cpp
    // The file chosen, empty for a cancel.
    QString chooseSpreadsheetToRead();
    QString chooseSpreadsheetToWrite(const QString &suggestedName);
    OpenDialog *OpenDialog2 = nullptr;
    SaveDialog *SaveDialog1 = nullptr;

    const std::unique_ptr<Ui::TForm1> m_ui;
    const std::unique_ptr<Ui::TabSheet1> m_tab1;
    TabControls<Ui::TabSheet2> m_tab2;
    TabControls<Ui::TabSheet3> m_tab3;
    TabControls<Ui::TabSheet4> m_tab4;
    TabControls<Ui::TabSheet5> m_tab5;
    TabControls<Ui::TabSheet6> m_tab6;
    bool m_shownOnce = false;
    bool m_selectingByProgram = false;
};

extern TForm1 *Form1;
