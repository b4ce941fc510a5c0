#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The file-open dialog: Qt's own, in Russian on any system, with its own title,
// every file listed, starting with the file chosen last filled in. Tests
// answer it through a hook instead of a real modal dialog.
class OpenDialog : public QObject
{
    Q_OBJECT

public:
    OpenDialog(const QString &objectName, QWidget *parent);

    // Shows the dialog and waits; true when a file was chosen.
    bool Execute();
    // The full path of the file chosen last; empty before the first choice.
    QString fileName() const { return m_fileName; }
    // Types offered, as "Описание (*.csv *.ods)"; none: every file listed.
    void setNameFilters(const QStringList &filters) { m_filters = filters; }

    // Sees the file chosen last and answers with the chosen path, or nullopt
    // for a cancel. While a hook is set no dialog is shown.
    using Hook = std::function<std::optional<QString>(const QString &previous)>;
    static void setHook(Hook hook);
    static void clearHook();

private:
    QWidget *m_parent;
    QString m_fileName;
    QStringList m_filters;
};
