/*
 * Asks for a path to write to, by a modal dialog or by the hook in its place, and remembers the
 * path and its folder. The folder is where the next dialog opens. A suffix is added only to a path
 * from the dialog; a hook's answer is taken as it stands.
 */
#include "ui/controls/savedialog.h"

#include "ui/controls/filedialogtexts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
SaveDialog::Hook g_hook;

// "csv" of "CSV UTF-8 (*.csv)".
QString suffixOf(const QString &filter)
{
    // Takes the first pattern only: "Описание (*.csv *.ods)" gives "csv", while "(*)" does not
    // match and gives an empty string.
    static const QRegularExpression re(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = re.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

SaveDialog::SaveDialog(const QString &objectName, QWidget *parent) : QObject(parent), m_parent(parent)
{
    setObjectName(objectName);
}

void SaveDialog::setHook(Hook hook)
{
    g_hook = std::move(hook);
}

void SaveDialog::clearHook()
{
    g_hook = nullptr;
}

bool SaveDialog::Execute(const QString &suggestedName)
{
    std::optional<QString> chosen;
    if (g_hook) {
        chosen = g_hook(suggestedName);
    } else {
        QFileDialog dialog(m_parent);
        dialog.setObjectName(objectName());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        showFilesInRussian(dialog);
        // Lets a name be entered that does not exist yet.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(m_filters);
        // The documents folder serves until a file has been chosen.
        if (m_folder.isEmpty())
            m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        dialog.setDirectory(m_folder);
        dialog.selectFile(suggestedName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            QString path = dialog.selectedFiles().constFirst();
            // A name such as "report.v2" already counts as having a suffix, "v2", and is left
            // alone.
            const QString suffix = suffixOf(dialog.selectedNameFilter());
            if (QFileInfo(path).suffix().isEmpty() && !suffix.isEmpty())
                path += u'.' + suffix;
            chosen = path;
        }
    }
    if (!chosen)
        return false;
    m_fileName = *chosen;
    // Runs after a hook's answer too, so a later dialog opens in that folder.
    m_folder = QFileInfo(m_fileName).absolutePath();
    return true;
}
