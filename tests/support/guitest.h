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
// created as start-up does, the main window shown.
class ProgramFixture
{
public:
    ProgramFixture();
    ~ProgramFixture();

    TestDatabase database;
    MessageRecorder messages;
    // Results kept for the register wait here, not in the user's folder.
    QTemporaryDir outbox;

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
    std::unique_ptr<WorkingDirectory> m_cwd;
    bool m_started = false;
};

// A mouse click on the node at row of a tree (selects it, raises Click).
void clickNode(TopicTree *tree, int row);
// A mouse click on the empty space below the nodes.
void clickBesideNodes(TopicTree *tree);
