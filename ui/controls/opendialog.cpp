/*
 * Runs a modal file-open dialog, or the hook in its place, and keeps the chosen path to start the
 * next run with. Both ways fill the same optional, so a cancel leaves the earlier path as it was.
 */
#include "ui/controls/opendialog.h"

#include "ui/controls/filedialogtexts.h"

#include <QFileDialog>

namespace {
OpenDialog::Hook g_hook;
} // namespace

OpenDialog::OpenDialog(const QString &objectName, QWidget *parent) : QObject(parent), m_parent(parent)
{
    setObjectName(objectName);
}

void OpenDialog::setHook(Hook hook)
{
    g_hook = std::move(hook);
}

void OpenDialog::clearHook()
{
    g_hook = nullptr;
}

bool OpenDialog::Execute()
{
    std::optional<QString> chosen;
    if (g_hook) {
        chosen = g_hook(m_fileName);
    } else {
        QFileDialog dialog(m_parent);
        dialog.setObjectName(objectName());
        dialog.setFileMode(QFileDialog::ExistingFile);
        showFilesInRussian(dialog);
        if (!m_filters.isEmpty())
            dialog.setNameFilters(m_filters);
        if (!m_fileName.isEmpty())
            dialog.selectFile(m_fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // Only nullopt is a cancel; an empty string from a hook would be stored as the choice.
    if (!chosen)
        return false;
    m_fileName = *chosen;
    return true;
}
