#include "ui/controls/filedialogtexts.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {

// In the units a file manager shows, in Russian: "2,93 КиБ".
QString russianSize(qint64 bytes)
{
    static const char16_t *const units[] = {u"Б", u"КиБ", u"МиБ", u"ГиБ", u"ТиБ"};
    if (bytes < 1024)
        return QLocale().toString(bytes) + QStringLiteral(" Б");
    double amount = double(bytes);
    int unit = 0;
    while (amount >= 1024 && unit < 4) {
        amount /= 1024;
        ++unit;
    }
    return QLocale().toString(amount, 'f', 2) + u' ' + QString::fromUtf16(units[unit]);
}

// The file list's size, type and date columns as the program's locale has
// them; the names, and the order the list is sorted in, are the model's.
class RussianFileColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            return files->isDir(source) ? QString() : russianSize(files->size(source));
        case 2: {
            const QFileInfo info = files->fileInfo(source);
            if (info.isRoot())
                return QStringLiteral("Диск");
            if (info.isDir())
                return QStringLiteral("Папка");
            if (!info.exists() && info.isSymLink())
                return QStringLiteral("Ссылка");
            break;
        }
        case 3:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

void showFilesInRussian(QFileDialog &dialog)
{
    // Qt's own dialog on every system: a native one speaks the system's language.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto *columns = new RussianFileColumns(&dialog);
    dialog.setProxyModel(columns);
    // The size, the type and the date are read whole, not cut short.
    auto *files = qobject_cast<QFileSystemModel *>(columns->sourceModel());
    auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (files && list)
        QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list] {
            for (int column = 1; column <= 3; ++column)
                list->resizeColumnToContents(column);
        });
}
