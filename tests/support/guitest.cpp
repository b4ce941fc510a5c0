#include "support/guitest.h"

#include "app/startup.h"
#include "data/outbox.h"
#include "data/unit2.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit3.h"
#include "ui/dialogs/unit4.h"
#include "ui/dialogs/unit5.h"
#include "ui/dialogs/unit6.h"
#include "ui/main/unit1.h"

ProgramFixture::ProgramFixture() : m_cwd(std::make_unique<WorkingDirectory>(database.folder()))
{
    Outbox::useFolderForTests(outbox.path());
}

ProgramFixture::~ProgramFixture()
{
    if (m_started)
        destroyWindowSet();
    Outbox::useFolderForTests({});
}

bool ProgramFixture::start(bool show)
{
    m_started = true;
    if (!createWindowSet())
        return false;
    if (show) {
        Form1->show();
        if (!QTest::qWaitForWindowExposed(Form1))
            qWarning("Form1 was not exposed");
    }
    return true;
}

QObject *ProgramFixture::findObject(const QString &name)
{
    const QList<QObject *> roots = {Form1, DataModule2, Form3, Form4, Form5, Form6};
    for (QObject *root : roots) {
        if (!root)
            continue;
        if (root->objectName() == name)
            return root;
        if (QObject *o = root->findChild<QObject *>(name))
            return o;
    }
    return nullptr;
}

void clickNode(TopicTree *tree, int row)
{
    QVERIFY2(row >= 0 && row < tree->nodeCount(), "no such node");
    const QRect r = tree->nodeRect(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

void clickBesideNodes(TopicTree *tree)
{
    const QRect vp = tree->viewport()->rect();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(vp.width() / 2, vp.height() - 3));
}
