/*
 * Asks for a yes or no to an import that has already been worked out, and returns it from confirm;
 * carrying it out is left to the caller. The constructor does nearly all the work: the preview's
 * counts fill the labels and decide which controls are enabled, while ImportModel feeds the grid
 * and is filtered by the check box. A hook, if set, gets the finished dialog and answers in place
 * of exec.
 */
#include "ui/dialogs/importpreview.h"

#include "exchange/importmodel.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// One hook for the whole program; while it is empty, confirm runs the dialog.
ImportPreview::Hook g_hook;

// Plain text, because file names and column titles go into these labels and must not be read as
// markup.
QLabel *wrappingLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

ImportPreview::ImportPreview(const Import::Preview &preview, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportPreview"));
    // Any kind other than Words is worded as questions.
    const bool words = preview.kind == Import::Kind::Words;
    setWindowTitle(words ? QStringLiteral("Импорт слов") : QStringLiteral("Импорт вопросов"));

    Label1 = wrappingLabel("Label1", this);
    Label2 = wrappingLabel("Label2", this);
    Label3 = wrappingLabel("Label3", this);
    const int rows = int(preview.entries.size());
    Label1->setText(QStringLiteral("Файл «%1»: строк с данными — %2.")
                        .arg(QFileInfo(preview.source).fileName())
                        .arg(rows));
    // The label names the file alone; the tool tip tells which folder it is in.
    Label1->setToolTip(QDir::toNativeSeparators(preview.source));

    const int added = preview.addedCount(), refused = preview.refusedCount(), twice = preview.duplicateCount();
    QString summary = words ? QStringLiteral("Будет добавлено слов: %1.").arg(added)
                            : QStringLiteral("Будет добавлено вопросов: %1.").arg(added);
    // The numbers run without gaps: with 41 as the first and 3 added, the text says 41 to 43. With
    // none added the range would run backwards, from 41 to 40, so it is left out.
    if (!words && added > 0)
        summary += QStringLiteral(" Их номера: с %1 по %2.").arg(preview.firstNumber).arg(preview.firstNumber + added - 1);
    if (refused > 0)
        summary += QStringLiteral("\nНе будет добавлено строк с ошибками: %1 (выделены розовым, причина — в столбце "
                                  "«Итог»). Исправьте их в файле и импортируйте файл ещё раз.")
                       .arg(refused);
    if (twice > 0)
        summary += QStringLiteral("\nНе будет добавлено слов, которые уже есть в своём разделе: %1 (выделены серым).")
                       .arg(twice);
    if (added == 0)
        summary += QStringLiteral("\nДобавлять нечего.");
    Label2->setText(summary);
    QStringList unused;
    for (const QString &t : preview.unusedTitles)
        unused << QStringLiteral("«%1»").arg(t);
    Label3->setText(QStringLiteral("Не используются столбцы: %1.").arg(unused.join(QStringLiteral(", "))));
    // With every column used the sentence would end in an empty list, so the label is hidden.
    Label3->setVisible(!unused.isEmpty());

    m_model = new ImportModel(preview, this);
    ImportGrid = new QTableView(this);
    ImportGrid->setObjectName(QStringLiteral("ImportGrid"));
    ImportGrid->setModel(m_model);
    ImportGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ImportGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ImportGrid->verticalHeader()->hide();
    // One line of text and 8 pixels; this is enough because word wrap is turned off below.
    ImportGrid->verticalHeader()->setDefaultSectionSize(ImportGrid->fontMetrics().height() + 8);
    ImportGrid->horizontalHeader()->setStretchLastSection(true);
    ImportGrid->setWordWrap(false);
    // Widths from the first rows only: measuring 10,000 would take seconds.
    ImportGrid->horizontalHeader()->setResizeContentsPrecision(200);
    ImportGrid->resizeColumnsToContents();
    // Runs after the measuring, whose widths it caps: 400 becomes 260, 120 stays. The first column
    // keeps its measured width, and the last is left out because it stretches over the remaining
    // space.
    for (int c = 1; c < m_model->columnCount() - 1; ++c)
        ImportGrid->setColumnWidth(c, qMin(ImportGrid->columnWidth(c), 260));

    CheckBox1 = new QCheckBox(QStringLiteral("Показать только строки, которые не будут добавлены"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // With no refused or duplicate rows the filter could only show an empty grid.
    CheckBox1->setEnabled(refused + twice > 0);
    connect(CheckBox1, &QCheckBox::toggled, m_model, &ImportModel::setOnlyNotAdded);

    Button1 = new QPushButton(QStringLiteral("Добавить"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(added > 0);
    // With nothing to add the button is neither enabled nor the default, which leaves cancelling
    // or closing.
    Button1->setDefault(added > 0);
    Button2 = new QPushButton(QStringLiteral("Отмена"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    // The grid alone has a stretch factor, so extra height goes to the rows.
    layout->addWidget(ImportGrid, 1);
    layout->addLayout(buttons);

    QSize size(900, 560);
    // Width and height are limited separately to nine tenths of the screen's available area: 800
    // by 600 gives 720 by 540, while a large screen keeps 900 by 560.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    resize(size);
}

ImportPreview::~ImportPreview() = default;

bool ImportPreview::confirm(QWidget *parent, const Import::Preview &preview)
{
    ImportPreview dialog(preview, parent);
    // The dialog is fully built even for a hook, which can therefore read its labels, grid and
    // buttons.
    const bool accepted = g_hook ? g_hook(dialog) : dialog.exec() == QDialog::Accepted;
    // A hook may say yes to a preview that adds nothing; the result is still false then.
    return accepted && preview.addedCount() > 0;
}

void ImportPreview::setHook(Hook hook)
{
    g_hook = std::move(hook);
}

void ImportPreview::clearHook()
{
    g_hook = nullptr;
}
