#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// The file-save dialog: Qt's own, in Russian on any system, asking before it
// replaces a file. A name typed without a suffix takes the suffix of the
// chosen type. Tests answer it through a hook instead of a real modal dialog.
class SaveDialog : public QObject
{
    Q_OBJECT

public:
    SaveDialog(const QString &objectName, QWidget *parent);

    // Types as "Описание (*.csv)"; the first is chosen at first.
    void setNameFilters(const QStringList &filters) { m_filters = filters; }
    QStringList nameFilters() const { return m_filters; }
    // Shows the dialog with the name suggested and waits; true when a name was chosen.
    bool Execute(const QString &suggestedName);
    QString fileName() const { return m_fileName; }

    // Sees the suggested name and answers with the chosen path, or nullopt
    // for a cancel. While a hook is set no dialog is shown.
    using Hook = std::function<std::optional<QString>(const QString &suggested)>;
    static void setHook(Hook hook);
    static void clearHook();

private:
    QWidget *m_parent;
    QStringList m_filters;
    QString m_fileName;
    QString m_folder; // where the last file went
};
