#pragma once

class DBGrid;
class QMenu;
class QWidget;
class TopicTree;

// Where the drill and the pronunciation are reached from: context menus of
// the vocabulary tabs. A left click on the trees and grids does what it did.
namespace DrillMenus {

// The student's tab: the topic tree opens the drill on the topic or on all
// words, the grid says the current word.
void attachToStudentTab(QWidget *mainWindow, TopicTree *topics, DBGrid *words);

// The teacher's grid: says the current word, records its pronunciation or
// removes the recording. The items join the menu the grid shares with the
// topic tree, shown only when the grid asks for it.
void attachToTeacherGrid(QWidget *mainWindow, DBGrid *words, QMenu *shared);

} // namespace DrillMenus
