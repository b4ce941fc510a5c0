#include "app/startup.h"

#include "content/documentcache.h"
#include "data/backup.h"
#include "data/connection.h"
#include "data/datasource.h"
#include "data/errors.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/serverdocuments.h"
#include "data/servernotify.h"
#include "data/unit2.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/pictures.h"
#include "ui/dialogs/unit3.h"
#include "ui/dialogs/unit4.h"
#include "ui/dialogs/unit5.h"
#include "ui/dialogs/unit6.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

struct WindowSet
{
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TDataModule2> dataModule2;
    std::unique_ptr<TForm3> form3;
    std::unique_ptr<TForm4> form4;
    std::unique_ptr<TForm5> form5;
    std::unique_ptr<TForm6> form6;
};

WindowSet &windowSet()
{
    static WindowSet set;
    return set;
}

// Qt's own texts (buttons, file dialog, edit menus) and the browser engine's
// pages and menus in Russian, whatever the user's locale.

// Said when the working folder holds no database: where the program looked
// and how to make one, or where the computer's shared one is.
QString missingDatabaseHint()
{
    const QString file = TDataModule2::databaseFileName();
    QString hint = QStringLiteral(" Программа ищет базу данных в своей рабочей папке и сама её не создаёт. "
                                  "Создать базу с учебным курсом в этой папке: «praktika-setup --sample»; "
                                  "пустую: «praktika-setup --new-database %1».")
                       .arg(file);
#ifdef PRAKTIKA_SHARED_DIR
    const QString shared = QDir(QStringLiteral(PRAKTIKA_SHARED_DIR)).filePath(file);
    if (QFileInfo::exists(shared))
        hint += QStringLiteral(" Общая база этого компьютера — «%1»; её открывает ярлык программы в меню.")
                    .arg(QDir::toNativeSeparators(shared));
#endif
    return hint;
}

// Once a day, when the database changed: a copy beside it. A copy that
// cannot be written is said once and the program goes on.
void keepDailyCopy()
{
    try {
        Backup::makeDaily(DataModule2->ADOConnection1->database(),
                          QFileInfo(TDataModule2::databaseFileName()).absoluteFilePath());
    } catch (const PraktikaError &e) {
        MessageBox::information(nullptr, QStringLiteral("Информация"),
                                e.message() + QStringLiteral(" Работа с программой продолжается."));
    }
}

} // namespace

void installTranslations()
{
    // The engine takes its language from the default locale when it starts,
    // on the first document shown.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const QString &catalog : {QStringLiteral("qtbase"), QStringLiteral("qtwebengine")}) {
        auto *translator = new QTranslator(qApp);
        if (translator->load(QLocale(QLocale::Russian), catalog, QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

static void initResources()
{
    Q_INIT_RESOURCE(assets);
}

void prepareApplication()
{
    // The window definitions name the old system's fonts; these have the
    // nearest metrics among the fonts the program installs.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    // No OpenGL context is shared for the browser engine: making one at start
    // loads the system's GL driver (Mesa's software one with its compiler: a
    // third of the start-up and 50 MB). The document viewer draws in software.
    initResources();
    QCoreApplication::setOrganizationName(QStringLiteral("praktika"));
    QCoreApplication::setApplicationName(QStringLiteral("praktika"));
}

bool createWindowSet()
{
    initResources();
    installTranslations();
    // Each window shows exactly its own caption. A display name would be
    // added by the window system's platform (xcb, Wayland, Windows) after
    // every caption that does not already end with it, " — " between; an
    // empty one adds nothing, and errors then bear the caption "Ошибка".
    QApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(QIcon(programPicture(QStringLiteral(":/images/praktika-48.png"))));

    WindowSet &set = windowSet();
    destroyWindowSet();
    DataSource::setFailureReporter([](const std::exception_ptr &failure) { ErrorGuard::report(nullptr, failure); });

    set.form1 = std::make_unique<TForm1>();
    Form1 = set.form1.get();
    try {
        set.dataModule2 = std::make_unique<TDataModule2>();
    } catch (const PraktikaError &e) {
        const bool missing = !TDataModule2::usesServer() && !QFileInfo::exists(TDataModule2::databaseFileName())
                             && !QFileInfo(TDataModule2::databaseFileName()).isSymLink();
        MessageBox::error(nullptr, missing ? e.message() + missingDatabaseHint() : e.message());
        set.form1.reset();
        return false;
    }
    DataModule2 = set.dataModule2.get();
    // A row source that cannot be opened is reported once, with the tabs it
    // disables; the others open and work without a word about it.
    ErrorGuard::run(nullptr, [] {
        try {
            DataModule2->DataModuleCreate();
        } catch (const PraktikaError &e) {
            const QStringList tabs = Form1->disableTabsWithoutTables();
            if (tabs.isEmpty())
                throw;
            throw EngineError(e.message()
                              + (tabs.size() == 1 ? QStringLiteral("\n\nНедоступна вкладка %1.")
                                                  : QStringLiteral("\n\nНедоступны вкладки: %1."))
                                    .arg(tabs.join(QStringLiteral(", "))));
        }
    });
    Outbox::deliver(*DataModule2); // results kept while the register could not take them
    if (DataModule2->ADOConnection1->isServer()) {
        // The server's documents, as far as this computer's copy lacks them.
        const QString problem = DocumentCache::syncDocuments().problem;
        if (!problem.isEmpty())
            MessageBox::information(nullptr, QStringLiteral("Информация"), problem);
        // And again whenever the server says they changed, from the event
        // loop: a new login says so from within the step that made it.
        QObject::connect(
            DataModule2->serverChanges, &ServerChanges::changed, DataModule2,
            [](const QString &table) {
                if (table == ServerDocuments::tableName())
                    DocumentCache::syncDocuments();
            },
            Qt::QueuedConnection);
    }
    const QString problem = DataModule2->ADOConnection1->writeProblem();
    // A server keeps its own copies; the daily copy is the file's.
    if (problem.isEmpty()) {
        if (!DataModule2->ADOConnection1->isServer()) {
            keepDailyCopy();
            // An older file gains the tables a hand-in writes beside its result.
            Schema::addNewTables(DataModule2->ADOConnection1->database());
        }
    } else {
        // A user outside the teachers' group hands in through the helper.
        const bool helper = Outbox::throughHelper(*DataModule2) && QFileInfo(Outbox::helperPath()).isExecutable();
        const QString results = helper ? QStringLiteral("сданные тесты оценивает и записывает в журнал программа сдачи "
                                                        "тестов, а если она не может сразу, они ждут на этом компьютере.")
                                       : QStringLiteral("результаты тестов сохраняются на этом компьютере и будут "
                                                        "записаны в журнал, когда запись станет возможной.");
        MessageBox::information(nullptr, QStringLiteral("Информация"),
                                QStringLiteral("База данных «%1» открыта только для чтения: %2. Материалы и тест "
                                               "доступны; %3")
                                    .arg(DataModule2->ADOConnection1->shownName(), problem, results));
    }

    set.form3 = std::make_unique<TForm3>();
    Form3 = set.form3.get();
    set.form4 = std::make_unique<TForm4>();
    Form4 = set.form4.get();
    set.form5 = std::make_unique<TForm5>();
    Form5 = set.form5.get();
    set.form6 = std::make_unique<TForm6>();
    Form6 = set.form6.get();
    return true;
}

void destroyWindowSet()
{
    WindowSet &set = windowSet();
    set.form6.reset();
    set.form5.reset();
    set.form4.reset();
    set.form3.reset();
    set.form1.reset();
    set.dataModule2.reset();
}
