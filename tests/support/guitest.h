#pragma once

#include "support/messages.h"
#include "support/testdb.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

class TopicTree;

// The whole program started in-process on a test database: the window set
// created as start-up does, the main window shown. On the server the
// settings name the test database, as a classroom's would.
class ProgramFixture
{
public:
    ProgramFixture();
    explicit ProgramFixture(TestDatabase::Engine engine);
    ~ProgramFixture();

    // The engine of the fixtures made without one; runOnBothEngines sets it.
    static TestDatabase::Engine defaultEngine();

    TestDatabase database;
    MessageRecorder messages;
    // Results kept for the register wait here, not in the user's folder.
    QTemporaryDir outbox;
    // On the server, this computer's copy of the documents.
    QTemporaryDir documents;
    // On the server: the port the program reaches it through (a proxy's);
    // 0 for the cluster's own.
    int serverPort = 0;

    // Creates the window set and shows Form1; false when start-up ended.
    bool start(bool show = true);

    // Any named object of the window set: windows, controls, row sources.
    template <typename T>
    static T *find(const QString &name)
    {
        return qobject_cast<T *>(findObject(name));
    }
    static QObject *findObject(const QString &name);

private:
    void pointSettingsAtServer();

    std::unique_ptr<WorkingDirectory> m_cwd;
    std::unique_ptr<QTemporaryDir> m_settingsDir; // only when no test named files of its own
    bool m_started = false;
};

// Runs a suite on the SQLite file, then once more on the test cluster's
// server when this run has one; the failures of both.
int runOnBothEngines(QObject *test, int argc, char **argv);

// A mouse click on the node at row of a tree (selects it, raises Click).
void clickNode(TopicTree *tree, int row);
// A mouse click on the empty space below the nodes.
void clickBesideNodes(TopicTree *tree);
